// Builders of the three capture headers as hex text, for tables of cases
// that vary one field at a time. Multi-byte fields are written little-endian.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace wlandec::test {

// n bytes of v, least significant first, as hex.
inline std::string LeHex(uint64_t v, int n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned>((v >> (8 * i)) & 0xFF);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
    out += ' ';
  }
  return out;
}

struct PpiFields {
  uint16_t header_length = 32;
  uint64_t tsft = 0x1122334455667788ull;
  uint16_t flags = 0x0001;
  uint16_t rate = 2;
  uint16_t frequency = 2437;
  uint16_t channel_flags = 0x00A0;
  uint8_t signal = 0xC4;
  uint8_t noise = 0xA1;
};

// PPI packet header (version 0, no alignment, DLT 105) and one 802.11-Common
// field (type 2, length 20); hopset 0x0B and pattern 0x0C.
inline std::string PpiHex(const PpiFields& f) {
  return "00 00 " + LeHex(f.header_length, 2) + "69 00 00 00 " + "02 00 14 00 " + LeHex(f.tsft, 8) +
         LeHex(f.flags, 2) + LeHex(f.rate, 2) + LeHex(f.frequency, 2) + LeHex(f.channel_flags, 2) + "0B 0C " +
         LeHex(f.signal, 1) + LeHex(f.noise, 1);
}

struct RadiotapFields {
  uint16_t length = 26;
  uint32_t present = 0x0000482F;
  uint64_t mac_time = 0x0102030405060708ull;
  uint8_t flags = 0x00;
};

// Version 0, pad 0, then the 9 bytes behind the flags byte: rate, channel
// 2437 with CCK and 2 GHz, signal, noise, antenna, and a last byte that
// differs from any frame control field a test uses.
inline std::string RadiotapHex(const RadiotapFields& f) {
  return "00 00 " + LeHex(f.length, 2) + LeHex(f.present, 4) + LeHex(f.mac_time, 8) + LeHex(f.flags, 1) +
         "02 85 09 A0 00 C4 A1 01 C8";
}

struct MetadataFields {
  uint16_t length = 32;
  uint32_t phy_type = 7;
  uint32_t rssi = 0xFFFFFFC4;  // -60
  uint64_t timestamp = 0x0000000102030405ull;
};

// Version 2; mode, flags and channel hold values whose bytes differ, so that
// a read one byte off shows.
inline std::string MetadataHex(const MetadataFields& f) {
  return "02 " + LeHex(f.length, 2) + "11 22 33 44 " + "01 00 00 80 " + LeHex(f.phy_type, 4) + "06 00 00 00 " +
         LeHex(f.rssi, 4) + "6C " + LeHex(f.timestamp, 8);
}

// Names parameterised cases after their desc field.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& p) {
  return p.param.desc;
}

}  // namespace wlandec::test
