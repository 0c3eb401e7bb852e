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
constexpr unsigned kSignalBit = 5;
constexpr unsigned kTlvBit = 28;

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

// Radiotap MCS field (19): known, flags, index. Known bits and the flags'
// bandwidth codes (20, 40, 20 lower, 20 upper).
constexpr uint8_t kMcsKnownBandwidth = 0x01;
constexpr uint8_t kMcsKnownIndex = 0x02;
constexpr uint8_t kMcsKnownGi = 0x04;
constexpr uint8_t kMcsFlagShortGi = 0x04;
constexpr uint16_t kHtBandwidth[4] = {20, 40, 20, 20};

// Spatial streams of an HT MCS index (IEEE 802.11-2020 19.5): 8 per stream
// count up to 31, 32 is the 40 MHz duplicate, 33 to 76 the unequal
// modulations of 2, 3 and 4 streams; 0 past them.
uint8_t HtStreams(uint8_t mcs) {
  if (mcs < 32) return static_cast<uint8_t>(mcs / 8 + 1);
  if (mcs == 32) return 1;
  if (mcs <= 38) return 2;
  if (mcs <= 52) return 3;
  if (mcs <= 76) return 4;
  return 0;
}

void TakeMcs(ByteSpan f, std::size_t at, PhyInfo* phy) {
  const uint8_t known = f.u8(at);
  const uint8_t flags = f.u8(at + 1);
  phy->fields = PhyFields::kHt;
  if (known & kMcsKnownIndex) {
    phy->has_mcs = true;
    phy->mcs = f.u8(at + 2);
    phy->nss = HtStreams(phy->mcs);
  }
  if (known & kMcsKnownBandwidth) phy->bandwidth = kHtBandwidth[flags & 0x3];
  if (known & kMcsKnownGi) phy->gi_ns = (flags & kMcsFlagShortGi) ? 400 : 800;
}

// Radiotap VHT field (21): known, flags, bandwidth code, four users' MCS
// and NSS, coding, group and partial AID. The bandwidth codes name the
// width the PPDU occupies (20 MHz in the lower half of 40, ...); codes past
// 25 are unknown.
constexpr uint16_t kVhtKnownGi = 0x0004;
constexpr uint16_t kVhtKnownBandwidth = 0x0040;
constexpr uint8_t kVhtFlagShortGi = 0x04;
constexpr uint16_t kVhtBandwidth[26] = {20, 40, 20, 20, 80, 40, 40, 20, 20, 20, 20, 160, 80,
                                        80, 40, 40, 40, 40, 20, 20, 20, 20, 20, 20, 20,  20};

void TakeVht(ByteSpan f, std::size_t at, PhyInfo* phy) {
  const uint16_t known = f.le16(at);
  const uint8_t flags = f.u8(at + 2);
  const uint8_t bandwidth = f.u8(at + 3);
  phy->fields = PhyFields::kVht;
  if ((known & kVhtKnownBandwidth) && bandwidth < 26) phy->bandwidth = kVhtBandwidth[bandwidth];
  if (known & kVhtKnownGi) phy->gi_ns = (flags & kVhtFlagShortGi) ? 400 : 800;
  // The first user with streams speaks for the frame.
  for (std::size_t user = 0; user < 4; ++user) {
    const uint8_t mcs_nss = f.u8(at + 4 + user);
    if ((mcs_nss & 0x0F) == 0) continue;
    phy->has_mcs = true;
    phy->mcs = static_cast<uint8_t>(mcs_nss >> 4);
    phy->nss = mcs_nss & 0x0F;
    break;
  }
}

// Radiotap HE field (23): six 16-bit data words. Data 1: known bits; data 2:
// more known bits; data 3 bits 8-11 the MCS, bit 15 STBC; data 5 bits 0-3 the
// bandwidth or RU, bits 4-5 the GI; data 6 bits 0-3 NSTS.
constexpr uint16_t kHeKnownMcs = 0x0020;
constexpr uint16_t kHeKnownBandwidth = 0x4000;
constexpr uint16_t kHeKnownGi = 0x0002;
constexpr uint16_t kHeStbc = 0x8000;
// Data 5 bandwidth/RU codes: whole channels, then RU sizes in tones.
struct HeWidth {
  uint16_t bandwidth;
  uint16_t ru_tones;
};
constexpr HeWidth kHeWidths[11] = {{20, 0},  {40, 0},  {80, 0},  {160, 0}, {0, 26},  {0, 52},
                                   {0, 106}, {0, 242}, {0, 484}, {0, 996}, {0, 1992}};
constexpr uint16_t kHeGi[4] = {800, 1600, 3200, 0};

