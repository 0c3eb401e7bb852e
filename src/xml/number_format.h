// Number texts without printf: the same characters the C formats give
// ("%ld", "%llu", "%d", "%.2f" of a multiple of 0.5), on every C runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wlandec {

inline constexpr std::size_t kMaxI32Chars = 11;  // "-2147483648"
inline constexpr std::size_t kMaxU64Chars = 20;  // "18446744073709551615"
// The buffer a FormatI32 result is copied out of: larger than kMaxI32Chars,
// since GCC cannot bound the digit count and would warn about the 8-byte
// pieces the sink copies short texts in.
inline constexpr std::size_t kI32Room = 32;

// Writes the decimal digits of v at out; returns the count written.
std::size_t FormatU64(char* out, uint64_t v);
std::size_t FormatI32(char* out, int32_t v);
// units * 0.5 as "%.2f" prints it: "54.00", "5.50".
std::size_t FormatHalfUnits(char* out, uint32_t units);

// A count of half units as a piece of a text: HalfUnits{11} is "5.50".
struct HalfUnits {
  uint32_t units;
};

// A small text assembled from pieces on the stack, for values such as
// "100 ms" or "2437, ChannelNo 6". Numbers are added as int32_t or uint64_t
// (any other integer type is ambiguous, on purpose: say which).
class TextBuilder {
 public:
  // User-provided so that TextBuilder() does not zero the whole buffer.
  static constexpr std::size_t kCapacity = 96;
  TextBuilder() {}
  TextBuilder& Add(std::string_view s);
  TextBuilder& Add(int32_t v);
  TextBuilder& Add(uint64_t v);
  TextBuilder& Add(HalfUnits v);
  std::string_view view() const { return std::string_view(buf_, len_); }

 private:
  char buf_[kCapacity];
  std::size_t len_ = 0;
};

}  // namespace wlandec
