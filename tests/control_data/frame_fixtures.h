// Fixtures of the control and data frame tests: capture headers as hex, and a
// decode from an exact-size heap copy of the bytes, so that a read past the
// captured data is caught by the sanitizers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "wlandec/wlandec.h"

namespace wlandec::test {

// 32-byte PPI header with one 802.11-Common field whose flags (offset 20)
// say whether an FCS is captured and whether it is bad.
inline std::string PpiHeader(bool fcs_present, bool fcs_invalid) {
  const int flags = (fcs_present ? 1 : 0) | (fcs_invalid ? 4 : 0);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string flag_hex = {kDigits[flags >> 4], kDigits[flags & 15], '0', '0'};
  return "00 00 2000 69000000"        // version, flags, length 32, DLT 105
         " 0200 1400"                 // 802.11-Common, 20 bytes
         " 0000000000000000 " +       // TSFT
         flag_hex +                   // flags
         " 0400 6C09 A000 0000 D8A1"; // rate 2 Mbit/s, 2412 MHz, CCK 2 GHz, FHSS, -40/-95 dBm
}
inline constexpr int32_t kPpiSize = 32;

// Zero-filled metadata (32 bytes) and Radiotap (26 bytes) headers.
inline std::string MetadataHeader() { return std::string(64, '0'); }
inline std::string RadiotapHeader() { return std::string(52, '0'); }

inline int32_t Flags(int32_t kind, int32_t trailer_mode) { return WLANDEC_FLAGS(kind, trailer_mode); }

// Decode (test_support.h) from a heap block of exactly the captured size.
inline Decoded DecodeExact(int32_t flags, const std::vector<uint8_t>& bytes) {
  Decoded d;
  const auto n = static_cast<int32_t>(bytes.size());
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  std::vector<char> text(WLANDEC_TEXT_CAPACITY, '\0');
  GetMessageInfoAndXML(flags, n, block.get(), &d.text_length, text.data(), &d.mi);
  d.text.assign(text.data());
  GetAirpInfo(flags, n, block.get(), &d.ai);
  std::vector<char> again(WLANDEC_TEXT_CAPACITY, '\0');
  int32_t again_length = 0;
  d.result = WLAN_Decode(flags, n, block.get(), &again_length, again.data());
  return d;
}
inline Decoded DecodeExact(int32_t flags, const std::string& hex) { return DecodeExact(flags, Hex(hex)); }

// A field of a packed record by value: EXPECT_EQ binds its arguments to
// references, which a misaligned packed field must not be bound to.
template <class T>
T Value(T v) {
  return v;
}

// The 6 bytes of a record slot as 12 upper-case hex characters.
inline std::string SlotHex(const void* record, std::size_t offset) {
  static const char kDigits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(record) + offset;
  std::string out;
  for (int i = 0; i < 6; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

// True when some line of the text equals line.
inline bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

}  // namespace wlandec::test
