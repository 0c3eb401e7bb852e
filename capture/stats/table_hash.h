// The hash of the statistics' open-addressing tables (addresses, address
// pairs). A capture chooses its addresses: with a fixed hash it could name
// thousands that all land on one run of slots and make every look-up walk
// them all. The hash is keyed per process, so no capture can know where its
// addresses land; what the tables hold, and so every output, does not depend
// on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace wlandec::capture {

namespace table_hash {

// The key of this process: the clock and where this library and a thread's
// stack were placed (address space layout randomisation), mixed.
inline uint64_t ProcessKey() {
  static const uint64_t key = [] {
    int on_stack = 0;
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return now ^ (reinterpret_cast<uintptr_t>(&ProcessKey) << 16) ^ reinterpret_cast<uintptr_t>(&on_stack) ^
           0x9E3779B97F4A7C15u;
  }();
  return key;
}

// MurmurHash3's 64-bit finalizer: every bit of x moves every bit of the
// result.
inline uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDu;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53u;
  x ^= x >> 33;
  return x;
}

}  // namespace table_hash

// The slot of a one-word key among mask + 1 (a power of two), by the
// process key a table took once.
inline std::size_t TableSlot(std::size_t mask, uint64_t process_key, uint64_t a) {
  return static_cast<std::size_t>(table_hash::Mix(a ^ process_key)) & mask;
}

// The same of a key of three words. Each word is mixed in after the process
// key, so that no choice of later words undoes the earlier ones.
inline std::size_t TableSlot(std::size_t mask, uint64_t process_key, uint64_t a, uint64_t b, uint64_t c) {
  uint64_t h = table_hash::Mix(a ^ process_key);
  h = table_hash::Mix(h ^ b);
  h = table_hash::Mix(h ^ c);
  return static_cast<std::size_t>(h) & mask;
}

}  // namespace wlandec::capture
