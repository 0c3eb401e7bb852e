// The pieces every text writer of the project is built of: the short copy,
// the digit pair tables and the rule for which bytes of a frame may stand in
// XML text as characters. The decoder's XML writer and the capture library's
// JSON, CSV and report writers include this one header, so the two layers'
// texts cannot drift apart.
//
// A leaf: it includes only the standard library, so any layer may include it
// (the decoder's, by its name alone, like its own headers).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wlandec::text {

// The first and the last W bytes of n (W to 2W) bytes; both loads come before
// both stores, so the overlap never reads what it has just written.
template <std::size_t W>
inline void CopyEnds(char* p, const char* src, std::size_t n) {
  char head[W];
  char tail[W];
  std::memcpy(head, src, W);
  std::memcpy(tail, src + n - W, W);
  std::memcpy(p, head, W);
  std::memcpy(p + n - W, tail, W);
}

// Longer texts go to the C library's copy, out of line: the short paths
// below stay small where they are inlined, and the compiler does not judge
// this path against a caller's buffer that only the short paths can reach.
[[gnu::noinline]] inline void CopyLong(char* p, const char* src, std::size_t n) { std::memcpy(p, src, n); }

// Tags, keys and short values are a few bytes long: two overlapping
// fixed-size copies cover them without a call into the C library, and never
// read or write outside [0, n). Returns the end of the copy.
inline char* CopyShort(char* p, const char* src, std::size_t n) {
  if (n >= 8 && n <= 16) {
    CopyEnds<8>(p, src, n);
  } else if (n > 16 && n <= 32) {
    CopyEnds<16>(p, src, n);
  } else if (n >= 4 && n < 8) {
    CopyEnds<4>(p, src, n);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) p[i] = src[i];
  } else {
    CopyLong(p, src, n);
  }
  return p + n;
}

inline constexpr char kHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

namespace detail {
constexpr std::array<char, 512> MakeHexPairs(const char (&digits)[17]) {
  std::array<char, 512> pairs{};
  for (std::size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = digits[b >> 4];
    pairs[2 * b + 1] = digits[b & 0x0F];
  }
  return pairs;
}
}  // namespace detail

// Both hex digits of every byte value, one pair a byte: upper case for byte
// strings, lower case for addresses.
inline constexpr std::array<char, 512> kHexPairs = detail::MakeHexPairs(kHexDigits);
inline constexpr std::array<char, 512> kLowerHexPairs = detail::MakeHexPairs(kLowerHexDigits);

// "00" to "99", for numbers written two digits at a time.
inline constexpr std::array<char, 200> kDecimalPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// Length of the well-formed UTF-8 sequence of an XML character at p (at most
// n bytes, p[0] >= 0x80), 0 when there is none: no overlong forms, no
// surrogates, nothing above U+10FFFF, and not U+FFFE or U+FFFF. Such a
// sequence is written as it is; every other byte of a frame is escaped.
inline std::size_t Utf8XmlCharLength(const uint8_t* p, std::size_t n) {
  const uint8_t b0 = p[0];
  std::size_t len;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07u;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF) return 0;  // overlong or out of range
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;     // surrogates
  if (cp == 0xFFFE || cp == 0xFFFF) return 0;     // not XML characters
  return len;
}

}  // namespace wlandec::text
