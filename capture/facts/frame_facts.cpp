#include "frame_facts.h"

#include <cstring>

#include "byte_span.h"

namespace wlandec::capture {
namespace {

// Where each address field starts (9.2.3): Address 1 to 3 behind frame
// control and duration, Address 4 behind the sequence control field.
constexpr std::size_t kAddressAt[5] = {0, 4, 10, 16, 24};
constexpr std::size_t kMacHeader = 24;  // three addresses and sequence control
constexpr std::size_t kAddress4Size = 6;
constexpr std::size_t kQosControlSize = 2;
constexpr std::size_t kHtControlSize = 4;

// Which address field (1 to 4) holds the receiver, the transmitter, the
// BSSID, the destination and the source; 0 where the frame has none.
struct AddressSlots {
  uint8_t ra, ta, bssid;
  uint8_t da = 0, sa = 0;
};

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
constexpr uint8_t kControlExtension = 6;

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

AddressSlots SlotsOf(FrameKind kind, uint8_t subtype, uint8_t flags) {
  switch (kind) {
    case FrameKind::kManagement: return kManagementSlots;
    case FrameKind::kControl:
      return subtype == kControlExtension ? kControlExtensionSlots[flags & 0x0F] : kControlSlots[subtype];
    case FrameKind::kData: return kDataSlots[((flags & kFlagToDs) << 1) | ((flags & kFlagFromDs) >> 1)];
    case FrameKind::kExtension: return kExtensionSlots[subtype];
  }
  return {0, 0, 0};
}

// Copies address field slot (1-4) into mac when the frame holds all of it.
bool ReadAddress(ByteSpan f, uint8_t slot, uint8_t* mac) {
  if (slot == 0 || !f.holds(kAddressAt[slot], 6)) return false;
  std::memcpy(mac, f.data() + kAddressAt[slot], 6);
  return true;
}

// Fixed fields in front of the elements of the bodies that carry an SSID
// (9.3.3): capability and listen interval, plus the current AP's address on
// reassociation; timestamp, beacon interval and capability on beacons and
// probe responses.
struct BodyLayout {
  bool has_ssid;
  uint8_t capability_at;  // 0xFF: none
  uint8_t elements_at;
};
constexpr uint8_t kNone = 0xFF;
constexpr BodyLayout kManagementBodies[16] = {
    {true, 0, 4},       //  0 association request
    {false, 0, 6},      //  1 association response: capability, status, AID
    {true, 0, 10},      //  2 reassociation request
    {false, 0, 6},      //  3 reassociation response
    {true, kNone, 0},   //  4 probe request
    {true, 10, 12},     //  5 probe response
    {false, kNone, 0},  //  6 timing advertisement
    {false, kNone, 0},  //  7 reserved
    {true, 10, 12},     //  8 beacon
    {false, kNone, 0},  //  9 ATIM
    {false, kNone, 0},  // 10 disassociation
    {false, kNone, 0},  // 11 authentication
    {false, kNone, 0},  // 12 deauthentication
    {false, kNone, 0},  // 13 action
    {false, kNone, 0},  // 14 action no ack
    {false, kNone, 0},  // 15 reserved
};

constexpr uint8_t kElementSsid = 0;

// The first SSID element among the elements from at on; found only when the
// frame holds all of its body.
void FindSsid(ByteSpan f, std::size_t at, FrameFacts* facts) {
  while (f.holds(at, 2)) {
    const uint8_t id = f.u8(at);
    const uint8_t length = f.u8(at + 1);
    if (id == kElementSsid) {
      if (!f.holds(at + 2, length)) return;
      facts->has_ssid = true;
      facts->ssid_length = length;
      std::memcpy(facts->ssid, f.data() + at + 2, length);
      return;
    }
    at += 2u + length;
  }
}

void ReadManagementBody(ByteSpan f, FrameFacts* facts) {
  // Fields of a protected frame are ciphertext.
  if (facts->protected_frame()) return;
  // An HT Control field follows the header of a management frame whose
  // Order bit is set (9.2.4.1.10).
  const std::size_t body = kMacHeader + (facts->order() ? kHtControlSize : 0);
  auto field = [&](std::size_t offset, bool* has, uint16_t* value) {
    if (!f.holds(body + offset, 2)) return;
    *has = true;
    *value = f.le16(body + offset);
  };
  switch (facts->subtype) {
    case mgmt::kDisassociation:
    case mgmt::kDeauthentication: field(0, &facts->has_reason, &facts->reason); return;
    case mgmt::kAuthentication:
      field(0, &facts->has_auth_algorithm, &facts->auth_algorithm);
      field(2, &facts->has_auth_sequence, &facts->auth_sequence);
      field(4, &facts->has_status, &facts->status);
      return;
    case mgmt::kAssociationResponse:
    case mgmt::kReassociationResponse: field(2, &facts->has_status, &facts->status); break;
    case mgmt::kAction:
    case mgmt::kActionNoAck: {
      const ActionCodes codes = ReadActionCodes(f, body);
      facts->has_reason = codes.has_reason;
      facts->reason = codes.reason;
      facts->has_status = codes.has_status;
      facts->status = codes.status;
      return;
    }
    default: break;
  }
  const BodyLayout& layout = kManagementBodies[facts->subtype];
  if (layout.capability_at != kNone) field(layout.capability_at, &facts->has_capability, &facts->capability);
  if (layout.has_ssid) FindSsid(f, body + layout.elements_at, facts);
}

// Data subtypes: bit 3 QoS, bit 2 no data (Null, CF-Ack, CF-Poll alone).
constexpr uint8_t kDataSubtypeQos = 0x08;
constexpr uint8_t kDataSubtypeNoData = 0x04;
// QoS Control's A-MSDU Present bit (9.2.4.5.9), and the header of an A-MSDU
// subframe in front of its LLC: destination, source, length (9.3.2.2.2).
constexpr uint8_t kQosAmsduPresent = 0x80;
constexpr std::size_t kAmsduSubframeHeader = 14;

// The MAC header of a data frame without its HT Control field: three
// addresses and sequence control, the fourth address between two access
// points, QoS Control (9.3.2.1).
std::size_t DataHeaderLength(uint8_t subtype, uint8_t flags) {
  std::size_t n = kMacHeader;
  if ((flags & (kFlagToDs | kFlagFromDs)) == (kFlagToDs | kFlagFromDs)) n += kAddress4Size;
  if ((subtype & kDataSubtypeQos) != 0) n += kQosControlSize;
  return n;
}

void ReadDataPayload(ByteSpan f, FrameFacts* facts) {
  if (facts->protected_frame() || (facts->subtype & kDataSubtypeNoData) != 0) return;
  std::size_t at = DataHeaderLength(facts->subtype, facts->flags);
  // +HTC: the Order bit of a QoS data frame announces an HT Control field.
  bool amsdu = false;
  if ((facts->subtype & kDataSubtypeQos) != 0) {
    amsdu = (f.u8(at - kQosControlSize) & kQosAmsduPresent) != 0;
    if (facts->order()) at += kHtControlSize;
  }
  // An A-MSDU's payload starts with its first subframe's header: the LLC
  // behind it says what the subframe carries.
  if (amsdu) at += kAmsduSubframeHeader;
  ReadEapol(f, at, &facts->handshake);
  facts->eapol = facts->handshake.kind != EapolKind::kNone;
}

}  // namespace

FrameFacts ReadFrameFacts(const uint8_t* frame, uint32_t length) {
  FrameFacts facts;
  ReadFrameFacts(frame, length, &facts);
  return facts;
}

void ReadFrameFacts(const uint8_t* frame, uint32_t length, FrameFacts* out) {
  FrameFacts& facts = *out;
  static_cast<FrameFactsFields&>(facts) = FrameFactsFields{};
  const ByteSpan f(frame, length);
  if (!f.holds(0, 2)) return;
  const uint8_t fc0 = f.u8(0);
  facts.has_frame_control = true;
  facts.version = fc0 & 0x3;
  facts.kind = static_cast<FrameKind>((fc0 >> 2) & 0x3);
  facts.subtype = static_cast<uint8_t>(fc0 >> 4);
  facts.flags = f.u8(1);
  // Only version 0 frames have this layout.
  if (facts.version != 0) return;

  // The addresses behind the first come from a whole MAC header, as tshark
  // reads them: a management or data frame cut inside its header names its
  // receiver only, a QoS data frame cut before its QoS Control field no
  // address at all. Control and extension frames are read field by field.
  std::size_t header = 0;
  if (facts.kind == FrameKind::kManagement)
    header = kMacHeader;
  else if (facts.kind == FrameKind::kData)
    header = DataHeaderLength(facts.subtype, facts.flags);
  const bool whole = f.holds(0, header);
  if (!whole && facts.kind == FrameKind::kData && (facts.subtype & kDataSubtypeQos) != 0) return;
  const AddressSlots slots = SlotsOf(facts.kind, facts.subtype, facts.flags);
  facts.has_ra = ReadAddress(f, slots.ra, facts.ra);
  facts.has_ta = whole && ReadAddress(f, slots.ta, facts.ta);
  facts.has_bssid = whole && ReadAddress(f, slots.bssid, facts.bssid);
  facts.has_da = whole && ReadAddress(f, slots.da, facts.da);
  facts.has_sa = whole && ReadAddress(f, slots.sa, facts.sa);

  if (facts.kind == FrameKind::kManagement)
    ReadManagementBody(f, &facts);
  else if (facts.kind == FrameKind::kData)
    ReadDataPayload(f, &facts);
}

}  // namespace wlandec::capture
