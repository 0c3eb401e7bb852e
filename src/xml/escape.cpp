#include "escape.h"

#include <cstring>

#include "text_pieces.h"

namespace wlandec {
std::size_t EscapeText(const uint8_t* in, std::size_t n, char* out) {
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
    } else if (const std::size_t len = b >= 0x80 ? text::Utf8XmlCharLength(in + i, n - i) : 0; len != 0) {
      std::memcpy(p, in + i, len);
      p += len;
      i += len;
      continue;
    } else {
      *p++ = '\\';
      *p++ = 'x';
      *p++ = text::kHexDigits[b >> 4];
      *p++ = text::kHexDigits[b & 0x0F];
    }
    ++i;
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace wlandec
