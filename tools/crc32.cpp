/*
 * Computes a CRC-32 from lookup tables and compares it with the one stored in a frame's last four
 * bytes. The tables are built at compile time and only read afterwards, so threads can share them
 * without locking.
 */
#include "crc32.h"

#include <array>

namespace wlandec_tool {
namespace {

// Slicing by eight: eight bytes per step instead of one, so that checking
// every frame's FCS stays cheap beside decoding it.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  // t[s][i] is the CRC step for byte i followed by s zero bytes; it builds on t[s - 1], so s must
  // rise.
  for (std::size_t s = 1; s < 8; ++s)
    for (std::size_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

uint32_t Crc32(const uint8_t* data, std::size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  while (length >= 8) {
    // The running CRC reaches only four bytes ahead, so it is folded into lo and not hi.
    const uint32_t lo = c ^ (static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                             (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24));
    const uint32_t hi = static_cast<uint32_t>(data[4]) | (static_cast<uint32_t>(data[5]) << 8) |
                        (static_cast<uint32_t>(data[6]) << 16) | (static_cast<uint32_t>(data[7]) << 24);
    // The first byte has seven behind it and takes table 7; the last takes table 0.
    c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
        kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
        kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    data += 8;
    length -= 8;
  }
  while (length-- > 0) c = (c >> 8) ^ kTables[0][(c ^ *data++) & 0xFF];
  return c ^ 0xFFFFFFFFu;
}

bool FcsMatches(const uint8_t* frame, std::size_t length) {
  // Keeps length - 4 from wrapping; with exactly 4 bytes, the CRC of nothing is 0, so only four
  // zero bytes match.
  if (length < 4) return false;
  const uint8_t* f = frame + length - 4;
  const uint32_t stored = static_cast<uint32_t>(f[0]) | (static_cast<uint32_t>(f[1]) << 8) |
                          (static_cast<uint32_t>(f[2]) << 16) | (static_cast<uint32_t>(f[3]) << 24);
  return Crc32(frame, length - 4) == stored;
}

}  // namespace wlandec_tool
