#include "number_format.h"

#include <cstring>

#include "text_pieces.h"

namespace wlandec {

namespace {

std::size_t DigitCount(uint64_t v) {
  std::size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

}  // namespace

std::size_t FormatU64(char* out, uint64_t v) {
  const std::size_t n = DigitCount(v);
  char* p = out + n;
  while (v >= 100) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--p = text::kDecimalPairs[pair + 1];
    *--p = text::kDecimalPairs[pair];
  }
  if (v >= 10) {
    const auto pair = static_cast<std::size_t>(v) * 2;
    *--p = text::kDecimalPairs[pair + 1];
    *--p = text::kDecimalPairs[pair];
  } else {
    *--p = static_cast<char>('0' + v);
  }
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
  // A piece that does not fit is clipped to the room left, without a signal to the caller.
  const std::size_t n = s.size() < sizeof(buf_) - len_ ? s.size() : sizeof(buf_) - len_;
  std::memcpy(buf_ + len_, s.data(), n);
  len_ += n;
  return *this;
}

TextBuilder& TextBuilder::Add(int32_t v) {
  char tmp[kI32Room];
  return Add(std::string_view(tmp, FormatI32(tmp, v)));
}

TextBuilder& TextBuilder::Add(uint64_t v) {
  char tmp[kMaxU64Chars];
  return Add(std::string_view(tmp, FormatU64(tmp, v)));
}

TextBuilder& TextBuilder::Add(HalfUnits v) {
  char tmp[kMaxU64Chars + 3];
  return Add(std::string_view(tmp, FormatHalfUnits(tmp, v.units)));
}

}  // namespace wlandec
