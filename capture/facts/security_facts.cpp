#include "security_facts.h"

#include <cstring>
#include <iterator>

#include "security_names.h"

namespace wlandec::capture {
namespace {

constexpr uint8_t kOuiMicrosoft[3] = {0x00, 0x50, 0xF2};  // the WPA and WPS elements
constexpr uint8_t kOuiWfa[3] = {0x50, 0x6F, 0x9A};

// RSN capabilities (9.4.2.24.4): bit 6 MFPR, bit 7 MFPC.
constexpr uint16_t kRsnMfpr = 0x0040;
constexpr uint16_t kRsnMfpc = 0x0080;
// Wi-Fi Protected Setup attributes: big-endian type and length.
constexpr uint16_t kWpsStateAttribute = 0x1044;

bool HasOui(const uint8_t* suite, const uint8_t* oui) { return std::memcmp(suite, oui, 3) == 0; }

// A suite count at at and its suites: the count, the first kept ones into
// kept, *at moved behind the ones the element holds. False when the count
// claims more suites than the element holds (nothing behind is read).
template <std::size_t N>
bool ReadSuites(ByteSpan b, std::size_t* at, uint16_t* count, uint8_t (&kept)[N][kSuiteSize], uint8_t more_bit,
                uint8_t* more) {
  const uint16_t listed = b.le16(*at);
  *at += 2;
  const std::size_t room = b.holds(*at, 0) ? (b.size() - *at) / kSuiteSize : 0;
  const std::size_t held = listed < room ? listed : room;
  *count = static_cast<uint16_t>(held);
  for (std::size_t i = 0; i < held && i < N; ++i) std::memcpy(kept[i], b.data() + *at + i * kSuiteSize, kSuiteSize);
  if (held > N) *more |= more_bit;
  *at += held * kSuiteSize;
  if (held < listed) {
    *more |= kSuitesCut;
    return false;
  }
  return true;
}

// The fields both elements share, from version on: group cipher, pairwise
// and AKM suites (9.4.2.24.1). Each is there only when the element is long
// enough for it; returns where the AKM list ended, or 0 when a list was cut.
std::size_t ReadSuiteLists(ByteSpan b, SecurityFacts* s) {
  std::size_t at = 2;  // version
  if (!b.holds(at, kSuiteSize)) return 0;
  s->has_group_cipher = true;
  std::memcpy(s->group_cipher, b.data() + at, kSuiteSize);
  at += kSuiteSize;
  if (!b.holds(at, 2)) return 0;
  if (!ReadSuites(b, &at, &s->pairwise_count, s->pairwise, kMorePairwise, &s->more)) return 0;
  if (!b.holds(at, 2)) return 0;
  if (!ReadSuites(b, &at, &s->akm_count, s->akm, kMoreAkm, &s->more)) return 0;
  return at;
}

void ReadRsn(ByteSpan b, SecurityFacts* s) {
  std::size_t at = ReadSuiteLists(b, s);
  if (at == 0 || !b.holds(at, 2)) return;
  s->has_rsn_capabilities = true;
  s->rsn_capabilities = b.le16(at);
  const uint16_t caps = s->rsn_capabilities;
  s->pmf = (caps & kRsnMfpr) != 0 ? Pmf::kRequired : (caps & kRsnMfpc) != 0 ? Pmf::kCapable : Pmf::kNone;
  at += 2;
  // PMKIDs (16 bytes each), then the group management cipher.
  if (!b.holds(at, 2)) return;
  const std::size_t pmkids = b.le16(at);
  at += 2;
  if (!b.holds(at, pmkids * 16)) return;
  at += pmkids * 16;
  if (!b.holds(at, kSuiteSize)) return;
  s->has_group_mgmt_cipher = true;
  std::memcpy(s->group_mgmt_cipher, b.data() + at, kSuiteSize);
}

// The WPS element's attributes, for the Wi-Fi Protected Setup State.
void ReadWps(ByteSpan b, SecurityFacts* s) {
  s->wps = true;
  for (std::size_t at = 4; b.holds(at, 4);) {
    const uint16_t type = static_cast<uint16_t>((b.u8(at) << 8) | b.u8(at + 1));
    const std::size_t length = static_cast<std::size_t>((b.u8(at + 2) << 8) | b.u8(at + 3));
    at += 4;
    if (!b.holds(at, length)) return;
    if (type == kWpsStateAttribute && length >= 1) {
      s->wps_state = b.u8(at);
      return;
    }
    at += length;
  }
}

void AddRsn(const Element& e, SecurityFacts* s) {
  if ((s->elements & kSecurityRsn) != 0) return;
  // The WPA element's suites, when it came first, give way to the RSN
  // element's.
  s->has_group_cipher = false;
  s->pairwise_count = s->akm_count = 0;
  s->more = 0;
  std::memset(s->group_cipher, 0, sizeof s->group_cipher);
  std::memset(s->pairwise, 0, sizeof s->pairwise);
  std::memset(s->akm, 0, sizeof s->akm);
  s->elements |= kSecurityRsn;
  ReadRsn(e.body, s);
}

void AddVendor(const Element& e, SecurityFacts* s) {
  const ByteSpan b = e.body;
  if (!b.holds(0, 4)) return;
  const uint8_t type = b.u8(3);
  if (HasOui(b.data(), kOuiMicrosoft)) {
    if (type == 1 && (s->elements & (kSecurityWpa | kSecurityRsn)) == 0) {
      s->elements |= kSecurityWpa;
      ReadSuiteLists(b.sub(4, b.size()), s);
    } else if (type == 1) {
      s->elements |= kSecurityWpa;
    } else if (type == 4 && !s->wps_seen) {
      s->wps_seen = true;
      ReadWps(b, s);
    }
  } else if (HasOui(b.data(), kOuiWfa) && type == 28) {
    s->owe_transition = true;
  }
}

void AddRsnxe(const Element& e, SecurityFacts* s) {
  if ((s->rsnxe & kRsnxePresent) != 0) return;
  const uint8_t caps = e.body.u8(0);
  s->rsnxe = static_cast<uint8_t>(kRsnxePresent | ((caps & 0x10) != 0 ? kRsnxeProtectedTwt : 0) |
                                  ((caps & 0x20) != 0 ? kRsnxeH2e : 0) | ((caps & 0x40) != 0 ? kRsnxeSaePk : 0));
}

struct ElementReader {
  uint8_t id;
  void (*read)(const Element&, SecurityFacts*);
};
constexpr ElementReader kReaders[] = {
    {kElementRsn, AddRsn},
    {kElementVendor, AddVendor},
    {kElementRsnxe, AddRsnxe},
};

// What an AKM says about the network (Table 9-151): by the IEEE selector's
// type, and for the WPA element's own selectors 1 (802.1X) and 2 (PSK).
enum AkmClass : uint8_t {
  kOther = 0,
  kPsk = 0x01,
  kSae = 0x02,
  kEnterprise = 0x04,
  kEnterprise192 = 0x08,
  kFilsAkm = 0x10,
  kOweAkm = 0x20,
};
// The kind of network each AKM type names (Table 9-151), by the IEEE
// selector's type; the WPA element's own types 1 (802.1X) and 2 (PSK).
constexpr uint8_t kIeeeAkmClasses[] = {
    kOther,  kEnterprise, kPsk,        kEnterprise,    kPsk,           kEnterprise, kPsk,     kOther,   kSae,
    kSae,    kOther,      kEnterprise, kEnterprise192, kEnterprise192, kFilsAkm,    kFilsAkm, kFilsAkm, kFilsAkm,
    kOweAkm, kPsk,        kPsk,        kOther,         kOther,         kEnterprise, kSae,     kSae,
};
static_assert(std::size(kIeeeAkmClasses) == security_names::kIeeeAkmCount, "a class per named AKM type");
constexpr uint8_t kWpaAkmClasses[] = {kOther, kEnterprise, kPsk};

uint8_t AkmClassOf(const uint8_t* suite) {
  const uint8_t type = suite[3];
  if (security_names::IsIeee(suite) && type < std::size(kIeeeAkmClasses)) return kIeeeAkmClasses[type];
  if (security_names::IsWpa(suite) && type < std::size(kWpaAkmClasses)) return kWpaAkmClasses[type];
  return kOther;
}

static_assert(static_cast<std::size_t>(SecurityLabel::kRsnOther) + 1 == security_names::kLabelCount,
              "a name per label");
static_assert(kSecurityLabels == security_names::kLabelCount, "a name per label");

// The label of an RSN element's AKMs. When several kinds are listed, the
// one a user joins with decides: a passphrase (PSK, SAE) before 802.1X, and
// 802.1X before FILS (a faster way into the same 802.1X network) and OWE.
// PSK with SAE is the WPA3 transition mode. 802.1X is WPA3-Enterprise when
// management frame protection is required (what WPA3-Enterprise adds to
// WPA2-Enterprise), and WPA3-Enterprise-192 with the Suite B 192-bit AKMs.
// An element without an AKM list means 802.1X (9.4.2.24.3).
SecurityLabel RsnLabel(const SecurityFacts& s) {
  uint8_t classes = s.akm_count == 0 && (s.more & kSuitesCut) == 0 ? kEnterprise : 0;
  for (std::size_t i = 0; i < s.akm_count && i < kAkmKept; ++i) classes |= AkmClassOf(s.akm[i]);
  if ((classes & kPsk) != 0 && (classes & kSae) != 0) return SecurityLabel::kWpa3Transition;
  if ((classes & kSae) != 0) return SecurityLabel::kWpa3Personal;
  if ((classes & kPsk) != 0) return SecurityLabel::kWpa2Personal;
  if ((classes & kEnterprise192) != 0) return SecurityLabel::kWpa3Enterprise192;
  if ((classes & kEnterprise) != 0)
    return s.pmf == Pmf::kRequired ? SecurityLabel::kWpa3Enterprise : SecurityLabel::kWpa2Enterprise;
  if ((classes & kFilsAkm) != 0) return SecurityLabel::kFils;
  if ((classes & kOweAkm) != 0) return SecurityLabel::kOwe;
  return SecurityLabel::kRsnOther;
}

}  // namespace

void AddSecurityElement(const Element& e, SecurityFacts* facts) {
  if (!e.whole) {
    // An RSN element the capture cut still says the network is RSN, though
    // not how: no suites, a cut list, and so no label but RSN-other.
    if (e.id == kElementRsn && (facts->elements & kSecurityRsn) == 0) {
      AddRsn(Element{}, facts);
      facts->more |= kSuitesCut;
    }
    return;
  }
  for (const ElementReader& r : kReaders) {
    if (r.id == e.id) {
      r.read(e, facts);
      return;
    }
  }
}

// Without an RSN or WPA element: WEP by the Privacy bit, else open, or the
// open half of an OWE transition pair when it names its OWE network. The
// WPA element alone is WPA; beside an RSN element of WPA2 (PSK or 802.1X)
// it is the mixed mode WPA/WPA2, and beside any other RSN element it adds
// nothing to the RSN element's label.
void FinishSecurity(bool privacy, SecurityFacts* facts) {
  SecurityFacts& s = *facts;
  if ((s.elements & kSecurityRsn) != 0) {
    s.label = RsnLabel(s);
    if ((s.elements & kSecurityWpa) != 0 &&
        (s.label == SecurityLabel::kWpa2Personal || s.label == SecurityLabel::kWpa2Enterprise))
      s.label = SecurityLabel::kWpaWpa2;
  } else if ((s.elements & kSecurityWpa) != 0) {
    s.label = SecurityLabel::kWpa;
  } else if (privacy) {
    s.label = SecurityLabel::kWep;
  } else {
    s.label = s.owe_transition ? SecurityLabel::kOweTransition : SecurityLabel::kOpen;
  }
}

const char* SecurityLabelName(uint8_t label) { return security_names::Label(label); }

const char* PmfName(uint8_t pmf) { return security_names::Pmf(pmf); }

const char* AkmName(const uint8_t* suite) { return security_names::Akm(suite); }

const char* CipherName(const uint8_t* suite) { return security_names::Cipher(suite); }

}  // namespace wlandec::capture
