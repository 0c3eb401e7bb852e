// Small formatters shared by the output writers: numbers, times, MAC
// addresses, JSON strings and XML attribute values appended to a string.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text_pieces.h"

namespace wlandec::capture {

// Writes into a buffer the caller has made large enough: no capacity checks,
// no allocation. The appenders below take it or a std::string.
struct CharOut {
  char* p;
  void push_back(char c) { *p++ = c; }
  void append(const char* s, std::size_t n) {
    // Keys and values are short: the fixed-size copies of the text pieces.
    text::CopyShort(p, s, n);
    p += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
};

namespace detail {
// Also the digits of the \\xHH escapes written beside this header.
using text::kHexDigits;
// Length of the valid UTF-8 sequence at p (at most n bytes), 0 when there
// is none.
std::size_t Utf8Sequence(const uint8_t* p, std::size_t n);
}  // namespace detail

// Most record fields are flags and small counts: one digit needs no
// conversion. Into a CharOut the digits go straight to their place.
inline void AppendU64(CharOut* out, uint64_t v) {
  if (v < 10) {
    out->push_back(static_cast<char>('0' + v));
    return;
  }
  out->p = std::to_chars(out->p, out->p + 20, v).ptr;
}
inline void AppendI64(CharOut* out, int64_t v) {
  if (v >= 0 && v < 10) {
    out->push_back(static_cast<char>('0' + v));
    return;
  }
  out->p = std::to_chars(out->p, out->p + 20, v).ptr;
}

// Elsewhere through a small buffer.
template <class Out>
void AppendU64(Out* out, uint64_t v) {
  char buf[24];
  CharOut digits{buf};
  AppendU64(&digits, v);
  out->append(buf, static_cast<std::size_t>(digits.p - buf));
}
template <class Out>
void AppendI64(Out* out, int64_t v) {
  char buf[24];
  CharOut digits{buf};
  AppendI64(&digits, v);
  out->append(buf, static_cast<std::size_t>(digits.p - buf));
}

// A rate in 500 kbit/s units as Mb/s: 11 -> "5.5", 108 -> "54".
template <class Out>
void AppendHalfUnits(Out* out, int64_t half_units) {
  if (half_units < 0) {
    out->push_back('-');
    half_units = -half_units;
  }
  AppendI64(out, half_units / 2);
  if (half_units % 2 != 0) out->append(".5", 2);
}

// Capture time as seconds since the epoch with nine decimals: the whole
// seconds (floored; negative before 1970) and the fraction after them, shown
// as tshark shows the sum (-3600 s and 0.25 s as -3599.750000000).
template <class Out>
void AppendTime(Out* out, int64_t seconds, uint32_t nanoseconds) {
  uint32_t ns = nanoseconds % 1000000000u;
  if (seconds < 0) {
    out->push_back('-');
    // Magnitude without overflow at INT64_MIN.
    uint64_t whole = uint64_t{0} - static_cast<uint64_t>(seconds);
    if (ns != 0) {
      --whole;
      ns = 1000000000u - ns;
    }
    AppendU64(out, whole);
  } else {
    AppendU64(out, static_cast<uint64_t>(seconds));
  }
  // Nine digits: four pairs from the right, then the first.
  char frac[10];
  frac[0] = '.';
  for (int i = 8; i >= 2; i -= 2) {
    std::memcpy(frac + i, text::kDecimalPairs.data() + 2 * (ns % 100), 2);
    ns /= 100;
  }
  frac[1] = static_cast<char>('0' + ns);
  out->append(frac, sizeof frac);
}

// aa:bb:cc:dd:ee:ff
inline void PutMac(char* p, const uint8_t* mac) {
  for (int i = 0; i < 6; ++i) {
    std::memcpy(p + i * 3, text::kLowerHexPairs.data() + 2 * mac[i], 2);
    if (i < 5) p[i * 3 + 2] = ':';
  }
}
template <class Out>
void AppendMac(Out* out, const uint8_t* mac) {
  char buf[17];
  PutMac(buf, mac);
  out->append(buf, sizeof buf);
}
inline void AppendMac(CharOut* out, const uint8_t* mac) {
  PutMac(out->p, mac);
  out->p += 17;
}

// Upper-case hex, two characters per byte.
template <class Out>
void AppendHex(Out* out, const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out->push_back(detail::kHexDigits[bytes[i] >> 4]);
    out->push_back(detail::kHexDigits[bytes[i] & 0xF]);
  }
}

// Most characters one byte can become in a JSON string ("\u00XX").
constexpr std::size_t kMaxJsonPerByte = 6;

// A quoted JSON string of raw bytes: valid UTF-8 sequences as they are,
// every other byte as the code point of the same value (\u00XX), control
// characters, quote and backslash escaped.
template <class Out>
void AppendJsonString(Out* out, const uint8_t* bytes, std::size_t count) {
  out->push_back('"');
  std::size_t i = 0;
  while (i < count) {
    const uint8_t b = bytes[i];
    // Plain printable ASCII, the common case, goes through as it is.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out->push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const std::size_t seq = detail::Utf8Sequence(bytes + i, count - i);
    if (seq > 1) {
      out->append(reinterpret_cast<const char*>(bytes + i), seq);
      i += seq;
      continue;
    }
    if (b == '"' || b == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(b));
    } else if (b >= 0x20 && b < 0x7F) {
      out->push_back(static_cast<char>(b));
    } else {
      out->append("\\u00", 4);
      out->push_back(text::kLowerHexDigits[b >> 4]);
      out->push_back(text::kLowerHexDigits[b & 0xF]);
    }
    ++i;
  }
  out->push_back('"');
}
// Into a CharOut (room for 6 characters per byte and the quotes): the runs
// of plain bytes through a local pointer, which a store of a char would
// otherwise force back to memory after every byte.
inline void AppendJsonString(CharOut* out, const uint8_t* bytes, std::size_t count) {
  char* p = out->p;
  *p++ = '"';
  std::size_t i = 0;
  while (i < count) {
    uint8_t b = bytes[i];
    while (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      *p++ = static_cast<char>(b);
      if (++i == count) break;
      b = bytes[i];
    }
    if (i == count) break;
    // One character of the general rule.
    CharOut rest{p};
    const std::size_t seq = detail::Utf8Sequence(bytes + i, count - i);
    if (seq > 1) {
      rest.append(reinterpret_cast<const char*>(bytes + i), seq);
      i += seq;
    } else {
      if (b == '"' || b == '\\') {
        rest.push_back('\\');
        rest.push_back(static_cast<char>(b));
      } else if (b >= 0x20 && b < 0x7F) {
        rest.push_back(static_cast<char>(b));
      } else {
        rest.append("\\u00", 4);
        rest.push_back(text::kLowerHexDigits[b >> 4]);
        rest.push_back(text::kLowerHexDigits[b & 0xF]);
      }
      ++i;
    }
    p = rest.p;
  }
  *p++ = '"';
  out->p = p;
}
template <class Out>
void AppendJsonString(Out* out, const std::string& s) {
  AppendJsonString(out, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
namespace detail {
// The library's rule for the characters of its XML text, by which the SSIDs
// and file names of every text here are shown.
using text::Utf8XmlCharLength;
}  // namespace detail

// Most characters one byte becomes in AppendEscapedText ("\xHH").
constexpr std::size_t kMaxEscapedTextPerByte = 4;

// Bytes from outside (a file name, an SSID) as text by the rule of the
// library's XML without its entities: printable ASCII and well-formed UTF-8
// characters as they are, every other byte as \xHH in upper-case hex, and
// the backslash itself as \\, so that a text maps back to exactly one byte
// string (the four characters \xB2 and the byte 0xB2 differ). Into a
// std::string or a CharOut with room for kMaxEscapedTextPerByte characters
// per byte.
template <class Out>
void AppendEscapedText(Out* out, const uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = bytes[i];
    if (b == '\\') {
      out->append("\\\\", 2);
      ++i;
      continue;
    }
    if (b >= 0x20 && b <= 0x7E) {
      out->push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const std::size_t len = b >= 0x80 ? detail::Utf8XmlCharLength(bytes + i, n - i) : 0;
    if (len != 0) {
      out->append(reinterpret_cast<const char*>(bytes + i), len);
      i += len;
      continue;
    }
    const char escaped[4] = {'\\', 'x', detail::kHexDigits[b >> 4], detail::kHexDigits[b & 0xF]};
    out->append(escaped, sizeof escaped);
    ++i;
  }
}
// Text escaped for a double-quoted XML attribute value, its bytes as
// AppendEscapedText shows them.
void AppendXmlAttribute(std::string* out, const std::string& value);
// A JSON string of bytes from outside, as AppendEscapedText shows them.
void AppendJsonText(std::string* out, const std::string& value);

// The bytes of a NUL-padded SSID record field up to its first NUL.
std::size_t SsidLength(const uint8_t* ssid, std::size_t field_size);

// How a time past the calendar's four-digit years is shown: as seconds
// since the epoch to the millisecond, read as signed (the statistics store
// a time before 1970 in two's complement) or not, then a unit.
struct BeyondCalendar {
  bool signed_seconds;
  std::string_view unit;
};
// UTC to the millisecond, "1970-01-01 00:00:00.000"; past 9999-12-31 (or
// before 1970, when the seconds are signed) as BeyondCalendar says, since no
// calendar text of a table's width holds such a time.
std::string UtcText(uint64_t seconds, uint32_t nanoseconds, BeyondCalendar beyond = {true, {}});

// Little-endian reads from a packed record at a byte offset.
inline uint32_t RecordU32(const void* record, std::size_t offset) {
  const auto* p = static_cast<const uint8_t*>(record) + offset;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t RecordI32(const void* record, std::size_t offset) {
  return static_cast<int32_t>(RecordU32(record, offset));
}
inline uint64_t RecordU64(const void* record, std::size_t offset) {
  return static_cast<uint64_t>(RecordU32(record, offset)) |
         (static_cast<uint64_t>(RecordU32(record, offset + 4)) << 32);
}

}  // namespace wlandec::capture
