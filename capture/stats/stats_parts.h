// What the statistics' pieces share (stats.cpp, stats_collect.cpp): an
// address's key.
#pragma once

#include <cstdint>

namespace wlandec::capture {
namespace stats_parts {

// An address as a number (its 48 bits), as the address indexes key entries.
inline uint64_t MacKey(const uint8_t* mac) {
  uint64_t k = 0;
  for (int i = 0; i < 6; ++i) k = (k << 8) | mac[i];
  return k;
}

}  // namespace stats_parts
}  // namespace wlandec::capture
