// What a management frame's elements announce of the radio: the channel a
// beacon or probe response names (DS Parameter Set, element 3, else the
// primary channel of HT Operation, 61), and the transmitter's capabilities:
// HT (45), VHT (191), HE (255/35) and EHT (255/108) Capabilities, the Wi-Fi
// generation they make, the widest channel and the most spatial streams they
// announce (IEEE 802.11-2020 9.4.2.4, 9.4.2.55-57, 9.4.2.157, 9.4.2.247;
// 802.11be 9.4.2.313).
#pragma once

#include <cstdint>

#include "frame_bytes.h"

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

// The management subtypes whose elements say something of the radio: their
// elements come after fixed fields (9.3.3), which the frame facts' walk of
// their elements skips.
bool HasRadioElements(uint8_t management_subtype);

// RadioElements read one element at a time, by the frame facts' one walk of
// a frame's elements (frame_facts.h), which offers each element it holds
// whole.
class RadioElementReader {
 public:
  // The elements Take reads: DS Parameter Set (3), HT Capabilities (45), HT
  // Operation (61), VHT Capabilities (191), Extension (255). Asked before
  // each call: most elements are none of these.
  static constexpr bool Wants(uint8_t id) { return id == 3 || id == 45 || id == 61 || id == 191 || id == 255; }
  void Take(const Element& e);
  // What the elements announce; a channel only on beacons and probe
  // responses (announces), which name the channel they are sent on.
  RadioElements Finish(bool announces) const;

 private:
  RadioElements r_;
  bool ht_primary_ = false;
  uint8_t primary_ = 0;
};

}  // namespace wlandec::capture
