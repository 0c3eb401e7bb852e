/*
 * Escapes raw bytes into XML text in one left-to-right pass, writing no terminator and returning
 * the length. Each byte is tried as markup, printable ASCII and the start of a UTF-8 sequence,
 * then falls back to a hex escape, so no input is rejected.
 */
#include "escape.h"

#include <cstring>

namespace wlandec {
namespace {

// Length of the well-formed UTF-8 sequence of an XML character at in, or 0.
std::size_t Utf8XmlChar(const uint8_t* in, std::size_t n) {
  const uint8_t b0 = in[0];
  std::size_t len;
  uint32_t cp;
  // 0xC0 and 0xC1 could only start overlong forms, so they are left out.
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
  // Keeps a sequence cut off by the end of the input from being read past n.
  if (len > n) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((in[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (in[i] & 0x3Fu);
  }
  // Indexed by len: E0 80 80 decodes to 0, below 0x800, and is refused.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF) return 0;  // overlong or out of range
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;     // surrogates
  if (cp == 0xFFFE || cp == 0xFFFF) return 0;     // not XML characters
  return len;
}

}  // namespace

std::size_t EscapeText(const uint8_t* in, std::size_t n, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char* p = out;
  for (std::size_t i = 0; i < n;) {
    const uint8_t b = in[i];
    if (b == '&') {
      std::memcpy(p, "&amp;", 5);
      p += 5;
    } else if (b == '<') {
      std::memcpy(p, "&lt;", 4);
      p += 4;
    } else if (b == '>') {
      std::memcpy(p, "&gt;", 4);
      p += 4;
    } else if (b >= 0x20 && b <= 0x7E) {
      *p++ = static_cast<char>(b);
    } else if (const std::size_t len = b >= 0x80 ? Utf8XmlChar(in + i, n - i) : 0; len != 0) {
      std::memcpy(p, in + i, len);
      p += len;
      // The whole sequence is consumed here, so the shared step of one byte must be skipped.
      i += len;
      continue;
    } else {
      *p++ = '\\';
      *p++ = 'x';
      *p++ = kDigits[b >> 4];
      *p++ = kDigits[b & 0x0F];
    }
    ++i;
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace wlandec