void TakeHe(ByteSpan f, std::size_t at, PhyInfo* phy) {
  const uint16_t d1 = f.le16(at);
  const uint16_t d2 = f.le16(at + 2);
  const uint16_t d3 = f.le16(at + 4);
  const uint16_t d5 = f.le16(at + 8);
  const uint16_t d6 = f.le16(at + 10);
  phy->fields = PhyFields::kHe;
  if (d1 & kHeKnownMcs) {
    phy->has_mcs = true;
    phy->mcs = static_cast<uint8_t>((d3 >> 8) & 0x0F);
  }
  if ((d1 & kHeKnownBandwidth) && (d5 & 0x0F) < 11) {
    phy->bandwidth = kHeWidths[d5 & 0x0F].bandwidth;
    phy->ru_tones = kHeWidths[d5 & 0x0F].ru_tones;
  }
  if (d2 & kHeKnownGi) phy->gi_ns = kHeGi[(d5 >> 4) & 0x3];
  const auto nsts = static_cast<uint8_t>(d6 & 0x0F);
  phy->nss = (d3 & kHeStbc) ? static_cast<uint8_t>(nsts / 2) : nsts;
}

// Radiotap HE-MU field (24): flags 2 bits 0-1 the bandwidth of HE-SIG-A,
// known by bit 2; it fills the PPDU width when the HE field names an RU.
constexpr uint16_t kHeMuKnownBandwidth = 0x0004;
constexpr uint16_t kHeMuBandwidth[4] = {20, 40, 80, 160};

void TakeHeMu(ByteSpan f, std::size_t at, PhyInfo* phy) {
  const uint16_t flags2 = f.le16(at + 2);
  if ((flags2 & kHeMuKnownBandwidth) && phy->bandwidth == 0) phy->bandwidth = kHeMuBandwidth[flags2 & 0x3];
}

// Radiotap TLVs (after the fields when present bit 28 is set): type,
// length, data padded to 4. U-SIG (33): common word, bandwidth in bits
// 12-14 known by bit 1. EHT (34): known word, nine data words, user words;
// GI in data 0 bits 7-8 known by known bit 1; a user's MCS in bits 24-27
// (known by bit 1), NSS in bits 28-31 (known by bit 4).
constexpr uint16_t kTlvUsig = 33;
constexpr uint16_t kTlvEht = 34;
constexpr uint32_t kUsigKnownBandwidth = 0x00000002;
constexpr uint16_t kEhtBandwidth[8] = {20, 40, 80, 160, 320, 320, 0, 0};
constexpr uint32_t kEhtKnownGi = 0x00000002;
constexpr uint32_t kEhtUserKnownMcs = 0x00000002;
constexpr uint32_t kEhtUserKnownNss = 0x00000010;
constexpr std::size_t kEhtFixed = 40;  // known and nine data words

void TakeTlvs(ByteSpan header, std::size_t at, PhyInfo* phy) {
  // Each TLV is at least its 4-byte head, so the walk ends.
  while (header.holds(at, 4)) {
    const uint16_t type = header.le16(at);
    const std::size_t length = header.le16(at + 2);
    const std::size_t data = at + 4;
    if (!header.holds(data, length)) return;
    if (type == kTlvUsig && length >= 4) {
      const uint32_t common = header.le32(data);
      if (common & kUsigKnownBandwidth) phy->bandwidth = kEhtBandwidth[(common >> 12) & 0x7];
      phy->fields = PhyFields::kEht;
    } else if (type == kTlvEht && length >= kEhtFixed) {
      phy->fields = PhyFields::kEht;
      const uint32_t known = header.le32(data);
      if (known & kEhtKnownGi) phy->gi_ns = kHeGi[(header.le32(data + 4) >> 7) & 0x3];
      if (length >= kEhtFixed + 4) {
        const uint32_t user = header.le32(data + kEhtFixed);
        if (user & kEhtUserKnownMcs) {
          phy->has_mcs = true;
          phy->mcs = static_cast<uint8_t>((user >> 24) & 0x0F);
        }
        if (user & kEhtUserKnownNss) phy->nss = static_cast<uint8_t>(user >> 28);
      }
    }
    at = AlignUp(data + length, 4);
  }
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
    case 19: TakeMcs(f, at, &info->phy); break;
    case 21: TakeVht(f, at, &info->phy); break;
    case 23: TakeHe(f, at, &info->phy); break;
    case 24: TakeHeMu(f, at, &info->phy); break;
    default: break;
  }
}

// The damage of a header ReadHeaderStart does not take: out of line, so
// that the check of every frame stays a few instructions.
[[gnu::cold]] [[gnu::noinline]] bool HeaderStartProblem(const char* name, ByteSpan packet, RadioInfo* info) {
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
  info->damage = LengthProblem(name, length, 8, packet.size());
  return info->damage.empty();
}

