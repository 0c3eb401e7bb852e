// Number texts without printf: the same characters the C formats give
// ("%ld", "%llu", "%d", "%.2f" of a multiple of 0.5), on every C runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wlandec {

inline constexpr std::size_t kMaxI32Chars = 11;  // "-2147483648"
inline constexpr std::size_t kMaxU64Chars = 20;  // "18446744073709551615"

// Writes the decimal digits of v at out; returns the count written.
std::size_t FormatU64(char* out, uint64_t v);
std::size_t FormatI32(char* out, int32_t v);
// units * 0.5 as "%.2f" prints it: "54.00", "5.50".
std::size_t FormatHalfUnits(char* out, uint32_t units);

// A small text assembled from pieces on the stack, for values such as
// "100 ms" or "2437, ChannelNo 6".
class TextBuilder {
 public:
  // User-provided so that TextBuilder() does not zero the whole buffer.
  TextBuilder() {}
  TextBuilder& Add(std::string_view s);
  TextBuilder& AddI32(int32_t v);
  TextBuilder& AddU64(uint64_t v);
  TextBuilder& AddHalfUnits(uint32_t units);
  std::string_view view() const { return std::string_view(buf_, len_); }

 private:
  char buf_[96];
  std::size_t len_ = 0;
};

}  // namespace wlandec
