// What the tool reads from an 802.11 frame itself, beside the library's
// records: the frame control bits, the receiver, transmitter and BSSID
// addresses as the frame's type, subtype and DS bits place them (the same
// slots Wireshark names wlan.ra, wlan.ta and wlan.bssid), the fixed fields
// that say how an exchange went (reason and status codes, the authentication
// algorithm and step), the SSID element's raw bytes, the security elements
// of beacons, probe responses and (re)association requests
// (security_facts.h), and whether a data frame carries EAPOL. The records
// keep what the library makes of a frame; these are the frame's own bytes,
// for the statistics that count stations and events and for the rows
// (IEEE 802.11-2020 9.2.4, 9.3, 9.4.1, 9.4.2.2).
//
// One bounded read (frame_bytes.h) of the frame's header, fixed fields and
// elements: of a probe request up to its first SSID, of the frames with
// security elements all of them; nothing is allocated.
#pragma once

#include "exchange_facts.h"
#include "frame_bytes.h"
#include "radio_elements.h"
#include "security_facts.h"
#include "text_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wlandec::capture {

// The capability field's network kind bits (9.4.1.4).
constexpr uint16_t kCapabilityEss = 0x0001;
constexpr uint16_t kCapabilityIbss = 0x0002;

// The longest SSID element body the frame can carry (its length octet).
constexpr std::size_t kMaxSsidElement = 255;

// Every fact but the SSID's bytes.
struct FrameFactsFields {
  bool has_frame_control = false;  // the frame holds its two frame control bytes
  uint8_t version = 0;             // protocol version (bits 0-1)
  FrameKind kind = FrameKind::kManagement;
  uint8_t subtype = 0;
  uint8_t flags = 0;  // frame control byte 1: kFlag...

  bool has_ra = false;
  bool has_ta = false;
  bool has_bssid = false;
  uint8_t ra[6] = {};
  uint8_t ta[6] = {};
  uint8_t bssid[6] = {};
  // Destination and source, as tshark's wlan.da and wlan.sa (management and
  // data frames).
  bool has_da = false;
  bool has_sa = false;
  uint8_t da[6] = {};
  uint8_t sa[6] = {};

  // Deauthentication, disassociation and the action frames that carry one
  // (not protected).
  bool has_reason = false;
  uint16_t reason = 0;
  // Authentication: algorithm, transaction sequence, status (not protected).
  bool has_auth_algorithm = false;
  uint16_t auth_algorithm = 0;
  bool has_auth_sequence = false;
  uint16_t auth_sequence = 0;
  // Authentication, association and reassociation response, and the action
  // frames that carry one.
  bool has_status = false;
  uint16_t status = 0;
  // Beacon, probe response, (re)association request and response.
  bool has_capability = false;
  uint16_t capability = 0;

  // A data frame, neither protected nor without data, whose payload starts
  // with the LLC/SNAP header of EtherType 0x888E (an A-MSDU's: its first
  // subframe's payload), and what that EAPOL frame is.
  bool eapol = false;
  EapolFacts handshake;

  // The first SSID element of a beacon, probe request or response, or
  // (re)association request, when the frame holds all of it: its length
  // here, its bytes in FrameFacts::ssid.
  bool has_ssid = false;
  uint8_t ssid_length = 0;

  // Beacon, probe response, (re)association request, not protected, whose
  // capability field the frame holds: its security elements and label, in
  // FrameFacts::security.
  bool has_security = false;

  // What the elements of a management frame with radio elements
  // (HasRadioElements) announce; read false for the other frames.
  RadioElements elements;

  bool retry() const { return (flags & kFlagRetry) != 0; }
  bool protected_frame() const { return (flags & kFlagProtected) != 0; }
  bool to_ds() const { return (flags & kFlagToDs) != 0; }
  bool from_ds() const { return (flags & kFlagFromDs) != 0; }
  bool order() const { return (flags & kFlagOrder) != 0; }
};

struct FrameFacts : FrameFactsFields {
  // Set only when has_security (reading a frame's facts clears the fields
  // above, not this, which most frames never write); Security() is the one
  // way to read it.
  SecurityFacts security;
  // Only the first ssid_length bytes are set: reading a frame's facts
  // clears the fields above, not this room.
  uint8_t ssid[kMaxSsidElement];

  // The frame's security facts, or none (label kNone).
  const SecurityFacts& Security() const {
    static const SecurityFacts kNoSecurity = {};
    return has_security ? security : kNoSecurity;
  }
};

// Management subtypes the statistics look at.
namespace mgmt {
constexpr uint8_t kAssociationRequest = 0;
constexpr uint8_t kAssociationResponse = 1;
constexpr uint8_t kReassociationRequest = 2;
constexpr uint8_t kReassociationResponse = 3;
constexpr uint8_t kProbeRequest = 4;
constexpr uint8_t kProbeResponse = 5;
constexpr uint8_t kBeacon = 8;
constexpr uint8_t kDisassociation = 10;
constexpr uint8_t kAuthentication = 11;
constexpr uint8_t kDeauthentication = 12;
constexpr uint8_t kAction = 13;
constexpr uint8_t kActionNoAck = 14;
}  // namespace mgmt

// The facts of the 802.11 frame at frame: length bytes from frame control
// on, without its FCS (a frame cut by the capture: the bytes it kept).
FrameFacts ReadFrameFacts(const uint8_t* frame, uint32_t length);
// The same into *facts, all of whose fields it sets.
void ReadFrameFacts(const uint8_t* frame, uint32_t length, FrameFacts* facts);

// An SSID's bytes as text by the rule of the library's XML (without its
// entities): AppendEscapedText's.
constexpr std::size_t kMaxSsidTextPerByte = kMaxEscapedTextPerByte;
template <class Out>
void AppendSsidText(Out* out, const uint8_t* bytes, std::size_t n) {
  AppendEscapedText(out, bytes, n);
}

}  // namespace wlandec::capture
