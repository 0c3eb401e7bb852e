#include "radio_elements.h"

#include "byte_span.h"

namespace wlandec::capture {
namespace {

constexpr uint8_t kDsParameterSet = 3;
constexpr uint8_t kHtCapabilities = 45;
constexpr uint8_t kHtOperation = 61;
constexpr uint8_t kVhtCapabilities = 191;
constexpr uint8_t kExtension = 255;
constexpr uint8_t kExtHeCapabilities = 35;
constexpr uint8_t kExtEhtCapabilities = 108;

// The management subtypes with elements that say something of the radio:
// (re)association requests and responses, probe requests and responses,
// beacons.
constexpr uint16_t kSubtypesWithRadioElements = 0x013F;

// Streams of a VHT or HE MCS map: two bits per stream, 3 for "not
// supported"; the highest supported stream counts.
uint8_t MapStreams(uint16_t map) {
  uint8_t streams = 0;
  for (uint8_t s = 0; s < 8; ++s)
    if (((map >> (2 * s)) & 0x3) != 0x3) streams = static_cast<uint8_t>(s + 1);
  return streams;
}

void Widen(RadioElements* r, uint16_t width, uint8_t streams) {
  if (width > r->max_width) r->max_width = width;
  if (streams > r->max_streams) r->max_streams = streams;
}

}  // namespace

bool HasRadioElements(uint8_t management_subtype) {
  return management_subtype < 16 && ((kSubtypesWithRadioElements >> management_subtype) & 1) != 0;
}

void RadioElementReader::Take(const Element& element) {
  if (!element.whole) return;
  const ByteSpan e = element.body;
  const std::size_t length = element.length;
  RadioElements* r = &r_;
  static_assert(Wants(kDsParameterSet) && Wants(kHtCapabilities) && Wants(kHtOperation) && Wants(kVhtCapabilities) &&
                Wants(kExtension));
  switch (element.id) {
    case kDsParameterSet:
      if (length >= 1) {
        r->has_ds_channel = true;
        r->ds_channel = e.u8(0);
      }
      break;
    case kHtOperation:
      if (length >= 1 && !ht_primary_) {
        ht_primary_ = true;
        primary_ = e.u8(0);
      }
      break;
    case kHtCapabilities: {
      if (length < 7) break;
      r->capabilities |= kCapableHt;
      // Supported Channel Width Set (bit 1); the Rx MCS bitmask's first four
      // octets, one per stream.
      uint8_t streams = 0;
      for (uint8_t s = 0; s < 4; ++s)
        if (e.u8(3 + s) != 0) streams = static_cast<uint8_t>(s + 1);
      Widen(r, (e.le16(0) & 0x0002) ? 40 : 20, streams);
      break;
    }
    case kVhtCapabilities: {
      if (length < 12) break;
      r->capabilities |= kCapableVht;
      // Supported Channel Width Set (bits 2-3): 0 up to 80 MHz, else 160.
      Widen(r, ((e.le32(0) >> 2) & 0x3) != 0 ? 160 : 80, MapStreams(e.le16(4)));
      break;
    }
    case kExtension:
      if (length >= 1 + 6 + 11 + 4 && e.u8(0) == kExtHeCapabilities) {
        r->capabilities |= kCapableHe;
        // HE PHY Capabilities B1-B4 (channel width set), then the Rx HE-MCS
        // map for up to 80 MHz.
        const uint8_t set = e.u8(7);
        const uint16_t width = (set & 0x18) ? 160 : (set & 0x04) ? 80 : (set & 0x02) ? 40 : 20;
        Widen(r, width, MapStreams(e.le16(18)));
      } else if (length >= 1 + 2 + 9 && e.u8(0) == kExtEhtCapabilities) {
        r->capabilities |= kCapableEht;
        // EHT PHY Capabilities B1: 320 MHz in 6 GHz.
        if (e.u8(3) & 0x02) Widen(r, 320, 0);
      }
      break;
    default: break;
  }
}

RadioElements RadioElementReader::Finish(bool announces) const {
  RadioElements r = r_;
  // A frame whose elements were walked was read, whatever they held.
  r.read = true;
  if (!announces) {
    r.has_ds_channel = false;
    r.ds_channel = 0;
  } else if (!r.has_ds_channel && ht_primary_) {
    r.has_ds_channel = true;
    r.ds_channel = primary_;
  }
  constexpr uint8_t kGenerations[4] = {7, 6, 5, 4};
  constexpr uint8_t kBits[4] = {kCapableEht, kCapableHe, kCapableVht, kCapableHt};
  for (unsigned i = 0; i < 4 && r.generation == 0; ++i)
    if (r.capabilities & kBits[i]) r.generation = kGenerations[i];
  return r;
}

}  // namespace wlandec::capture
