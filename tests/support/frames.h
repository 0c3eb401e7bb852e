// Frame builders the suites share, as hex texts: the three capture headers
// with one field varied at a time, a management header and a probe request
// around given elements; and a decode from an exact-size heap copy of the
// bytes, so that a read past the captured data is caught by the sanitizers.
// Multi-byte fields are written little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "wlandec/wlandec.h"

namespace wlandec::test {

inline int32_t Flags(int32_t kind, int32_t trailer_mode) { return WLANDEC_FLAGS(kind, trailer_mode); }
inline constexpr int32_t kRaw = WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0);
inline int32_t PpiFlags(int32_t trailer_mode) { return Flags(WLANDEC_KIND_PPI, trailer_mode); }

// n bytes of v, least significant first, as hex.
std::string LeHex(uint64_t v, int n);

struct PpiFields {
  uint16_t header_length = 32;
  uint64_t tsft = 0x1122334455667788ull;
  uint16_t flags = 0x0001;  // 802.11-Common flags: kFcsPresent, kFcsInvalid
  uint16_t rate = 2;
  uint16_t frequency = 2437;
  uint16_t channel_flags = 0x00A0;
  uint8_t signal = 0xC4;
  uint8_t noise = 0xA1;
};
inline constexpr int kFcsPresent = 1;
inline constexpr int kFcsInvalid = 4;

// PPI packet header (version 0, no alignment, DLT 105) and one 802.11-Common
// field (type 2, length 20); hopset 0x0B and pattern 0x0C.
std::string PpiHex(const PpiFields& f);
// The same with the given 802.11-Common flags and every other field as above.
std::string PpiHeader(int flags);

struct RadiotapFields {
  uint16_t length = 26;
  uint32_t present = 0x0000482F;
  uint64_t mac_time = 0x0102030405060708ull;
  uint8_t flags = 0x00;
};

// Version 0, pad 0, then the 9 bytes behind the flags byte: rate, channel
// 2437 with CCK and 2 GHz, signal, noise, antenna, and a last byte that
// differs from any frame control field a test uses.
std::string RadiotapHex(const RadiotapFields& f);

struct MetadataFields {
  uint16_t length = 32;
  uint32_t phy_type = 7;
  uint32_t rssi = 0xFFFFFFC4;  // -60
  uint64_t timestamp = 0x0000000102030405ull;
};

// Version 2; mode, flags and channel hold values whose bytes differ, so that
// a read one byte off shows.
std::string MetadataHex(const MetadataFields& f);

// Zero-filled metadata (32 bytes) and Radiotap (26 bytes) headers.
inline std::string MetadataHeader() { return std::string(64, '0'); }
inline std::string RadiotapHeader() { return std::string(52, '0'); }

// Frame control of a management subtype (no flags).
std::string ManagementFc(int subtype);

// Frame control, Duration 314, broadcast Destination, Source 001122334455,
// BSSID 0A0B0C0D0E0F, sequence number 1 and fragment number 0.
std::string ManagementHeader(int subtype);

// A probe request whose body is the given elements.
inline std::string ProbeRequest(const std::string& elements) { return ManagementHeader(4) + elements; }

// Decode (test_support.h) from a heap block of exactly the captured size.
Decoded DecodeExact(int32_t flags, const std::vector<uint8_t>& bytes);
inline Decoded DecodeExact(int32_t flags, const std::string& hex) { return DecodeExact(flags, Hex(hex)); }

}  // namespace wlandec::test
