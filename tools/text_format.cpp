/*
 * Turns numbers, times, addresses and raw bytes into text at the end of the caller's string, and
 * reads little-endian integers out of packed records. The Append functions never clear the string,
 * so a caller builds a line by calling them in turn. They keep no state between calls.
 */
#include "text_format.h"

#include <charconv>

namespace wlandec_tool {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at p (at most n bytes), 0 when there
// is none.
std::size_t Utf8Sequence(const uint8_t* p, std::size_t n) {
  // Needs n of at least 1, since the first byte is read before any length check.
  const uint8_t b = p[0];
  if (b < 0x80) return 1;
  std::size_t len = 0;
  uint8_t lo = 0x80;
  uint8_t hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // The narrower second byte refuses overlong forms: E0 80 80 would be a second spelling of
    // U+0000.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    // Stops at U+10FFFF, the last code point.
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the continuation bytes are read, or a sequence cut off at the end would be
  // read past it.
  if (len > n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return len;
}

}  // namespace

void AppendU64(std::string* out, uint64_t v) {
  // Room for the longest value, 20 characters. to_chars writes no NUL, so the end comes from
  // r.ptr.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

void AppendI64(std::string* out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

void AppendHalfUnits(std::string* out, int64_t half_units) {
  // The sign is written by hand because -1 / 2 is 0 and would lose it: -1 gives "-0.5".
  if (half_units < 0) {
    out->push_back('-');
    half_units = -half_units;
  }
  AppendI64(out, half_units / 2);
  if (half_units % 2 != 0) out->append(".5");
}

void AppendTime(std::string* out, int64_t seconds, uint32_t nanoseconds) {
  if (seconds < 0 && nanoseconds > 0) {
    // -0.25 s is seconds -1 plus 750000000 ns.
    out->push_back('-');
    // Here -1 s with 750000000 ns becomes 0 s and 250000000 ns, written "-0.250000000".
    seconds = -(seconds + 1);
    nanoseconds = 1000000000u - nanoseconds;
  }
  AppendI64(out, seconds);
  char frac[10];
  frac[0] = '.';
  uint32_t ns = nanoseconds % 1000000000u;
  // Filled from the right so that leading zeros stay: 5 ns gives ".000000005".
  for (int i = 9; i >= 1; --i) {
    frac[i] = static_cast<char>('0' + ns % 10);
    ns /= 10;
  }
  out->append(frac, sizeof frac);
}

void AppendMac(std::string* out, const uint8_t* mac) {
  char buf[17];
  for (int i = 0; i < 6; ++i) {
    buf[i * 3] = kLowerHex[mac[i] >> 4];
    buf[i * 3 + 1] = kLowerHex[mac[i] & 0xF];
    if (i < 5) buf[i * 3 + 2] = ':';
  }
  out->append(buf, sizeof buf);
}

void AppendHex(std::string* out, const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out->push_back(kHexDigits[bytes[i] >> 4]);
    out->push_back(kHexDigits[bytes[i] & 0xF]);
  }
}

void AppendJsonString(std::string* out, const uint8_t* bytes, std::size_t count) {
  out->push_back('"');
  std::size_t i = 0;
  while (i < count) {
    const uint8_t b = bytes[i];
    const std::size_t seq = Utf8Sequence(bytes + i, count - i);
    // ASCII also counts as a sequence, of length 1, but must go on to the escaping below.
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
      out->append("\\u00");
      out->push_back(kLowerHex[b >> 4]);
      out->push_back(kLowerHex[b & 0xF]);
    }
    ++i;
  }
  out->push_back('"');
}

void AppendXmlAttribute(std::string* out, const std::string& value) {
  for (const char c : value) {
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      // The cast matters where char is signed: without it, UTF-8 bytes would compare below 0x20
      // and turn into '?'.
      default:
        // Control characters have no place in XML 1.0 text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') out->push_back('?');
        else out->push_back(c);
    }
  }
}

std::size_t SsidLength(const uint8_t* ssid, std::size_t field_size) {
  // A field filled to its end has no NUL, so the size bounds the scan.
  std::size_t n = 0;
  while (n < field_size && ssid[n] != 0) ++n;
  return n;
}

uint32_t RecordU32(const void* record, std::size_t offset) {
  const auto* p = static_cast<const uint8_t*>(record) + offset;
  // Put together byte by byte, so the offset need not be aligned and the host's byte order does
  // not matter.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

int32_t RecordI32(const void* record, std::size_t offset) {
  return static_cast<int32_t>(RecordU32(record, offset));
}

uint64_t RecordU64(const void* record, std::size_t offset) {
  return static_cast<uint64_t>(RecordU32(record, offset)) |
         (static_cast<uint64_t>(RecordU32(record, offset + 4)) << 32);
}

}  // namespace wlandec_tool
