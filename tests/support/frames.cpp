/*
 * Renders capture headers as hex text from field structs, and decodes frames from a heap block
 * sized to the data. Texts from the builders can be joined with frame hex and passed to
 * DecodeExact, where Hex turns them into bytes.
 */
#include "frames.h"

#include <algorithm>
#include <memory>

namespace wlandec::test {

// Each byte ends in a blank, so results concatenate directly: LeHex(0x1234, 2) gives "34 12 ".
// Keep n at 8 or below, since a shift by 64 is undefined.
std::string LeHex(uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
    out += HexOf(&b, 1, Digits::kUpper) + ' ';
  }
  return out;
}

// Writes 32 bytes (8 + 4 + 20) whatever header_length claims, so a test can make the two disagree.
std::string PpiHex(const PpiFields& f) {
  return "00 00 " + LeHex(f.header_length, 2) + "69 00 00 00 " + "02 00 14 00 " + LeHex(f.tsft, 8) + LeHex(f.flags, 2) +
         LeHex(f.rate, 2) + LeHex(f.frequency, 2) + LeHex(f.channel_flags, 2) + "0B 0C " + LeHex(f.signal, 1) +
         LeHex(f.noise, 1);
}

std::string PpiHeader(int flags) {
  PpiFields f;
  f.flags = static_cast<uint16_t>(flags);
  return PpiHex(f);
}

std::string RadiotapHex(const RadiotapFields& f) {
  return "00 00 " + LeHex(f.length, 2) + LeHex(f.present, 4) + LeHex(f.mac_time, 8) + LeHex(f.flags, 1) +
         "02 85 09 A0 00 C4 A1 01 C8";
}

std::string MetadataHex(const MetadataFields& f) {
  return "02 " + LeHex(f.length, 2) + "11 22 33 44 " + "01 00 00 80 " + LeHex(f.phy_type, 4) + "06 00 00 00 " +
         LeHex(f.rssi, 4) + "6C " + LeHex(f.timestamp, 8);
}

// Subtype 4 gives "40 00 "; the zero type bits mean management.
std::string ManagementFc(int subtype) { return LeHex(static_cast<uint64_t>((subtype & 0xF) << 4), 2); }

std::string ManagementHeader(int subtype) {
  return ManagementFc(subtype) + "3A01 FFFFFFFFFFFF 001122334455 0A0B0C0D0E0F 1000 ";
}

Decoded DecodeExact(int32_t flags, const std::vector<uint8_t>& bytes) {
  Decoded d;
  const auto n = static_cast<int32_t>(bytes.size());
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  std::vector<char> text(WLANDEC_TEXT_CAPACITY, '\0');
  // Return values go unchecked here, unlike in Decode, so rejected input can be tested too.
  GetMessageInfoAndXML(flags, n, block.get(), &d.text_length, text.data(), &d.mi);
  d.text.assign(text.data());
  GetAirpInfo(flags, n, block.get(), &d.ai);
  std::vector<char> again(WLANDEC_TEXT_CAPACITY, '\0');
  int32_t again_length = 0;
  d.result = WLAN_Decode(flags, n, block.get(), &again_length, again.data());
  return d;
}

}  // namespace wlandec::test
