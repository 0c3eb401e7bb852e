#include "capture_headers.h"

#include <array>

namespace wlandec::capture {
namespace {

// Radiotap fields of the Radiotap namespace: alignment and size by field
// number (radiotap.org defined fields). A size of 0 marks a field whose
// layout is unknown here, which ends the walk.
struct FieldLayout {
  uint8_t align;
  uint8_t size;
};
constexpr std::array<FieldLayout, 29> kRadiotapFields = {{
    {8, 8},   // 0 TSFT
    {1, 1},   // 1 Flags
    {1, 1},   // 2 Rate
    {2, 4},   // 3 Channel: frequency, flags
    {1, 2},   // 4 FHSS: hop set, hop pattern
    {1, 1},   // 5 dBm antenna signal
    {1, 1},   // 6 dBm antenna noise
    {2, 2},   // 7 lock quality
    {2, 2},   // 8 TX attenuation
    {2, 2},   // 9 dB TX attenuation
    {1, 1},   // 10 dBm TX power
    {1, 1},   // 11 antenna
    {1, 1},   // 12 dB antenna signal
    {1, 1},   // 13 dB antenna noise
    {2, 2},   // 14 RX flags
    {2, 2},   // 15 TX flags
    {1, 1},   // 16 RTS retries
    {1, 1},   // 17 data retries
    {4, 8},   // 18 XChannel: flags, frequency, channel, max power
    {1, 3},   // 19 MCS
    {4, 8},   // 20 A-MPDU status
    {2, 12},  // 21 VHT
    {8, 12},  // 22 timestamp
    {2, 12},  // 23 HE
    {2, 12},  // 24 HE-MU
    {2, 6},   // 25 HE-MU-other-user
    {1, 1},   // 26 0-length PSDU
    {2, 4},   // 27 L-SIG
    {0, 0},   // 28 TLVs: run to the end of the header
}};

constexpr uint32_t kRadiotapNamespaceNext = 1u << 29;
constexpr uint32_t kVendorNamespaceNext = 1u << 30;
constexpr uint32_t kExtended = 1u << 31;
// Bits 0 to 28 name fields; 29 to 31 switch namespaces or extend the chain.
constexpr uint32_t kFieldBits = (1u << 29) - 1;

// Radiotap Flags field bits.
constexpr uint8_t kFlagDataPad = 0x20;
constexpr uint8_t kFlagFcsAtEnd = 0x10;
constexpr uint8_t kFlagBadFcs = 0x40;

// Every Radiotap alignment is a power of two: a mask, not a division.
std::size_t AlignUp(std::size_t at, std::size_t align) { return (at + align - 1) & ~(align - 1); }

// Why a header's own length cannot be used, or "" when it can.
std::string LengthProblem(const char* header, uint32_t length, uint32_t minimum, std::size_t captured) {
  if (length < minimum)
    return std::string(header) + " header length " + std::to_string(length) + " is below its " +
           std::to_string(minimum) + "-byte minimum";
  if (length > captured)
    return std::string(header) + " header length " + std::to_string(length) + " runs past the " +
           std::to_string(captured) + " captured bytes";
  return "";
}

void TakeRadiotapField(unsigned bit, ByteSpan f, std::size_t at, RadioInfo* info) {
  switch (bit) {
    case 0:
      info->has_tsft = true;
      info->tsft = f.le64(at);
      break;
    case 1:
      info->fcs_known = true;
      info->fcs_at_end = (f.u8(at) & kFlagFcsAtEnd) != 0;
      info->fcs_flagged_bad = (f.u8(at) & kFlagBadFcs) != 0;
      info->data_pad = (f.u8(at) & kFlagDataPad) != 0;
      break;
    case 2:
      info->has_rate = true;
      info->rate = f.u8(at);
      break;
    case 3:
      info->has_channel = true;
      info->frequency = f.le16(at);
      info->channel_flags = f.le16(at + 2);
      break;
    case 4:
      info->has_fhss = true;
      info->hop_set = f.u8(at);
      info->hop_pattern = f.u8(at + 1);
      break;
    case 5:
      info->has_signal = true;
      info->signal_dbm = static_cast<int8_t>(f.u8(at));
      break;
    case 6:
      info->has_noise = true;
      info->noise_dbm = static_cast<int8_t>(f.u8(at));
      break;
    case 18:
      // XChannel stands in for Channel when a driver gives only this one.
      if (!info->has_channel) {
        info->has_channel = true;
        info->channel_flags = static_cast<uint16_t>(f.le32(at) & 0xFFFF);
        info->frequency = f.le16(at + 4);
      }
      break;
    default: break;
  }
}

// Version 0, a length field that covers at least the 8 bytes every such
// header starts with and stays inside the packet; records the length or the
// damage.
bool ReadHeaderStart(const char* name, ByteSpan packet, RadioInfo* info) {
  if (packet.size() < 8) {
    info->damage = std::string(name) + " header cut short (" + std::to_string(packet.size()) + " bytes)";
    return false;
  }
  const uint32_t length = packet.le16(2);
  info->header_length = length;
  if (packet.u8(0) != 0) {
    info->damage = std::string(name) + " header version " + std::to_string(packet.u8(0)) + " is unknown";
    return false;
  }
  // The text only for a header that has a problem: building an empty
  // string costs every frame.
  if (length >= 8 && length <= packet.size()) return true;
  info->damage = LengthProblem(name, length, 8, packet.size());
  return info->damage.empty();
}

}  // namespace

RadioInfo ReadRadiotap(ByteSpan packet) {
  RadioInfo info;
  if (!ReadHeaderStart("Radiotap", packet, &info)) return info;
  const uint32_t length = info.header_length;
  const ByteSpan header(packet.data(), length);

  // The chain of present words comes first; each word with bit 31 set is
  // followed by another.
  std::size_t words_end = 4;
  for (;;) {
    if (!header.holds(words_end, 4)) {
      info.damage = "Radiotap present words run past the header length " + std::to_string(length);
      return info;
    }
    const uint32_t word = header.le32(words_end);
    words_end += 4;
    if ((word & kExtended) == 0) break;
  }
  const uint32_t first = header.le32(4);
  info.radiotap_fixed_form = length == 26 && words_end == 8 && (first & 0x3) == 0x3;

  // Fields, in present-word order. Alignment counts from the header start.
  std::size_t at = words_end;
  bool radiotap_namespace = true;
  unsigned word_in_namespace = 0;
  uint32_t taken = 0;
  for (std::size_t w = 4; w < words_end; w += 4) {
    const uint32_t word = header.le32(w);
    if (radiotap_namespace) {
      // Only the bits that are set, lowest first: which ones are set varies
      // from frame to frame, and a branch per bit would mostly mispredict.
      for (uint32_t bits = word & kFieldBits; bits != 0; bits &= bits - 1) {
        const auto bit = static_cast<unsigned>(__builtin_ctz(bits));
        const FieldLayout layout = word_in_namespace == 0 ? kRadiotapFields[bit] : FieldLayout{0, 0};
        if (layout.size == 0) return info;  // unknown field: its size is unknown, the walk ends
        at = AlignUp(at, layout.align);
        if (!header.holds(at, layout.size)) return info;
        // The first namespace speaks for the whole frame; later Radiotap
        // namespaces repeat fields per antenna and only fill gaps.
        if ((taken & (1u << bit)) == 0) TakeRadiotapField(bit, header, at, &info);
        taken |= 1u << bit;
        at += layout.size;
      }
    }
    // Namespace switches take effect with the next word. A vendor namespace
    // opens with OUI, sub-namespace and skip length (aligned to 2) and its
    // data, which is skipped whole.
    if (word & kVendorNamespaceNext) {
      at = AlignUp(at, 2);
      if (!header.holds(at, 6)) return info;
      const std::size_t skip = header.le16(at + 4);
      at += 6 + skip;
      radiotap_namespace = false;
      word_in_namespace = 0;
    } else if (word & kRadiotapNamespaceNext) {
      radiotap_namespace = true;
      word_in_namespace = 0;
    } else {
      ++word_in_namespace;
    }
  }
  return info;
}

RadioInfo ReadPpi(ByteSpan packet) {
  RadioInfo info;
  if (!ReadHeaderStart("PPI", packet, &info)) return info;
  const uint32_t length = info.header_length;
  const ByteSpan header(packet.data(), length);
  const bool aligned = (packet.u8(1) & 1) != 0;
  info.inner_linktype = static_cast<int>(packet.le32(4));
  constexpr uint16_t kCommon80211 = 2;
  std::size_t at = 8;
  while (header.holds(at, 4)) {
    const uint16_t type = header.le16(at);
    const std::size_t field_length = header.le16(at + 2);
    const std::size_t data = at + 4;
    if (!header.holds(data, field_length)) break;
    if (type == kCommon80211 && field_length >= 20 && !info.has_tsft) {
      const uint16_t flags = header.le16(data + 8);
      info.has_tsft = true;
      info.tsft = header.le64(data);
      info.fcs_known = true;
      info.fcs_at_end = (flags & 0x1) != 0;
      info.tsft_in_ms = (flags & 0x2) != 0;
      info.fcs_flagged_bad = (flags & 0x4) != 0;
      info.phy_error = (flags & 0x8) != 0;
      info.rate = header.le16(data + 10);
      info.has_rate = info.rate != 0;
      info.frequency = header.le16(data + 12);
      info.channel_flags = header.le16(data + 14);
      info.has_channel = info.frequency != 0;
      info.hop_set = header.u8(data + 16);
      info.hop_pattern = header.u8(data + 17);
      info.has_fhss = info.hop_set != 0 || info.hop_pattern != 0;
      // PPI marks an unknown antenna figure with -128 or 0.
      const auto signal = static_cast<int8_t>(header.u8(data + 18));
      const auto noise = static_cast<int8_t>(header.u8(data + 19));
      info.has_signal = signal != 0 && signal != -128;
      info.signal_dbm = info.has_signal ? signal : 0;
      info.has_noise = noise != 0 && noise != -128;
      info.noise_dbm = info.has_noise ? noise : 0;
    }
    at = data + field_length;
    if (aligned) at = AlignUp(at, 4);
  }
  return info;
}

RadioInfo ReadAvs(ByteSpan packet) {
  RadioInfo info;
  constexpr uint32_t kMagic = 0x80211000u;
  if (packet.size() < 8) {
    info.damage = "AVS header cut short (" + std::to_string(packet.size()) + " bytes)";
    return info;
  }
  if ((packet.be32(0) & 0xFFFFFFF0u) != kMagic) {
    info.damage = "AVS header magic is missing";
    return info;
  }
  const uint32_t length = packet.be32(4);
  info.header_length = length;
  info.damage = LengthProblem("AVS", length, 64, packet.size());
  if (!info.damage.empty()) return info;
  info.has_tsft = true;
  info.tsft = packet.be64(8);

  // PHY types of the AVS header, as channel flags.
  switch (packet.be32(24)) {
    case 1: info.channel_flags = 0x0880; break;  // FHSS: GFSK, 2 GHz
    case 2:
    case 4:
    case 5: info.channel_flags = 0x00A0; break;  // DSSS, HR/DSSS, PBCC: CCK, 2 GHz
    case 6:
    case 7: info.channel_flags = 0x00C0; break;  // ERP-OFDM: OFDM, 2 GHz
    case 8: info.channel_flags = 0x0140; break;  // OFDM, 5 GHz
    case 9: info.channel_flags = 0x04C0; break;  // DSSS-OFDM: dynamic CCK-OFDM, 2 GHz
    default: break;
  }
  const uint32_t channel = packet.be32(28);
  info.frequency = ChannelFrequency(channel);
  info.has_channel = info.frequency != 0;
  if (info.has_channel && info.channel_flags == 0) info.channel_flags = info.frequency < 3000 ? 0x0080 : 0x0100;

  const uint32_t rate_100k = packet.be32(32);  // units of 100 kbit/s
  if (rate_100k != 0 && rate_100k / 5 <= 0xFFFF) {
    info.has_rate = true;
    info.rate = static_cast<uint16_t>((rate_100k + 2) / 5);
  }
  constexpr uint32_t kSsiDbm = 2;
  if (packet.be32(44) == kSsiDbm) {
    auto clamp = [](uint32_t raw) {
      const auto v = static_cast<int32_t>(raw);
      return static_cast<int8_t>(v < -128 ? -128 : (v > 127 ? 127 : v));
    };
    info.has_signal = true;
    info.signal_dbm = clamp(packet.be32(48));
    info.has_noise = true;
    info.noise_dbm = clamp(packet.be32(52));
  }
  return info;
}

uint16_t ChannelFrequency(uint32_t channel) {
  if (channel >= 1 && channel <= 13) return static_cast<uint16_t>(2407 + 5 * channel);
  if (channel == 14) return 2484;
  if (channel >= 32 && channel <= 177) return static_cast<uint16_t>(5000 + 5 * channel);
  return 0;
}

int32_t FrequencyChannel(uint32_t mhz) {
  if (mhz == 2484) return 14;
  if (mhz >= 2412 && mhz <= 2472 && (mhz - 2407) % 5 == 0) return static_cast<int32_t>((mhz - 2407) / 5);
  if (mhz >= 5000 && mhz < 5950 && mhz % 5 == 0) return static_cast<int32_t>((mhz - 5000) / 5);
  if (mhz == 5935) return 2;
  if (mhz >= 5955 && mhz <= 7115 && (mhz - 5950) % 5 == 0) return static_cast<int32_t>((mhz - 5950) / 5);
  if (mhz >= 58320 && mhz <= 70200 && (mhz - 56160) % 2160 == 0) return static_cast<int32_t>((mhz - 56160) / 2160);
  return 0;
}

}  // namespace wlandec::capture
