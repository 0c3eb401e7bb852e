// The names of a network's security as the columns, the statistics and the
// report write them: the security labels by their code (the row's
// security_label), PMF by its code (pmf_mode), and the short names of the
// AKM suites (IEEE 802.11-2020 Table 9-151) and cipher suites (Table 9-149)
// under the IEEE OUI 00:0F:AC and the WPA element's 00:50:F2. Header only:
// the tool's CSV writers and the capture library read the same tables.
#ifndef WLANDEC_CAPTURE_SECURITY_NAMES_H
#define WLANDEC_CAPTURE_SECURITY_NAMES_H

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace wlandec::capture::security_names {

// By the row's security_label; none for 0 (the frame says nothing).
inline constexpr const char* kLabels[] = {
    nullptr,
    "open",
    "WEP",
    "WPA",
    "WPA/WPA2",
    "WPA2-Personal",
    "WPA2-Enterprise",
    "WPA3-Personal",
    "WPA3-Transition",
    "WPA3-Enterprise",
    "WPA3-Enterprise-192",
    "OWE",
    "OWE-Transition",
    "FILS",
    "RSN-other",
};
inline constexpr std::size_t kLabelCount = std::size(kLabels);

// By the row's pmf_mode; none for 0 (no RSN capabilities field).
inline constexpr const char* kPmf[] = {nullptr, "none", "capable", "required"};

inline const char* Label(uint8_t code) { return code < kLabelCount && kLabels[code] != nullptr ? kLabels[code] : ""; }
inline const char* Pmf(uint8_t code) { return code < std::size(kPmf) && kPmf[code] != nullptr ? kPmf[code] : ""; }

// AKM suite types under 00:0F:AC; nullptr: reserved or not named here.
inline constexpr const char* kIeeeAkms[] = {
    nullptr,
    "802.1X",
    "PSK",
    "FT-802.1X",
    "FT-PSK",
    "802.1X-SHA256",
    "PSK-SHA256",
    "TDLS",
    "SAE",
    "FT-SAE",
    "APPeerKey",
    "802.1X-SuiteB",
    "802.1X-SuiteB-192",
    "FT-802.1X-SHA384",
    "FILS-SHA256",
    "FILS-SHA384",
    "FT-FILS-SHA256",
    "FT-FILS-SHA384",
    "OWE",
    "FT-PSK-SHA384",
    "PSK-SHA384",
    "PASN",
    nullptr,
    "802.1X-SHA384",
    "SAE-EXT-KEY",
    "FT-SAE-EXT-KEY",
};
inline constexpr std::size_t kIeeeAkmCount = std::size(kIeeeAkms);
// The WPA element's AKM types under 00:50:F2.
inline constexpr const char* kWpaAkms[] = {nullptr, "802.1X", "PSK"};

// Cipher suite types, the same under both OUIs.
inline constexpr const char* kCiphers[] = {
    "group",    "WEP-40",   "TKIP",     nullptr,    "CCMP-128",     "WEP-104",      "BIP-CMAC-128",
    "no-group", "GCMP-128", "GCMP-256", "CCMP-256", "BIP-GMAC-128", "BIP-GMAC-256", "BIP-CMAC-256",
};

inline bool IsIeee(const uint8_t* s) { return s[0] == 0x00 && s[1] == 0x0F && s[2] == 0xAC; }
inline bool IsWpa(const uint8_t* s) { return s[0] == 0x00 && s[1] == 0x50 && s[2] == 0xF2; }

// A suite's name (OUI and type, 4 bytes); nullptr when not named here.
inline const char* Akm(const uint8_t* suite) {
  if (IsIeee(suite)) return suite[3] < kIeeeAkmCount ? kIeeeAkms[suite[3]] : nullptr;
  if (IsWpa(suite)) return suite[3] < std::size(kWpaAkms) ? kWpaAkms[suite[3]] : nullptr;
  return nullptr;
}
inline const char* Cipher(const uint8_t* suite) {
  if (!IsIeee(suite) && !IsWpa(suite)) return nullptr;
  return suite[3] < std::size(kCiphers) ? kCiphers[suite[3]] : nullptr;
}

template <class Out>
void AppendDecimal(Out* out, uint8_t v) {
  if (v >= 100) out->push_back(static_cast<char>('0' + v / 100));
  if (v >= 10) out->push_back(static_cast<char>('0' + v / 10 % 10));
  out->push_back(static_cast<char>('0' + v % 10));
}

// A suite as text: its name, else OUI:type ("00-40-96:1"). Out is a
// std::string or anything with append(const char*) and push_back.
template <class Out>
void AppendSuiteName(Out* out, const uint8_t* suite, const char* (*name)(const uint8_t*)) {
  const char* known = name(suite);
  if (known != nullptr) {
    out->append(known);
    return;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out->push_back('-');
    out->push_back(kDigits[suite[i] >> 4]);
    out->push_back(kDigits[suite[i] & 0xF]);
  }
  out->push_back(':');
  AppendDecimal(out, suite[3]);
}

// count suites of 4 bytes from suites (at most kept), joined by '+': their
// types (as tshark's wlan.rsn.akms.type and wlan.rsn.pcs.type), or with
// name, their names.
template <class Out>
void AppendSuites(Out* out, const uint8_t* suites, std::size_t count, std::size_t kept,
                  const char* (*name)(const uint8_t*)) {
  for (std::size_t i = 0; i < count && i < kept; ++i) {
    if (i > 0) out->push_back('+');
    if (name != nullptr)
      AppendSuiteName(out, suites + 4 * i, name);
    else
      AppendDecimal(out, suites[4 * i + 3]);
  }
}

}  // namespace wlandec::capture::security_names

#endif
