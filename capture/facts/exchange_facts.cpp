#include "exchange_facts.h"

#include <cstring>

namespace wlandec::capture {
namespace {

// ---- EAPOL ------------------------------------------------------------------

// LLC/SNAP header of an encapsulated Ethernet frame of EtherType 0x888E
// (IEEE 802.1X).
constexpr uint8_t kEapolSnap[8] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0x8E};

// EAPOL packet types (IEEE 802.1X-2020 Table 11-3) by value.
constexpr EapolKind kPacketKinds[4] = {EapolKind::kEapPacket, EapolKind::kStart, EapolKind::kLogoff, EapolKind::kOther};
constexpr uint8_t kPacketKey = 3;

// The EAPOL header: version, packet type, body length (big-endian).
constexpr std::size_t kEapolHeader = 4;
// Key descriptor types of the body of an EAPOL-Key frame (12.7.2).
constexpr uint8_t kDescriptorRsn = 2;
constexpr uint8_t kDescriptorWpa = 254;

// Key Information bits (12.7.2, Figure 12-33).
constexpr uint16_t kKeyPairwise = 0x0008;
constexpr uint16_t kKeyInstall = 0x0040;
constexpr uint16_t kKeyAck = 0x0080;
constexpr uint16_t kKeyRequest = 0x0800;
constexpr uint16_t kKeyEncryptedData = 0x1000;

// Where the fields of a key descriptor lie from its type octet: Key
// Information, Key Length, Key Replay Counter, Key Nonce, EAPOL-Key IV, Key
// RSC, reserved, then the MIC, the Key Data Length and the Key Data.
constexpr std::size_t kKeyInformationAt = 1;
constexpr std::size_t kReplayCounterAt = 5;
constexpr std::size_t kMicAt = 77;
// The MIC is 16 octets but for the AKMs of 24 (the 192-bit suites) and
// none (FILS), which the frame does not name: the length whose Key Data
// Length adds up to the body length the EAPOL header gives, 16 when none
// does.
constexpr std::size_t kMicSizes[3] = {16, 24, 0};

// KDE of the PMKID: vendor element, OUI 00-0F-AC, data type 4 (12.7.2,
// Table 12-10).
constexpr uint8_t kKdeElement = 0xDD;
constexpr uint8_t kPmkidKde[4] = {0x00, 0x0F, 0xAC, 0x04};

constexpr std::string_view kKindNames[kEapolKinds] = {
    "",    "eapol_m1", "eapol_m2", "eapol_m3", "eapol_m4", "group_m1", "group_m2", "key_request",
    "key", "eap",      "start",    "logoff",   "eapol",
};

// The Key Data Length's position behind the MIC.
std::size_t KeyDataLengthAt(ByteSpan f, std::size_t key, uint16_t body_length) {
  for (const std::size_t mic : kMicSizes) {
    const std::size_t at = key + kMicAt + mic;
    if (f.holds(at, 2) && kMicAt + mic + 2 + (static_cast<std::size_t>(f.u8(at)) << 8 | f.u8(at + 1)) == body_length)
      return at;
  }
  return key + kMicAt + kMicSizes[0];
}

uint16_t Be16(ByteSpan f, std::size_t at) { return static_cast<uint16_t>(f.u8(at) << 8 | f.u8(at + 1)); }

// The PMKID KDE among the key data of [at, end). A KDE whose length runs
// past the key data still gives its PMKID when the key data holds all of
// it, as tshark reads it; the walk ends there.
void FindPmkid(ByteSpan f, std::size_t at, std::size_t end, EapolFacts* eapol) {
  constexpr std::size_t kPmkidBody = sizeof kPmkidKde + kPmkidSize;
  while (at + 2 <= end && f.holds(at, 2)) {
    const uint8_t id = f.u8(at);
    const std::size_t length = f.u8(at + 1);
    if (id == kKdeElement && length >= kPmkidBody && at + 2 + kPmkidBody <= end && f.holds(at + 2, kPmkidBody) &&
        std::memcmp(f.data() + at + 2, kPmkidKde, sizeof kPmkidKde) == 0) {
      eapol->has_pmkid = true;
      std::memcpy(eapol->pmkid, f.data() + at + 2 + sizeof kPmkidKde, kPmkidSize);
      return;
    }
    at += 2 + length;
  }
}

// An EAPOL-Key frame's kind by its Key Information (as tshark numbers the
// messages): the authenticator's messages have Key Ack set, its third Install
// as well; of the supplicant's, the second carries its RSN element as key
// data, the fourth none.
EapolKind KeyKind(uint16_t info, bool has_key_data) {
  if ((info & kKeyRequest) != 0) return EapolKind::kKeyRequest;
  if ((info & kKeyPairwise) == 0) return (info & kKeyAck) != 0 ? EapolKind::kGroup1 : EapolKind::kGroup2;
  if ((info & kKeyAck) != 0) return (info & kKeyInstall) != 0 ? EapolKind::kPairwise3 : EapolKind::kPairwise1;
  return has_key_data ? EapolKind::kPairwise2 : EapolKind::kPairwise4;
}

// ---- action frames ------------------------------------------------------------

// Action frames whose fixed fields hold a reason or status code: where, from
// the category octet.
struct ActionCode {
  uint8_t category;
  uint8_t action;
  bool reason;  // false: a status code
  uint8_t at;
};
constexpr ActionCode kActionCodes[] = {
    {1, 1, false, 3},  // ADDTS Response: dialog token, status (9.6.3.3)
    {1, 2, true, 5},   // DELTS: TS Info (3 octets), reason (9.6.3.4)
    {2, 1, false, 2},  // DLS Response: status first (9.6.4.3)
    {2, 2, true, 14},  // DLS Teardown: destination and source addresses, reason (9.6.4.4)
    {3, 1, false, 3},  // ADDBA Response: dialog token, status (9.6.2.3)
    {3, 2, true, 4},   // DELBA: DELBA parameter set (2 octets), reason (9.6.2.4)
};

// ---- frame names ----------------------------------------------------------------

using Names = std::string_view[16];

constexpr Names kManagementNames = {
    "Association Request",
    "Association Response",
    "Reassociation Request",
    "Reassociation Response",
    "Probe Request",
    "Probe Response",
    "Timing Advertisement",
    "Reserved",
    "Beacon",
    "ATIM",
    "Disassociation",
    "Authentication",
    "Deauthentication",
    "Action",
    "Action No Ack",
    "Reserved",
};
constexpr Names kControlNames = {
    "Reserved",
    "Reserved",
    "Trigger",
    "TACK",
    "Beamforming Report Poll",
    "VHT/HE NDP Announcement",
    "Control Frame Extension",  // named by its extension field, below
    "Control Wrapper",
    "Block Ack Request",
    "Block Ack",
    "PS-Poll",
    "RTS",
    "CTS",
    "Ack",
    "CF-End",
    "CF-End +CF-Ack",
};
constexpr uint8_t kControlFrameExtension = 6;
// The DMG control frames by the control frame extension field (Table 9-2).
constexpr Names kControlExtensionNames = {
    "Reserved", "Reserved",     "Poll",    "SPR",      "Grant",    "DMG CTS",  "DMG DTS",  "Grant Ack",
    "SSW",      "SSW-Feedback", "SSW-Ack", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved",
};
constexpr Names kDataNames = {
    "Data",     "Data +CF-Ack",     "Data +CF-Poll",     "Data +CF-Ack +CF-Poll",
    "Null",     "CF-Ack",           "CF-Poll",           "CF-Ack +CF-Poll",
    "QoS Data", "QoS Data +CF-Ack", "QoS Data +CF-Poll", "QoS Data +CF-Ack +CF-Poll",
    "QoS Null", "Reserved",         "QoS CF-Poll",       "QoS CF-Ack +CF-Poll",
};
constexpr Names kExtensionNames = {
    "DMG Beacon", "S1G Beacon", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved",
    "Reserved",   "Reserved",   "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved",
};
constexpr const Names* kNamesByType[4] = {&kManagementNames, &kControlNames, &kDataNames, &kExtensionNames};
static_assert(kControlNames[kControlFrameExtension] == "Control Frame Extension", "control subtypes in order");
static_assert(kDataNames[12] == "QoS Null" && kManagementNames[13] == "Action", "subtypes in order");

}  // namespace

