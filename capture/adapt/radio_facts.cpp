#include "radio_facts.h"

namespace wlandec::capture {
namespace {

constexpr const char* kPhyNames[kPhyCount] = {
    "",        "802.11 FHSS", "802.11 IR", "802.11 DSSS", "802.11b",  "802.11a",  "802.11g",
    "802.11n", "802.11ac",    "802.11ad",  "802.11ah",    "802.11ax", "802.11be",
};

// Coded bits per subcarrier and stream, times 6 so that every modulation
// and coding rate is a whole number: BPSK 1/2 is 3, 1024-QAM 5/6 is 50,
// 4096-QAM 5/6 is 60 (IEEE 802.11-2020 21.5, 27.5; 802.11be 36.5).
constexpr uint8_t kBitsTimes6[14] = {3, 6, 9, 12, 18, 24, 27, 30, 36, 40, 45, 50, 54, 60};

// HT MCS 33 to 76 (19.5, Tables 19-30 to 19-41): the streams' coded bits
// added up (QPSK 2, 16-QAM 4, 64-QAM 6), then coded at 1/2 (33-38 by three,
// 39-52 by seven, 53-76 by twelve the first half) or 3/4.
struct Unequal {
  uint8_t bits_sum;
  bool three_quarters;
};
constexpr Unequal kHtUnequal[44] = {
    {6, false},  {8, false},  {10, false}, {6, true},   {8, true},   {10, true},                            // 33-38
    {8, false},  {10, false}, {10, false}, {12, false}, {14, false}, {14, false}, {16, false},              // 39-45
    {8, true},   {10, true},  {10, true},  {12, true},  {14, true},  {14, true},  {16, true},               // 46-52
    {10, false}, {12, false}, {14, false}, {12, false}, {14, false}, {16, false}, {18, false},              // 53-59
    {16, false}, {18, false}, {20, false}, {20, false}, {22, false},                                        // 60-64
    {10, true},  {12, true},  {14, true},  {12, true},  {14, true},  {16, true},  {18, true},  {16, true},  // 65-72
    {18, true},  {20, true},  {20, true},  {22, true},                                                      // 73-76
};

// Data subcarriers by channel width (HT/VHT: 19.3.20, 21.3.20; HE/EHT:
// 27.3.19) and by resource unit size in tones.
uint32_t HtSubcarriers(uint16_t bandwidth) {
  switch (bandwidth) {
    case 20: return 52;
    case 40: return 108;
    case 80: return 234;
    case 160: return 468;
    default: return 0;
  }
}
uint32_t HeSubcarriers(uint16_t bandwidth, uint16_t ru_tones) {
  switch (ru_tones != 0 ? ru_tones : bandwidth) {
    case 26: return 24;
    case 52: return 48;
    case 106: return 102;
    case 20:
    case 242: return 234;
    case 40:
    case 484: return 468;
    case 80:
    case 996: return 980;
    case 160:
    case 1992: return 1960;
    case 320: return 3920;
    default: return 0;
  }
}

// VHT combinations the tables leave out: their symbols would not hold whole
// coded bits (21.5, the "not valid" rows).
bool VhtValid(uint8_t mcs, uint8_t nss, uint16_t bandwidth) {
  if (bandwidth == 20 && mcs == 9) return nss == 3 || nss == 6;
  if (bandwidth == 80 && mcs == 6) return nss != 3 && nss != 7;
  if (bandwidth == 80 && mcs == 9) return nss != 6;
  if (bandwidth == 160 && mcs == 9) return nss != 3;
  return true;
}

uint32_t Rate(uint64_t subcarriers, uint64_t bits_times6_all_streams, uint64_t symbol_ns) {
  if (subcarriers == 0 || symbol_ns == 0) return 0;
  // kbit/s = bits per symbol / symbol time in ms; rounded.
  const uint64_t num = subcarriers * bits_times6_all_streams * 1000000u;
  const uint64_t den = 6u * symbol_ns;
  return static_cast<uint32_t>((num + den / 2) / den);
}

// 802.11 rates of the DSSS and CCK PHYs (1, 2, 5.5, 11 Mb/s) in 500 kbit/s.
bool CckRate(uint16_t rate) { return rate == 2 || rate == 4 || rate == 11 || rate == 22; }

// Channel flags (Radiotap's, which PPI and the AVS reader share).
constexpr uint16_t kFlagCck = 0x0020;
constexpr uint16_t kFlagOfdm = 0x0040;
constexpr uint16_t kFlag2Ghz = 0x0080;
constexpr uint16_t kFlag5Ghz = 0x0100;
constexpr uint16_t kFlagDynamic = 0x0400;
constexpr uint16_t kFlagGfsk = 0x0800;
constexpr uint16_t kModulations = kFlagCck | kFlagOfdm | kFlagDynamic | kFlagGfsk;
constexpr uint32_t kSixtyGhz = 57000;

// The PHY as tshark infers it from the channel flags and the legacy rate: an
// OFDM 2.4 GHz channel carrying a DSSS/CCK rate is 802.11b.
Phy LegacyPhy(const RadioInfo& radio, int linktype) {
  const uint16_t f = radio.channel_flags;
  const bool cck_rate = radio.has_rate && CckRate(radio.rate);
  // AVS and Prism give band bits the reader made up from the channel alone.
  const bool header_flags = linktype == kLinkRadiotap || linktype == kLinkPpi;
  // Prism says band and rate only: tshark takes a DSSS/CCK rate at 2.4 GHz
  // for 802.11b, another for 802.11g, and 5 GHz for 802.11a.
  if (linktype == kLinkPrism) {
    if (f & kFlag5Ghz) return Phy::k11a;
    if ((f & kFlag2Ghz) && radio.has_rate) return cck_rate ? Phy::k11b : Phy::k11g;
    return Phy::kUnknown;
  }
  if (f & kFlagGfsk) return Phy::kFhss;
  if ((f & kFlag5Ghz) && (f & kFlagOfdm)) return Phy::k11a;
  if ((f & kFlag2Ghz) && (f & kFlagCck) && !(f & kFlagDynamic)) return Phy::k11b;
  if ((f & kFlag2Ghz) && (f & (kFlagOfdm | kFlagDynamic))) return cck_rate ? Phy::k11b : Phy::k11g;
  if (header_flags && (f & kFlag2Ghz) && !(f & kModulations)) return Phy::kDsss;
  if (linktype == kLinkRadiotap && (f & (kFlag2Ghz | kFlag5Ghz)) == 0 && cck_rate) return Phy::k11b;
  return Phy::kUnknown;
}

}  // namespace

const char* PhyName(Phy phy) {
  const auto i = static_cast<unsigned>(phy);
  return i < kPhyCount ? kPhyNames[i] : "";
}

uint32_t McsRateKbps(PhyFields fields, uint8_t mcs, uint8_t nss, uint16_t bandwidth, uint16_t ru_tones,
                     uint16_t gi_ns) {
  switch (fields) {
    case PhyFields::kHt: {
      if (gi_ns != 400 && gi_ns != 800) return 0;
      const uint32_t symbol = gi_ns == 400 ? 3600 : 4000;
      if (mcs < 32) return Rate(HtSubcarriers(bandwidth), uint64_t{kBitsTimes6[mcs % 8]} * (mcs / 8 + 1u), symbol);
      // The 40 MHz duplicate: 48 subcarriers of BPSK 1/2.
      if (mcs == 32) return bandwidth == 40 ? Rate(48, 3, symbol) : 0;
      if (mcs > 76) return 0;
      const Unequal u = kHtUnequal[mcs - 33];
      return Rate(HtSubcarriers(bandwidth), u.three_quarters ? u.bits_sum * 9u / 2u : u.bits_sum * 3u, symbol);
    }
    case PhyFields::kVht:
      if ((gi_ns != 400 && gi_ns != 800) || mcs > 9 || nss == 0 || nss > 8 || !VhtValid(mcs, nss, bandwidth)) return 0;
      return Rate(HtSubcarriers(bandwidth), uint64_t{kBitsTimes6[mcs]} * nss, gi_ns == 400 ? 3600 : 4000);
    case PhyFields::kHe:
    case PhyFields::kEht: {
      const uint8_t top = fields == PhyFields::kHe ? 11 : 13;
      if (mcs > top || nss == 0 || nss > 8 || (gi_ns != 800 && gi_ns != 1600 && gi_ns != 3200)) return 0;
      if (fields == PhyFields::kHe && bandwidth == 320) return 0;
      return Rate(HeSubcarriers(bandwidth, ru_tones), uint64_t{kBitsTimes6[mcs]} * nss, 12800u + gi_ns);
    }
    case PhyFields::kNone: break;
  }
  return 0;
}

RadioFacts RadioFactsOf(const RadioInfo& radio, int linktype) {
  RadioFacts r;
  RadioFactsOf(radio, linktype, &r);
  return r;
}

void RadioFactsOf(const RadioInfo& radio, int linktype, RadioFacts* out) {
  RadioFacts& r = *out;
  // Raw 802.11 and headers that say nothing of the radio: every frame of
  // such captures, nothing to work out.
  if (!radio.has_channel && !radio.has_rate && !radio.has_signal && !radio.has_noise &&
      radio.phy.fields == PhyFields::kNone)
    return;
  if (radio.has_channel && radio.frequency != 0) {
    r.has_frequency = true;
    r.frequency = radio.frequency;
    const int32_t channel = FrequencyChannel(radio.frequency);
    r.has_channel = channel > 0;
    r.channel = static_cast<uint16_t>(channel > 0 ? channel : 0);
  }
  const PhyInfo& phy = radio.phy;
  const bool sixty = r.frequency >= kSixtyGhz;
  switch (phy.fields) {
    case PhyFields::kHt: r.phy = sixty ? Phy::k11ad : Phy::k11n; break;
    case PhyFields::kVht: r.phy = Phy::k11ac; break;
    case PhyFields::kHe: r.phy = Phy::k11ax; break;
    case PhyFields::kEht: r.phy = Phy::k11be; break;
    case PhyFields::kNone: r.phy = sixty ? Phy::k11ad : LegacyPhy(radio, linktype); break;
  }
  // A DMG frame's MCS field holds a DMG MCS, which the HT tables do not rate.
  if (phy.fields != PhyFields::kNone && r.phy != Phy::k11ad) {
    r.has_mcs = phy.has_mcs;
    r.mcs = phy.mcs;
    r.nss = phy.nss;
    r.bandwidth = phy.bandwidth;
    r.gi_ns = phy.gi_ns;
    const uint32_t rate =
        phy.has_mcs ? McsRateKbps(phy.fields, phy.mcs, phy.nss, phy.bandwidth, phy.ru_tones, phy.gi_ns) : 0;
    r.has_rate = rate != 0;
    r.rate_kbps = rate;
  }
  if (!r.has_rate && radio.has_rate) {
    r.has_rate = true;
    r.rate_kbps = uint32_t{radio.rate} * 500u;
  }
  r.has_signal = radio.has_signal;
  r.signal_dbm = radio.signal_dbm;
  r.has_noise = radio.has_noise;
  r.noise_dbm = radio.noise_dbm;
  r.antenna_count = phy.antenna_count;
  for (unsigned i = 0; i < phy.antenna_count && i < kMaxAntennas; ++i) r.antenna_signal[i] = phy.antenna_signal[i];
}

}  // namespace wlandec::capture
