// The figures of the library's 32-byte PPI header that reach the records:
// its 802.11-Common field, each value as the fixed form's bytes give it.
// A host that builds that header itself knows them before it writes them,
// and hands them over as they are instead of having them read back.
#pragma once

#include <cstdint>

namespace wlandec {

struct PpiCommon {
  uint64_t tsft = 0;
  int32_t flags = 0;          // 16 bits: FCS present 0x1, TSFT in ms 0x2, FCS invalid 0x4, PHY error 0x8
  int32_t rate = 0;           // 16 bits, 500 kbit/s units
  int32_t frequency = 0;      // 16 bits, MHz
  int32_t channel_flags = 0;  // 16 bits
  int32_t signal = 0;         // dBm, one signed byte
  int32_t noise = 0;          // dBm, one signed byte
};

}  // namespace wlandec
