// How a network says it is protected, as the capture library reads it from
// the elements of beacons, probe responses and (re)association requests:
// the RSN element (ID 48, IEEE 802.11-2020 9.4.2.24), else the WPA vendor
// element (OUI 00:50:F2, type 1): its group, pairwise and AKM suites, the
// RSN capabilities' management frame protection bits (MFPC, MFPR) and the
// group management cipher; the RSN Extension element (ID 244, 9.4.2.241);
// the Wi-Fi Protected Setup element (vendor 00:50:F2, type 4) and its state;
// and one label an analyst reads ("WPA2-Personal", "WPA3-Transition", ...).
//
// These are the frame's own bytes, read by the capture library's own walk
// of all the elements (frame_bytes.h); the library's records keep their own
// rules (their SecurityType) and are not consulted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_bytes.h"

namespace wlandec::capture {

// The one label of a frame's security; kNone where the frame does not say
// (another frame kind, protected, or cut before its fixed fields). The
// values are those of the row's security field, and the order of the
// labels SecurityLabelName gives.
enum class SecurityLabel : uint8_t {
  kNone = 0,
  kOpen = 1,
  kWep = 2,
  kWpa = 3,
  kWpaWpa2 = 4,
  kWpa2Personal = 5,
  kWpa2Enterprise = 6,
  kWpa3Personal = 7,
  kWpa3Transition = 8,
  kWpa3Enterprise = 9,
  kWpa3Enterprise192 = 10,
  kOwe = 11,
  kOweTransition = 12,
  kFils = 13,
  kRsnOther = 14,  // an RSN element whose AKMs fit no label above
};
constexpr std::size_t kSecurityLabels = 15;

// "open", "WEP", ...; "" for kNone and values beyond the labels.
const char* SecurityLabelName(uint8_t label);

// Management frame protection from the RSN capabilities (9.4.2.24.4).
enum class Pmf : uint8_t {
  kUnknown = 0,  // no RSN capabilities field
  kNone = 1,
  kCapable = 2,   // MFPC
  kRequired = 3,  // MFPR (with or without MFPC: a station can only refuse to join without it)
};
// "", "none", "capable", "required".
const char* PmfName(uint8_t pmf);

// Which security elements the frame carries (SecurityFacts::elements).
constexpr uint8_t kSecurityRsn = 0x01;
constexpr uint8_t kSecurityWpa = 0x02;

// SecurityFacts::rsnxe: the element is there, and its Extended RSN
// Capabilities bits (9.4.2.241: bit 4 protected TWT, 5 SAE hash-to-element,
// 6 SAE-PK).
constexpr uint8_t kRsnxePresent = 0x01;
constexpr uint8_t kRsnxeH2e = 0x02;
constexpr uint8_t kRsnxeSaePk = 0x04;
constexpr uint8_t kRsnxeProtectedTwt = 0x08;

// SecurityFacts::more: suites left out.
constexpr uint8_t kMorePairwise = 0x01;  // more pairwise suites than kept
constexpr uint8_t kMoreAkm = 0x02;       // more AKM suites than kept
constexpr uint8_t kSuitesCut = 0x04;     // a suite count the element does not hold, or an RSN element cut

constexpr std::size_t kSuiteSize = 4;  // OUI and type
constexpr std::size_t kPairwiseKept = 3;
constexpr std::size_t kAkmKept = 6;

// The suites come from the RSN element when the frame has one, else from
// the WPA element. A count is of the suites the element holds (at most 63
// in a 255-byte element), whatever count the element claims: a claim
// beyond its bytes sets kSuitesCut, and nothing behind that list is read.
// No member initializers: SecurityFacts{} is all zero (kNone, kUnknown),
// and a FrameFacts made per frame leaves it to the frames that have one.
struct SecurityFacts {
  SecurityLabel label;
  uint8_t elements;  // kSecurityRsn | kSecurityWpa
  Pmf pmf;
  uint8_t rsnxe;
  bool wps;
  uint8_t wps_state;  // Wi-Fi Protected Setup State: 1 not configured, 2 configured; 0 none
  bool has_group_cipher;
  bool has_group_mgmt_cipher;
  bool has_rsn_capabilities;
  uint8_t more;
  uint16_t rsn_capabilities;
  uint8_t group_cipher[kSuiteSize];
  uint8_t group_mgmt_cipher[kSuiteSize];
  uint16_t pairwise_count;
  uint16_t akm_count;
  uint8_t pairwise[kPairwiseKept][kSuiteSize];
  uint8_t akm[kAkmKept][kSuiteSize];
  // Not in the row: read on the way to the label.
  bool owe_transition;  // an OWE Transition Mode element (vendor 50:6F:9A, type 28)
  bool wps_seen;        // the first WPS element was read (fragments after it are not)
};

// The elements that say how a network is protected: RSN (48), vendor
// specific (221: WPA, WPS, OWE transition), RSNXE (244).
constexpr uint8_t kElementRsn = 48;
constexpr uint8_t kElementVendor = 221;
constexpr uint8_t kElementRsnxe = 244;
constexpr bool IsSecurityElement(uint8_t id) {
  return id == kElementRsn || id == kElementVendor || id == kElementRsnxe;
}

// Takes one element of the frame's list into *facts (the first RSN, WPA,
// RSNXE and WPS elements count; the others are ignored). Only elements the
// frame holds whole are read, as tshark reads them: of one the capture cut,
// only an RSN element's ID counts (kSuitesCut, no suites).
void AddSecurityElement(const Element& e, SecurityFacts* facts);

// The label, once every element is in: privacy is the capability field's
// Privacy bit.
void FinishSecurity(bool privacy, SecurityFacts* facts);

// A suite's short name: an AKM ("PSK", "SAE", "802.1X", ...) or a cipher
// ("CCMP-128", "TKIP", "BIP-CMAC-128", ...), for the IEEE (00:0F:AC) and
// the WPA element's (00:50:F2) selectors; nullptr for others.
const char* AkmName(const uint8_t* suite);
const char* CipherName(const uint8_t* suite);

}  // namespace wlandec::capture
