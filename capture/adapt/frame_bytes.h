// The 802.11 MAC header and element list as every reader of frame bytes in
// the capture library reads them (the link adapter for Radiotap's data pad,
// the frame facts for addresses, fixed fields and elements): frame control,
// the address fields by the roles the type, subtype and DS bits give them
// (tshark's wlan.ra, wlan.ta, wlan.da, wlan.sa and wlan.bssid), the length
// of the MAC header, and a walk of the elements (IEEE 802.11-2020 9.2.4,
// 9.3, 9.4.2.1).
//
// Header only and allocation free. Every read goes through ByteSpan, so a
// frame whose lengths lie reads zeros, never memory outside its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_span.h"

namespace wlandec::capture {

// The type field of frame control (bits 2-3).
enum class FrameKind : uint8_t {
  kManagement = 0,
  kControl = 1,
  kData = 2,
  kExtension = 3,
};

// Frame control byte 1 (the flags), by bit.
constexpr uint8_t kFlagToDs = 0x01;
constexpr uint8_t kFlagFromDs = 0x02;
constexpr uint8_t kFlagMoreFragments = 0x04;
constexpr uint8_t kFlagRetry = 0x08;
constexpr uint8_t kFlagPowerManagement = 0x10;
constexpr uint8_t kFlagMoreData = 0x20;
constexpr uint8_t kFlagProtected = 0x40;
constexpr uint8_t kFlagOrder = 0x80;

// Data subtypes: bit 3 QoS, bit 2 no data (Null, CF-Ack, CF-Poll alone).
constexpr uint8_t kDataSubtypeQos = 0x08;
constexpr uint8_t kDataSubtypeNoData = 0x04;

// Control subtypes read apart from the others.
constexpr uint8_t kControlExtension = 6;
constexpr uint8_t kControlWrapper = 7;

struct FrameControl {
  bool present = false;  // the frame holds both frame control bytes
  uint8_t version = 0;   // bits 0-1
  FrameKind kind = FrameKind::kManagement;
  uint8_t subtype = 0;
  uint8_t flags = 0;  // byte 1: kFlag...
};

inline FrameControl ReadFrameControl(ByteSpan f) {
  FrameControl fc;
  if (!f.holds(0, 2)) return fc;
  const uint8_t b0 = f.u8(0);
  fc.present = true;
  fc.version = b0 & 0x3;
  fc.kind = static_cast<FrameKind>((b0 >> 2) & 0x3);
  fc.subtype = static_cast<uint8_t>(b0 >> 4);
  fc.flags = f.u8(1);
  return fc;
}

namespace frame_bytes {

// Where each address field starts (9.2.3): Address 1 to 3 behind frame
// control and duration, Address 4 behind the sequence control field.
constexpr std::size_t kAddressAt[5] = {0, 4, 10, 16, 24};
constexpr std::size_t kThreeAddressHeader = 24;  // three addresses and sequence control
constexpr std::size_t kAddress4Size = 6;
constexpr std::size_t kQosControlSize = 2;
constexpr std::size_t kHtControlSize = 4;
// Control frames: frame control, duration, then their addresses.
constexpr std::size_t kControlFixed = 4;
constexpr std::size_t kAddressSize = 6;
// The control wrapper: Address 1, Carried Frame Control, HT Control (9.3.1.9).
constexpr std::size_t kControlWrapperHeader = 16;

}  // namespace frame_bytes

// Which address field (1 to 4) holds the receiver, the transmitter, the
// BSSID, the destination and the source; 0 where the frame has none.
struct AddressSlots {
  uint8_t ra, ta, bssid;
  uint8_t da = 0, sa = 0;
};

namespace frame_bytes {

// Management frames: DA (the receiver), SA (the transmitter), BSSID,
// whatever the DS bits say (9.3.3.2).
constexpr AddressSlots kManagementSlots = {1, 2, 3, 1, 2};

// Data frames by ToDS·2+FromDS (9.3.2.1, Table 9-30): the BSSID is the
// receiver towards the distribution system, the transmitter from it, and
// absent between two of its access points.
constexpr AddressSlots kDataSlots[4] = {
    {1, 2, 3, 1, 2},  // neither: within the BSS
    {1, 2, 2, 1, 3},  // FromDS: from the access point
    {1, 2, 1, 3, 2},  // ToDS: to the access point
    {1, 2, 0, 3, 4},  // both: wireless distribution system
};

// Control frames by subtype (9.3.1): most carry RA and TA; CTS and ACK only
// their RA; PS-Poll names the BSSID as its receiver; CF-End names the BSSID
// in its second address and CF-End+CF-Ack a TA there (as tshark reads them).
// The reserved subtypes and the control wrapper are read for their RA only;
// the control frame extension by its own subtype, below.
constexpr AddressSlots kControlSlots[16] = {
    {1, 0, 0},  //  0 reserved
    {1, 0, 0},  //  1 reserved
    {1, 2, 0},  //  2 Trigger
    {1, 2, 0},  //  3 TACK
    {1, 2, 0},  //  4 Beamforming Report Poll
    {1, 2, 0},  //  5 VHT/HE NDP Announcement
    {1, 0, 0},  //  6 control frame extension
    {1, 0, 0},  //  7 control wrapper
    {1, 2, 0},  //  8 Block Ack Request
    {1, 2, 0},  //  9 Block Ack
    {1, 2, 1},  // 10 PS-Poll
    {1, 2, 0},  // 11 RTS
    {1, 0, 0},  // 12 CTS
    {1, 0, 0},  // 13 ACK
    {1, 0, 2},  // 14 CF-End
    {1, 2, 0},  // 15 CF-End + CF-Ack
};

// DMG control frames by the control frame extension field (frame control
// bits 8-11, 9.3.1.1): Poll, SPR, Grant, DMG CTS, Grant Ack and the sector
// sweep frames carry RA and TA; DMG DTS (6) and the reserved values an RA.
constexpr AddressSlots kControlExtensionSlots[16] = {
    {1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {1, 0, 0}, {1, 2, 0},
    {1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0},
};

// Extension frames: the DMG beacon's one address is its BSSID (9.3.4.2);
// the other subtypes are read for their first address, their RA.
constexpr AddressSlots kExtensionSlots[16] = {
    {1, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0},
    {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0},
};

}  // namespace frame_bytes

inline AddressSlots AddressSlotsOf(const FrameControl& fc) {
  using namespace frame_bytes;
  switch (fc.kind) {
    case FrameKind::kManagement: return kManagementSlots;
    case FrameKind::kControl:
      return fc.subtype == kControlExtension ? kControlExtensionSlots[fc.flags & 0x0F] : kControlSlots[fc.subtype];
    case FrameKind::kData: return kDataSlots[((fc.flags & kFlagToDs) << 1) | ((fc.flags & kFlagFromDs) >> 1)];
    case FrameKind::kExtension: return kExtensionSlots[fc.subtype];
  }
  return {0, 0, 0};
}

// Copies address field slot (1-4) into mac when the frame holds all of it.
inline bool ReadAddress(ByteSpan f, uint8_t slot, uint8_t* mac) {
  if (slot == 0 || slot > 4 || !f.holds(frame_bytes::kAddressAt[slot], frame_bytes::kAddressSize)) return false;
  std::memcpy(mac, f.data() + frame_bytes::kAddressAt[slot], frame_bytes::kAddressSize);
  return true;
}

// The MAC header's length in front of the frame body. addressed is the part
// up to and including the last address and the QoS Control field; length
// adds the HT Control field: behind the header of a management frame whose
// Order bit is set, and of a QoS data frame with it (+HTC, 9.2.4.1.10).
// Control and extension frames end after their last address (the control
// wrapper after its HT Control field), their Order bit announces nothing.
struct MacHeader {
  std::size_t addressed = 0;
  std::size_t length = 0;
};

inline MacHeader MacHeaderOf(const FrameControl& fc) {
  using namespace frame_bytes;
  MacHeader h;
  const bool order = (fc.flags & kFlagOrder) != 0;
  switch (fc.kind) {
    case FrameKind::kManagement:
      h.addressed = kThreeAddressHeader;
      h.length = h.addressed + (order ? kHtControlSize : 0);
      return h;
    case FrameKind::kData: {
      const bool qos = (fc.subtype & kDataSubtypeQos) != 0;
      h.addressed = kThreeAddressHeader +
                    ((fc.flags & (kFlagToDs | kFlagFromDs)) == (kFlagToDs | kFlagFromDs) ? kAddress4Size : 0) +
                    (qos ? kQosControlSize : 0);
      h.length = h.addressed + (qos && order ? kHtControlSize : 0);
      return h;
    }
    case FrameKind::kControl:
      if (fc.subtype == kControlWrapper) {
        h.addressed = kControlFixed + kAddressSize;
        h.length = kControlWrapperHeader;
        return h;
      }
      break;
    case FrameKind::kExtension: break;
  }
  // Control and extension frames: up to the last address their slots name.
  const AddressSlots s = AddressSlotsOf(fc);
  uint8_t last = s.ra > s.ta ? s.ra : s.ta;
  if (s.bssid > last) last = s.bssid;
  h.addressed = h.length = kControlFixed + kAddressSize * last;
  return h;
}

// One element (9.4.2.1): its ID, the Element ID Extension of an element
// with ID 255, its body. whole is false for an element the frame cuts: its
// body is then the bytes the frame holds, and the walk ends with it.
struct Element {
  uint8_t id = 0;
  bool has_extension = false;
  uint8_t extension = 0;
  uint8_t length = 0;  // as the element says
  bool whole = false;
  ByteSpan body;
};

constexpr uint8_t kElementExtension = 255;

// The elements from at to the end of the frame, in order:
//   for (ElementWalk w(frame, at); w.Next(&e);) ...
// The walk ends at the end of the frame, after an element the frame cuts,
// and before an element header the frame cuts (one byte left).
class ElementWalk {
 public:
  ElementWalk(ByteSpan frame, std::size_t at) : f_(frame), at_(at) {}

  bool Next(Element* e) {
    if (!f_.holds(at_, 2)) return false;
    e->id = f_.u8(at_);
    e->length = f_.u8(at_ + 1);
    const std::size_t body = at_ + 2;
    e->whole = f_.holds(body, e->length);
    const std::size_t held = e->whole ? e->length : f_.size() - body;
    // The frame holds [body, body + held): at least its two header bytes
    // came before, so its bytes are there.
    e->body = ByteSpan(f_.data() + body, held);
    e->has_extension = e->id == kElementExtension && held >= 1;
    e->extension = e->has_extension ? f_.u8(body) : 0;
    at_ = e->whole ? body + e->length : f_.size();
    return true;
  }

 private:
  ByteSpan f_;
  std::size_t at_;
};

}  // namespace wlandec::capture
