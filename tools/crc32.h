// CRC-32 of the 802.11 frame check sequence (IEEE 802.11-2020 9.2.4.8): the
// reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wlandec_tool {

uint32_t Crc32(const uint8_t* data, std::size_t length);

// True when the last four of the length bytes are the little-endian CRC-32
// of the bytes before them.
bool FcsMatches(const uint8_t* frame, std::size_t length);

}  // namespace wlandec_tool
