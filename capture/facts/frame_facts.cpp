#include "frame_facts.h"

#include <cstring>

#include "byte_span.h"
#include "frame_bytes.h"
#include "reset_fields.h"

namespace wlandec::capture {
namespace {

FrameControl ControlOf(const FrameFactsFields& facts) {
  FrameControl fc;
  fc.present = facts.has_frame_control;
  fc.version = facts.version;
  fc.kind = facts.kind;
  fc.subtype = facts.subtype;
  fc.flags = facts.flags;
  return fc;
}

// Fixed fields in front of the elements of the bodies that carry an SSID
// (9.3.3): capability and listen interval, plus the current AP's address on
// reassociation; timestamp, beacon interval and capability on beacons and
// probe responses.
// The bodies whose elements say how the network is protected: the access
// point's beacons and probe responses, the station's (re)association
// requests (what it chose to join with).
struct BodyLayout {
  bool has_ssid;
  uint8_t capability_at;  // 0xFF: none
  uint8_t elements_at;
  bool security = false;
};
constexpr uint8_t kNone = 0xFF;
constexpr BodyLayout kManagementBodies[16] = {
    {true, 0, 4, true},    //  0 association request
    {false, 0, 6},         //  1 association response: capability, status, AID
    {true, 0, 10, true},   //  2 reassociation request
    {false, 0, 6},         //  3 reassociation response
    {true, kNone, 0},      //  4 probe request
    {true, 10, 12, true},  //  5 probe response
    {false, kNone, 0},     //  6 timing advertisement
    {false, kNone, 0},     //  7 reserved
    {true, 10, 12, true},  //  8 beacon
    {false, kNone, 0},     //  9 ATIM
    {false, kNone, 0},     // 10 disassociation
    {false, kNone, 0},     // 11 authentication
    {false, kNone, 0},     // 12 deauthentication
    {false, kNone, 0},     // 13 action
    {false, kNone, 0},     // 14 action no ack
    {false, kNone, 0},     // 15 reserved
};
constexpr uint16_t kCapabilityPrivacy = 0x0010;

constexpr uint8_t kElementSsid = 0;

// The first SSID element among the elements from at on; found only when the
// frame holds all of its body.
void FindSsid(ByteSpan f, std::size_t at, FrameFacts* facts) {
  Element e;
  for (ElementWalk walk(f, at); walk.Next(&e);) {
    if (e.id != kElementSsid) continue;
    if (!e.whole) return;
    facts->has_ssid = true;
    facts->ssid_length = e.length;
    if (e.length > 0) std::memcpy(facts->ssid, e.body.data(), e.length);
    return;
  }
}

// The SSID as FindSsid finds it (when the body has one), the security
// elements (when asked) and the radio elements, in one walk of every
// element: it goes on past the elements whose lengths the library's records
// reject, to the end of the frame or the first element it cuts.
void ReadElements(ByteSpan f, std::size_t at, const BodyLayout& layout, bool security, FrameFacts* facts) {
  bool ssid_done = !layout.has_ssid;
  if (security) {
    facts->has_security = true;
    facts->security = SecurityFacts{};
  }
  RadioElementReader radio;
  Element e;
  for (ElementWalk walk(f, at); walk.Next(&e);) {
    if (e.id == kElementSsid && !ssid_done) {
      ssid_done = true;
      if (e.whole) {
        facts->has_ssid = true;
        facts->ssid_length = e.length;
        if (e.length > 0) std::memcpy(facts->ssid, e.body.data(), e.length);
      }
      continue;
    }
    if (security && IsSecurityElement(e.id)) AddSecurityElement(e, &facts->security);
    if (RadioElementReader::Wants(e.id)) radio.Take(e);
  }
  if (security) FinishSecurity((facts->capability & kCapabilityPrivacy) != 0, &facts->security);
  facts->elements = radio.Finish(facts->subtype == mgmt::kBeacon || facts->subtype == mgmt::kProbeResponse);
}

void ReadManagementBody(ByteSpan f, FrameFacts* facts) {
  // Fields of a protected frame are ciphertext.
  if (facts->protected_frame()) return;
  const std::size_t body = MacHeaderOf(ControlOf(*facts)).length;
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
  const bool security = layout.security && facts->has_capability;
  if (security || HasRadioElements(facts->subtype))
    ReadElements(f, body + layout.elements_at, layout, security, facts);
  else if (layout.has_ssid)
    FindSsid(f, body + layout.elements_at, facts);
}

// QoS Control's A-MSDU Present bit (9.2.4.5.9), and the header of an A-MSDU
// subframe in front of its LLC: destination, source, length (9.3.2.2.2).
constexpr uint8_t kQosAmsduPresent = 0x80;
constexpr std::size_t kAmsduSubframeHeader = 14;

void ReadDataPayload(ByteSpan f, FrameFacts* facts) {
  if (facts->protected_frame() || (facts->subtype & kDataSubtypeNoData) != 0) return;
  const MacHeader header = MacHeaderOf(ControlOf(*facts));
  std::size_t at = header.length;
  // An A-MSDU's payload starts with its first subframe's header: the LLC
  // behind it says what the subframe carries.
  if ((facts->subtype & kDataSubtypeQos) != 0 &&
      (f.u8(header.addressed - frame_bytes::kQosControlSize) & kQosAmsduPresent) != 0)
    at += kAmsduSubframeHeader;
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
  ResetFields(static_cast<FrameFactsFields*>(&facts));
  const ByteSpan f(frame, length);
  const FrameControl fc = ReadFrameControl(f);
  if (!fc.present) return;
  facts.has_frame_control = true;
  facts.version = fc.version;
  facts.kind = fc.kind;
  facts.subtype = fc.subtype;
  facts.flags = fc.flags;
  // Only version 0 frames have this layout.
  if (facts.version != 0) return;

  // The addresses behind the first come from a whole MAC header, as tshark
  // reads them: a management or data frame cut inside its header names its
  // receiver only, a QoS data frame cut before its QoS Control field no
  // address at all. Control and extension frames are read field by field.
  const std::size_t header =
      facts.kind == FrameKind::kManagement || facts.kind == FrameKind::kData ? MacHeaderOf(fc).addressed : 0;
  const bool whole = f.holds(0, header);
  if (!whole && facts.kind == FrameKind::kData && (facts.subtype & kDataSubtypeQos) != 0) return;
  const AddressSlots slots = AddressSlotsOf(fc);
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
