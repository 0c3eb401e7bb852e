#include "text_format.h"

namespace wlandec::capture {
namespace detail {

std::size_t Utf8Sequence(const uint8_t* p, std::size_t n) {
  const uint8_t b = p[0];
  if (b < 0x80) return 1;
  std::size_t len = 0;
  uint8_t lo = 0x80;
  uint8_t hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (len > n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return len;
}

}  // namespace detail

void AppendXmlAttribute(std::string* out, const std::string& value) {
  std::string text;
  AppendEscapedText(&text, reinterpret_cast<const uint8_t*>(value.data()), value.size());
  for (const char c : text) {
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      default: out->push_back(c);
    }
  }
}

void AppendJsonText(std::string* out, const std::string& value) {
  std::string text;
  AppendEscapedText(&text, reinterpret_cast<const uint8_t*>(value.data()), value.size());
  AppendJsonString(out, text);
}

std::size_t SsidLength(const uint8_t* ssid, std::size_t field_size) {
  std::size_t n = 0;
  while (n < field_size && ssid[n] != 0) ++n;
  return n;
}

}  // namespace wlandec::capture
