// CRC-32 of the 802.11 frame check sequence (IEEE 802.11-2020 9.2.4.8): the
// reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF.
// libdeflate computes it with carry-less multiplication where the processor
// has it, several times faster than a table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wlandec::capture {

// The CRC-32 of data, continuing the CRC-32 crc of the bytes before it (0
// for none).
uint32_t Crc32(const uint8_t* data, std::size_t length, uint32_t crc = 0);

// The little-endian 32-bit value at p.
inline uint32_t StoredFcs(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// True when the last four of the length bytes are the little-endian CRC-32
// of the bytes before them.
bool FcsMatches(const uint8_t* frame, std::size_t length);

}  // namespace wlandec::capture
