// Zeroing of the records before a decode, shared by the exports and the
// capture library's entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace wlandec {

// Zeroes a record in pieces the compiler writes with plain vector stores
// (one large memset becomes a slow string instruction), unrolled: a loop
// costs more than the stores on the shortest frames.
template <std::size_t... Chunk>
void ClearChunks(uint8_t* p, std::index_sequence<Chunk...>) {
  (std::memset(p + 32 * Chunk, 0, 32), ...);
}
template <std::size_t N>
void ClearRecord(uint8_t* p) {
  ClearChunks(p, std::make_index_sequence<N / 32>());
  std::memset(p + N / 32 * 32, 0, N % 32);
}

}  // namespace wlandec