std::string_view EapolKindName(EapolKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  return k < kEapolKinds ? kKindNames[k] : std::string_view();
}

void ReadEapol(ByteSpan f, std::size_t llc, EapolFacts* eapol) {
  *eapol = EapolFacts{};
  if (!f.holds(llc, sizeof kEapolSnap) || std::memcmp(f.data() + llc, kEapolSnap, sizeof kEapolSnap) != 0) return;
  const std::size_t e = llc + sizeof kEapolSnap;
  const uint8_t type = f.u8(e + 1);
  if (type != kPacketKey) {
    eapol->kind = kPacketKinds[type < 3 ? type : 3];
    return;
  }
  const std::size_t key = e + kEapolHeader;
  const uint8_t descriptor = f.u8(key);
  const uint16_t body_length = Be16(f, e + 2);
  // A key descriptor longer than the frame (a length that lies, or a frame
  // the capture cut) is not read as a message, as tshark does not.
  if ((descriptor != kDescriptorRsn && descriptor != kDescriptorWpa) || !f.holds(key, body_length)) {
    eapol->kind = EapolKind::kKey;
    return;
  }
  if (f.holds(key + kReplayCounterAt, 8)) {
    eapol->has_key_replay_counter = true;
    eapol->key_replay_counter = f.be64(key + kReplayCounterAt);
  }
  const uint16_t info = Be16(f, key + kKeyInformationAt);
  const std::size_t data_length_at = KeyDataLengthAt(f, key, body_length);
  const std::size_t data_length = Be16(f, data_length_at);
  eapol->kind = KeyKind(info, data_length != 0);
  if (eapol->kind == EapolKind::kPairwise1 && (info & kKeyEncryptedData) == 0)
    FindPmkid(f, data_length_at + 2, data_length_at + 2 + data_length, eapol);
}

ActionCodes ReadActionCodes(ByteSpan f, std::size_t body) {
  ActionCodes codes;
  if (!f.holds(body, 2)) return codes;
  const uint8_t category = f.u8(body);
  const uint8_t action = f.u8(body + 1);
  for (const ActionCode& c : kActionCodes) {
    if (c.category != category || c.action != action) continue;
    if (!f.holds(body + c.at, 2)) break;
    const uint16_t value = f.le16(body + c.at);
    if (c.reason) {
      codes.has_reason = true;
      codes.reason = value;
    } else {
      codes.has_status = true;
      codes.status = value;
    }
    break;
  }
  return codes;
}

std::string_view FrameName(bool has_frame_control, uint8_t version, uint8_t type, uint8_t subtype, uint8_t flags) {
  if (!has_frame_control || version != 0) return {};
  if (type == 1 && subtype == kControlFrameExtension) return kControlExtensionNames[flags & 0x0F];
  return (*kNamesByType[type & 3])[subtype & 15];
}

}  // namespace wlandec::capture
