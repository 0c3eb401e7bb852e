#include "xml/number_format.h"

#include <cstring>

namespace wlandec {

std::size_t FormatU64(char* out, uint64_t v) {
  char tmp[kMaxU64Chars];
  std::size_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

std::size_t FormatI32(char* out, int32_t v) {
  if (v < 0) {
    out[0] = '-';
    // Negate in 64 bits: -INT32_MIN does not fit in 32.
    return 1 + FormatU64(out + 1, static_cast<uint64_t>(-static_cast<int64_t>(v)));
  }
  return FormatU64(out, static_cast<uint64_t>(v));
}

std::size_t FormatHalfUnits(char* out, uint32_t units) {
  std::size_t n = FormatU64(out, units >> 1);
  out[n++] = '.';
  out[n++] = (units & 1) ? '5' : '0';
  out[n++] = '0';
  return n;
}

TextBuilder& TextBuilder::Add(std::string_view s) {
  const std::size_t n = s.size() < sizeof(buf_) - len_ ? s.size() : sizeof(buf_) - len_;
  std::memcpy(buf_ + len_, s.data(), n);
  len_ += n;
  return *this;
}

TextBuilder& TextBuilder::AddI32(int32_t v) {
  char tmp[kMaxI32Chars];
  return Add(std::string_view(tmp, FormatI32(tmp, v)));
}

TextBuilder& TextBuilder::AddU64(uint64_t v) {
  char tmp[kMaxU64Chars];
  return Add(std::string_view(tmp, FormatU64(tmp, v)));
}

TextBuilder& TextBuilder::AddHalfUnits(uint32_t units) {
  char tmp[kMaxU64Chars + 3];
  return Add(std::string_view(tmp, FormatHalfUnits(tmp, units)));
}

}  // namespace wlandec
