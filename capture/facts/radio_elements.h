// What a management frame's elements announce of the radio: the channel a
// beacon or probe response names (DS Parameter Set, element 3, else the
// primary channel of HT Operation, 61), and the transmitter's capabilities:
// HT (45), VHT (191), HE (255/35) and EHT (255/108) Capabilities, the Wi-Fi
// generation they make, the widest channel and the most spatial streams they
// announce (IEEE 802.11-2020 9.4.2.4, 9.4.2.55-57, 9.4.2.157, 9.4.2.247;
// 802.11be 9.4.2.313).
#pragma once

#include <cstdint>

#include "frame_facts.h"

namespace wlandec::capture {

// Capability bits.
constexpr uint8_t kCapableHt = 0x01;
constexpr uint8_t kCapableVht = 0x02;
constexpr uint8_t kCapableHe = 0x04;
constexpr uint8_t kCapableEht = 0x08;

struct RadioElements {
  bool read = false;  // a management frame whose elements were read
  bool has_ds_channel = false;
  uint8_t ds_channel = 0;
  uint8_t capabilities = 0;  // kCapable... bits
  uint8_t generation = 0;    // Wi-Fi 4 to 7 from the capabilities; 0 for none of them
  uint8_t max_streams = 0;   // 0: not announced
  uint16_t max_width = 0;    // MHz; 0: not announced
};

// The elements of the frame at frame (length bytes from frame control, no
// FCS) whose frame control facts reads; all fields zero for frames that
// carry none of these (not management, protected, no elements).
RadioElements ReadRadioElements(const uint8_t* frame, uint32_t length, const FrameFactsFields& facts);

}  // namespace wlandec::capture
