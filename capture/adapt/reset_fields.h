// Setting a per-frame struct back to its defaults, on the decoding threads'
// hot path.
#pragma once

#include <cstring>
#include <type_traits>

namespace wlandec::capture {

// *fields = T{} by copying a constant. GCC makes the assignment of a
// hundred-odd bytes a `rep stos`, whose start-up took a fifth of the time of
// the functions that reset a frame's facts (stats -j1); a copy from a
// constant of that size is a few vector stores. T is a struct of plain
// fields with their defaults.
template <class T>
void ResetFields(T* fields) {
  static_assert(std::is_trivially_copyable_v<T>, "ResetFields copies bytes");
  static constexpr T kDefaults{};
  std::memcpy(fields, &kDefaults, sizeof(T));
}

}  // namespace wlandec::capture