// Version 0, a length field that covers at least the 8 bytes every such
// header starts with and stays inside the packet; records the length or the
// damage.
inline bool ReadHeaderStart(const char* name, ByteSpan packet, RadioInfo* info) {
  if (packet.size() >= 8 && packet.u8(0) == 0) {
    const uint32_t length = packet.le16(2);
    info->header_length = length;
    if (length >= 8 && length <= packet.size()) return true;
  }
  return HeaderStartProblem(name, packet, info);
}

// PPI 802.11n MAC (3) and MAC+PHY (4) extension flags: bit 1 a 40 MHz
// channel, bit 2 a short guard interval. Either field says the frame is HT.
void TakePpiHtFlags(uint32_t flags, PhyInfo* phy) {
  phy->fields = PhyFields::kHt;
  phy->bandwidth = (flags & 0x2) ? 40 : 20;
  phy->gi_ns = (flags & 0x4) ? 400 : 800;
}

void WalkRadiotapFields(ByteSpan header, std::size_t words_end, RadioInfo* out);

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
  WalkRadiotapFields(header, words_end, &info);
  // Per-antenna signals come from the Radiotap namespaces after the first:
  // kept when there are several.
  if (info.phy.antenna_count < 2) info.phy.antenna_count = 0;
  return info;
}

namespace {

// The fields, in present-word order, from words_end on; alignment counts
// from the header start. Each return ends the walk.
void WalkRadiotapFields(ByteSpan header, std::size_t words_end, RadioInfo* out) {
  RadioInfo& info = *out;
  std::size_t at = words_end;
  bool radiotap_namespace = true;
  unsigned word_in_namespace = 0;
  unsigned radiotap_namespaces = 0;  // Radiotap namespaces before this one
  uint32_t taken = 0;
  for (std::size_t w = 4; w < words_end; w += 4) {
    const uint32_t word = header.le32(w);
    if (radiotap_namespace) {
      // Only the bits that are set, lowest first: which ones are set varies
      // from frame to frame, and a branch per bit would mostly mispredict.
      for (uint32_t bits = word & kFieldBits; bits != 0; bits &= bits - 1) {
        const auto bit = static_cast<unsigned>(__builtin_ctz(bits));
        if (bit == kTlvBit && word_in_namespace == 0) {
          TakeTlvs(header, AlignUp(at, 4), &info.phy);
          return;
        }
        const FieldLayout layout = word_in_namespace == 0 ? kRadiotapFields[bit] : FieldLayout{0, 0};
        if (layout.size == 0) return;  // unknown field: its size is unknown, the walk ends
        at = AlignUp(at, layout.align);
        if (!header.holds(at, layout.size)) return;
        // The first namespace speaks for the whole frame; later Radiotap
        // namespaces repeat fields per antenna and only fill gaps.
        if ((taken & (1u << bit)) == 0) TakeRadiotapField(bit, header, at, &info);
        taken |= 1u << bit;
        if (bit == kSignalBit && radiotap_namespaces > 0 && info.phy.antenna_count < kMaxAntennas)
          info.phy.antenna_signal[info.phy.antenna_count++] = static_cast<int8_t>(header.u8(at));
        at += layout.size;
      }
    }
    // Namespace switches take effect with the next word. A vendor namespace
    // opens with OUI, sub-namespace and skip length (aligned to 2) and its
    // data, which is skipped whole.
    if (word & kVendorNamespaceNext) {
      at = AlignUp(at, 2);
      if (!header.holds(at, 6)) return;
      const std::size_t skip = header.le16(at + 4);
      at += 6 + skip;
      if (radiotap_namespace) ++radiotap_namespaces;
      radiotap_namespace = false;
      word_in_namespace = 0;
    } else if (word & kRadiotapNamespaceNext) {
      if (radiotap_namespace) ++radiotap_namespaces;
      radiotap_namespace = true;
      word_in_namespace = 0;
    } else {
      ++word_in_namespace;
    }
  }
}

}  // namespace

