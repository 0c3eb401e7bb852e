// What a frame says about an exchange beyond its header: the reason and
// status codes of the action frames that carry one, the EAPOL frame a data
// frame holds (which message of the 4-way or group key handshake an
// EAPOL-Key frame is, its replay counter and the PMKID of a first message),
// and the name of every type and subtype (IEEE 802.11-2020 9.2.4.1.3,
// 9.4.1.7, 9.4.1.9, 9.6, 12.7.2, 12.7.6, 12.7.7).
//
// Bounded reads of the frame's bytes; nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_span.h"

namespace wlandec::capture {

// What an EAPOL frame is (IEEE 802.1X-2020 11.3.2; its EAPOL-Key frames by
// their Key Information field, 12.7.2). The values are the row's
// eapol_kind (WLANDEC_EAPOL_...).
enum class EapolKind : uint8_t {
  kNone = 0,       // not EAPOL
  kPairwise1 = 1,  // 4-way handshake message 1 to 4
  kPairwise2 = 2,
  kPairwise3 = 3,
  kPairwise4 = 4,
  kGroup1 = 5,  // group key handshake message 1 and 2
  kGroup2 = 6,
  kKeyRequest = 7,  // an EAPOL-Key frame with its Request bit
  kKey = 8,         // another EAPOL-Key frame (another descriptor type)
  kEapPacket = 9,   // EAPOL packet types 0 to 2
  kStart = 10,
  kLogoff = 11,
  kOther = 12,  // another packet type
};
constexpr std::size_t kEapolKinds = 13;

// The text of a kind, the events' name of a handshake message; "" for kNone.
std::string_view EapolKindName(EapolKind kind);
// The 4-way handshake's message number of a kind (1 to 4), 0 for the others.
inline uint8_t PairwiseMessage(EapolKind kind) {
  const auto k = static_cast<uint8_t>(kind);
  return k >= 1 && k <= 4 ? k : 0;
}

constexpr std::size_t kPmkidSize = 16;

struct EapolFacts {
  EapolKind kind = EapolKind::kNone;
  // An EAPOL-Key frame of an RSN or WPA descriptor whose frame holds its
  // replay counter.
  bool has_key_replay_counter = false;
  uint64_t key_replay_counter = 0;
  // The PMKID KDE of a 4-way handshake's first message (its key data is
  // not encrypted), when the frame holds all of it.
  bool has_pmkid = false;
  uint8_t pmkid[kPmkidSize] = {};
};

// The EAPOL frame whose LLC/SNAP header starts at llc, or kind kNone when
// none does (not 0x888E, or the frame ends inside the header).
void ReadEapol(ByteSpan frame, std::size_t llc, EapolFacts* eapol);

// The reason or status code of an action frame's body from body on (its
// category octet), when its category and action carry one in a fixed field:
// QoS ADDTS Response and DELTS, DLS Response and Teardown, Block Ack ADDBA
// Response and DELBA (9.6.2 to 9.6.4).
struct ActionCodes {
  bool has_reason = false;
  uint16_t reason = 0;
  bool has_status = false;
  uint16_t status = 0;
};
ActionCodes ReadActionCodes(ByteSpan frame, std::size_t body);

// The name of a frame by type (0 to 3), subtype and frame control flags
// (a control frame extension is named by its bits 8-11), as Table 9-1
// and 9-2 give it: "Beacon", "QoS Data", "Trigger", "Grant". "" for a frame
// without frame control or of another protocol version.
std::string_view FrameName(bool has_frame_control, uint8_t version, uint8_t type, uint8_t subtype, uint8_t flags);

}  // namespace wlandec::capture
