// Frame builders of the management tests: hex texts of a management header,
// a PPI capture header with chosen 802.11-Common flags, and the decode flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "wlandec/wlandec.h"

namespace wlandec::test {

inline constexpr int32_t kRaw = WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0);
inline int32_t PpiFlags(int32_t trailer_mode) { return WLANDEC_FLAGS(WLANDEC_KIND_PPI, trailer_mode); }

// Frame control of a management subtype (no flags).
inline std::string ManagementFc(int subtype) {
  static const char* const kDigits = "0123456789ABCDEF";
  return std::string{kDigits[subtype & 0xF], '0', ' ', '0', '0', ' '};
}

// Frame control, Duration 314, broadcast Destination, Source 001122334455,
// BSSID 0A0B0C0D0E0F, sequence number 1 and fragment number 0.
inline std::string ManagementHeader(int subtype) {
  return ManagementFc(subtype) + "3A01 FFFFFFFFFFFF 001122334455 0A0B0C0D0E0F 1000 ";
}

// A probe request whose body is the given elements.
inline std::string ProbeRequest(const std::string& elements) { return ManagementHeader(4) + elements; }

// The fixed 32-byte PPI header with one 802.11-Common field whose flags
// word is flags (bit 0: FCS present, bit 2: FCS invalid).
inline std::string PpiHeader(int flags) {
  static const char* const kDigits = "0123456789ABCDEF";
  const std::string flag_byte{kDigits[(flags >> 4) & 0xF], kDigits[flags & 0xF]};
  return "00 00 2000 69000000 0200 1400 0000000000000000 " + flag_byte +
         "00 0200 8509 A000 00 00 D8 A0 ";
}
inline constexpr int kFcsPresent = 1;
inline constexpr int kFcsInvalid = 4;

// The lines of the element list of a decoded text.
inline std::vector<std::string> Elements(const std::string& text) {
  return Section(text, "<InformationElements>", "</InformationElements>");
}

}  // namespace wlandec::test