RadioInfo ReadPpi(ByteSpan packet) {
  RadioInfo info;
  if (!ReadHeaderStart("PPI", packet, &info)) return info;
  const uint32_t length = info.header_length;
  const ByteSpan header(packet.data(), length);
  const bool aligned = (packet.u8(1) & 1) != 0;
  info.inner_linktype = static_cast<int>(packet.le32(4));
  constexpr uint16_t kCommon80211 = 2;
  constexpr uint16_t kMacExtensions = 3;
  constexpr uint16_t kMacPhyExtensions = 4;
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
    if (type == kMacExtensions && field_length >= 12) TakePpiHtFlags(header.le32(data), &info.phy);
    if (type == kMacPhyExtensions && field_length >= 32) {
      TakePpiHtFlags(header.le32(data), &info.phy);
      info.phy.has_mcs = true;
      info.phy.mcs = header.u8(data + 9);
      info.phy.nss = header.u8(data + 10) != 0 ? header.u8(data + 10) : HtStreams(info.phy.mcs);
      // dBm signal of antennas 0 to 3 (signal, noise pairs); -128 or 0:
      // not measured.
      PhyInfo& phy = info.phy;
      phy.antenna_count = 0;
      for (std::size_t antenna = 0; antenna < 4; ++antenna) {
        const auto signal = static_cast<int8_t>(header.u8(data + 24 + 2 * antenna));
        if (signal != 0 && signal != -128) phy.antenna_signal[phy.antenna_count++] = signal;
      }
      if (phy.antenna_count < 2) phy.antenna_count = 0;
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

RadioInfo ReadPrism(ByteSpan packet) {
  constexpr uint32_t kAvsMagic = 0x80211000u;
  if ((packet.be32(0) & 0xFFFFFFF0u) == kAvsMagic) return ReadAvs(packet);
  RadioInfo info;
  constexpr uint32_t kPrismLength = 144;
  if (packet.size() < 8) {
    info.damage = "Prism header cut short (" + std::to_string(packet.size()) + " bytes)";
    return info;
  }
  // The header is in the capturing host's byte order: its length tells.
  const bool big = packet.le32(4) != kPrismLength && packet.be32(4) == kPrismLength;
  auto u32 = [&](std::size_t at) { return big ? packet.be32(at) : packet.le32(at); };
  auto u16 = [&](std::size_t at) {
    return big ? static_cast<uint16_t>((packet.u8(at) << 8) | packet.u8(at + 1)) : packet.le16(at);
  };
  const uint32_t length = u32(4);
  info.header_length = length;
  info.damage = LengthProblem("Prism", length, kPrismLength, packet.size());
  if (!info.damage.empty()) return info;
  // Ten items behind message code, length and device name: DID, status
  // (0: the item has a value), length, 32-bit data. An item is known by its
  // DID (item number << 16 | 0x0044), wherever it stands.
  enum Item { kHostTime = 1, kMacTime, kChannel, kRssi, kSq, kSignal, kNoise, kRate, kIsTx, kFrameLength };
  constexpr std::size_t kItems = 24;
  constexpr std::size_t kItemSize = 12;
  constexpr std::size_t kItemCount = 10;
  std::size_t where[kItemCount + 1] = {};  // item number -> its offset; 0 absent
  for (std::size_t i = 0; i < kItemCount; ++i) {
    const std::size_t at = kItems + i * kItemSize;
    const uint32_t did = u32(at);
    const uint32_t number = did >> 16;
    if ((did & 0xFFFF) == 0x0044 && number >= 1 && number <= kItemCount && u16(at + 4) == 0) where[number] = at;
  }
  auto has = [&](Item item) { return where[item] != 0; };
  auto data = [&](Item item) { return u32(where[item] + 8); };
  if (has(kMacTime)) {
    info.has_tsft = true;
    info.tsft = data(kMacTime);
  }
  if (has(kChannel)) {
    info.frequency = ChannelFrequency(data(kChannel));
    info.has_channel = info.frequency != 0;
    if (info.has_channel) info.channel_flags = info.frequency < 3000 ? 0x0080 : 0x0100;
  }
  // Rate in 500 kbit/s units, as Radiotap's.
  if (has(kRate) && data(kRate) != 0 && data(kRate) <= 0xFFFF) {
    info.has_rate = true;
    info.rate = static_cast<uint16_t>(data(kRate));
  }
  auto dbm = [](uint32_t raw) {
    const auto v = static_cast<int32_t>(raw);
    return static_cast<int8_t>(v < -128 ? -128 : (v > 127 ? 127 : v));
  };
  if (has(kSignal)) {
    info.has_signal = true;
    info.signal_dbm = dbm(data(kSignal));
  }
  if (has(kNoise)) {
    info.has_noise = true;
    info.noise_dbm = dbm(data(kNoise));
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
  // 4.9 GHz channels are numbered from 4000 MHz (Annex E, 4.9 GHz band).
  if (mhz >= 4910 && mhz <= 4980 && mhz % 5 == 0) return static_cast<int32_t>((mhz - 4000) / 5);
  if (mhz == 5935) return 2;
  if (mhz >= 5000 && mhz < 5950 && mhz % 5 == 0) return static_cast<int32_t>((mhz - 5000) / 5);
  if (mhz >= 5955 && mhz <= 7115 && (mhz - 5950) % 5 == 0) return static_cast<int32_t>((mhz - 5950) / 5);
  if (mhz >= 58320 && mhz <= 70200 && (mhz - 56160) % 2160 == 0) return static_cast<int32_t>((mhz - 56160) / 2160);
  return 0;
}

}  // namespace wlandec::capture
