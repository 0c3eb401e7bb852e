// The radio facts of capture headers and of management frames' elements,
// against the 802.11 rate tables' printed figures and hand-built headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_headers.h"
#include "frame_facts.h"
#include "hex_fixture.h"
#include "radio_elements.h"
#include "radio_facts.h"

namespace wlandec::capture {
namespace {

using fixture::Hex;

struct RateCase {
  const char* desc;
  PhyFields fields;
  uint8_t mcs, nss;
  uint16_t bandwidth, ru_tones, gi_ns;
  uint32_t kbps;  // the tables' figure in Mb/s, to the kbit/s
};

// Figures as IEEE 802.11-2020 Tables 19-27 to 19-41, 21-30 to 21-61 and
// 27-55 to 27-110 print them (rounded there to 0.1 Mb/s), and the 802.11be
// tables; 0 where the tables have no such rate.
const RateCase kRates[] = {
    {"ht_mcs7_20_long_gi", PhyFields::kHt, 7, 1, 20, 0, 800, 65000},
    {"ht_mcs15_40_short_gi", PhyFields::kHt, 15, 2, 40, 0, 400, 300000},
    {"ht_mcs32_40_duplicate", PhyFields::kHt, 32, 1, 40, 0, 800, 6000},
    {"ht_mcs33_20_unequal", PhyFields::kHt, 33, 2, 20, 0, 800, 39000},
    {"ht_mcs76_40_short_gi", PhyFields::kHt, 76, 4, 40, 0, 400, 495000},
    {"ht_mcs77_past_the_tables", PhyFields::kHt, 77, 4, 40, 0, 400, 0},
    {"ht_without_gi", PhyFields::kHt, 7, 1, 20, 0, 0, 0},
    {"vht_mcs9_80_short_gi", PhyFields::kVht, 9, 1, 80, 0, 400, 433333},
    {"vht_mcs7_80_long_gi", PhyFields::kVht, 7, 1, 80, 0, 800, 292500},
    {"vht_mcs9_20_one_stream_not_valid", PhyFields::kVht, 9, 1, 20, 0, 800, 0},
    {"vht_mcs10_past_the_tables", PhyFields::kVht, 10, 1, 80, 0, 800, 0},
    {"vht_unknown_width", PhyFields::kVht, 3, 1, 0, 0, 800, 0},
    {"he_mcs9_20_two_streams", PhyFields::kHe, 9, 2, 20, 0, 800, 229412},
    {"he_mcs11_80_two_streams", PhyFields::kHe, 11, 2, 80, 0, 800, 1200980},
    {"he_ru26_mcs0_gi3200", PhyFields::kHe, 0, 1, 0, 26, 3200, 750},
    {"he_mcs12_past_the_tables", PhyFields::kHe, 12, 1, 20, 0, 800, 0},
    {"eht_mcs13_320", PhyFields::kEht, 13, 1, 320, 0, 800, 2882353},
    {"eht_mcs14_past_the_tables", PhyFields::kEht, 14, 1, 320, 0, 800, 0},
};

class McsRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(McsRate, AsTheTablesPrintIt) {
  const RateCase& c = GetParam();
  EXPECT_EQ(McsRateKbps(c.fields, c.mcs, c.nss, c.bandwidth, c.ru_tones, c.gi_ns), c.kbps);
}

INSTANTIATE_TEST_SUITE_P(Tables, McsRate, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<RateCase>& p) { return std::string(p.param.desc); });

TEST(FrequencyChannel, ByTheBandsRules) {
  struct {
    uint32_t mhz;
    int32_t channel;
  } const cases[] = {
      {2412, 1},   {2472, 13}, {2484, 14}, {4920, 184}, {4980, 196}, {5180, 36}, {5720, 144}, {5845, 169},
      {5885, 177}, {5935, 2},  {5955, 1},  {6415, 93},  {7115, 233}, {58320, 1}, {60480, 2},  {69120, 6},
      {2400, 0},   {2413, 0},  {5000, 0},  {7120, 0},   {60000, 0},  {70200, 0}, {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FrequencyChannel(c.mhz), c.channel) << c.mhz;
}

struct HeaderCase {
  const char* desc;
  int linktype;
  const char* hex;
  Phy phy;
  int mcs;  // -1: none
  uint8_t nss;
  uint16_t bandwidth, gi_ns;
  uint32_t kbps;  // 0: no rate
  std::vector<int> antennas;
};

const HeaderCase kHeaders[] = {
    // Radiotap, MCS field: bandwidth, index and GI known; 40 MHz, short GI, MCS 15.
    {"radiotap_mcs", kLinkRadiotap, "00 00 0b00 00000800 07 05 0f", Phy::k11n, 15, 2, 40, 400, 300000, {}},
    // MCS field: index 200 is past every table.
    {"radiotap_mcs_past_tables", kLinkRadiotap, "00 00 0b00 00000800 07 00 c8", Phy::k11n, 200, 0, 20, 800, 0, {}},
    // VHT: GI and bandwidth known, short GI, 80 MHz, user 0 MCS 1 of 2 streams.
    {"radiotap_vht",
     kLinkRadiotap,
     "00 00 1400 00002000 4400 04 04 12000000 00 00 0000",
     Phy::k11ac,
     1,
     2,
     80,
     400,
     130000,
     {}},
    // VHT: bandwidth code 200 is unknown.
    {"radiotap_vht_unknown_bandwidth",
     kLinkRadiotap,
     "00 00 1400 00002000 4400 04 c8 12000000 00 00 0000",
     Phy::k11ac,
     1,
     2,
     0,
     400,
     0,
     {}},
    // HE SU: MCS, BW/RU and GI known; MCS 9, 20 MHz, GI 0.8, NSTS 2 (as td-htc-5ghz's frame).
    {"radiotap_he",
     kLinkRadiotap,
     "00 00 1400 00008000 2040 0200 0009 0000 0000 0200",
     Phy::k11ax,
     9,
     2,
     20,
     800,
     229412,
     {}},
    // HE: BW/RU code 15 is unknown.
    {"radiotap_he_unknown_ru",
     kLinkRadiotap,
     "00 00 1400 00008000 2040 0200 0009 0000 0f00 0200",
     Phy::k11ax,
     9,
     2,
     0,
     800,
     0,
     {}},
    // Three Radiotap namespaces, each with a dBm signal: the frame's, then two antennas'.
    {"radiotap_antennas",
     kLinkRadiotap,
     "00 00 1300 200000a0 200000a0 20000000 d8 d6 da",
     Phy::kUnknown,
     -1,
     0,
     0,
     0,
     0,
     {-42, -38}},
    // A vendor namespace between two Radiotap ones: its 4 bytes skipped whole.
    {"radiotap_vendor_namespace",
     kLinkRadiotap,
     "00 00 1d00 20000060 20000080 20000000 d8 00 001122 00 0400 aabbccdd d6",
     Phy::kUnknown,
     -1,
     0,
     0,
     0,
     0,
     {}},
    // TLVs: U-SIG 320 MHz, EHT GI 0.8 and user 0 MCS 13 of 1 stream.
    {"radiotap_eht_tlvs",
     kLinkRadiotap,
     "00 00 4800 00000010 2100 0c00 02400000 00000000 00000000 2200 2c00 02000000 00000000"
     "0000000000000000000000000000000000000000000000000000000000000000 1200001d",
     Phy::k11be,
     13,
     1,
     320,
     800,
     2882353,
     {}},
    // PPI: 802.11-Common (2437 MHz, OFDM 2 GHz), then 802.11n MAC+PHY: 40 MHz, short GI, MCS 15, 2 streams, two
    // antennas.
    {"ppi_mac_phy",
     kLinkPpi,
     "00 00 5400 69000000 0200 1400 0000000000000000 0000 0000 8509 c000 00 00 d8 a6"
     "0400 3000 06000000 00000000 00 0f 02 00 00000000 00000000 0000 0000 d8a6 d6a6 0000 0000"
     "00000000000000000000000000000000",
     Phy::k11n,
     15,
     2,
     40,
     400,
     300000,
     {-40, -42}},
    // Prism: channel 6, rate 22 (11 Mb/s), signal -40, noise -95.
    {"prism",
     kLinkPrism,
     "44000000 90000000 00000000000000000000000000000000"
     "44000100 0000 0400 00000000 44000200 0000 0400 00000000 44000300 0000 0400 06000000"
     "44000400 0000 0400 00000000 44000500 0000 0400 00000000 44000600 0000 0400 d8ffffff"
     "44000700 0000 0400 a1ffffff 44000800 0000 0400 16000000 44000900 0000 0400 00000000"
     "44000a00 0000 0400 00000000",
     Phy::k11b,
     -1,
     0,
     0,
     0,
     11000,
     {}},
};

class RadioHeader : public ::testing::TestWithParam<HeaderCase> {};

RadioInfo Read(int linktype, const std::vector<uint8_t>& b) {
  const ByteSpan span(b.data(), b.size());
  switch (linktype) {
    case kLinkRadiotap: return ReadRadiotap(span);
    case kLinkPpi: return ReadPpi(span);
    default: return ReadPrism(span);
  }
}

TEST_P(RadioHeader, Facts) {
  const HeaderCase& c = GetParam();
  const std::vector<uint8_t> b = Hex(c.hex);
  const RadioInfo info = Read(c.linktype, b);
  ASSERT_EQ(info.damage, "");
  ASSERT_EQ(info.header_length, b.size());
  const RadioFacts r = RadioFactsOf(info, c.linktype);
  EXPECT_EQ(r.phy, c.phy);
  EXPECT_EQ(r.has_mcs, c.mcs >= 0);
  if (c.mcs >= 0) {
    EXPECT_EQ(r.mcs, c.mcs);
  }
  EXPECT_EQ(r.nss, c.nss);
  EXPECT_EQ(r.bandwidth, c.bandwidth);
  EXPECT_EQ(r.gi_ns, c.gi_ns);
  EXPECT_EQ(r.has_rate, c.kbps != 0);
  EXPECT_EQ(r.rate_kbps, c.kbps);
  ASSERT_EQ(r.antenna_count, c.antennas.size());
  for (std::size_t i = 0; i < c.antennas.size(); ++i) EXPECT_EQ(r.antenna_signal[i], c.antennas[i]);
}

INSTANTIATE_TEST_SUITE_P(Headers, RadioHeader, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<HeaderCase>& p) { return std::string(p.param.desc); });

TEST(RadioHeader, PrismFiguresAndBigEndian) {
  const std::string items =
      "44000100 0000 0400 00000000 44000200 0000 0400 00000000 44000300 0000 0400 24000000"
      "44000400 0000 0400 00000000 44000500 0000 0400 00000000 44000600 0000 0400 c4ffffff"
      "44000700 0100 0400 a1ffffff 44000800 0000 0400 0c000000 44000900 0000 0400 00000000"
      "44000a00 0000 0400 00000000";
  // Channel 36, rate 6 Mb/s, signal -60, the noise item marked without value.
  const RadioFacts r =
      RadioFactsOf(Read(kLinkPrism, Hex("44000000 90000000 00000000000000000000000000000000" + items)), kLinkPrism);
  EXPECT_EQ(r.frequency, 5180);
  EXPECT_EQ(r.channel, 36);
  EXPECT_EQ(r.phy, Phy::k11a);
  EXPECT_EQ(r.rate_kbps, 6000u);
  EXPECT_TRUE(r.has_signal);
  EXPECT_EQ(r.signal_dbm, -60);
  EXPECT_FALSE(r.has_noise);
  // The same message from a big-endian host: channel item only.
  const RadioInfo big = Read(kLinkPrism, Hex("00000044 00000090 00000000000000000000000000000000"
                                             "00010044 0000 0004 00000000 00020044 0000 0004 00000000"
                                             "00030044 0000 0004 0000000b" +
                                             std::string(7 * 24, '0')));
  EXPECT_EQ(big.damage, "");
  EXPECT_EQ(big.frequency, 2462);
  // A length past the packet is damage.
  EXPECT_NE(Read(kLinkPrism, Hex("44000000 00040000 00000000")).damage, "");
}

TEST(RadioElements, AnnouncedChannelAndCapabilities) {
  // Beacon: DS Parameter Set channel 6; HT Capabilities 40 MHz, 2 streams;
  // VHT Capabilities 160 MHz, Rx MCS map of 3 streams.
  const std::vector<uint8_t> beacon =
      Hex("8000 0000 ffffffffffff 020000000001 020000000001 0000 0000000000000000 6400 0104"
          "0003 616263 030106 2d1a 6200 17 ffff0000 00000000 0000000000000000 0000 00000000 00"
          "bf0c 04000000 eaff 0000 eaff 0000");
  FrameFacts facts = ReadFrameFacts(beacon.data(), static_cast<uint32_t>(beacon.size()));
  RadioElements e = facts.elements;
  EXPECT_TRUE(e.has_ds_channel);
  EXPECT_EQ(e.ds_channel, 6);
  EXPECT_EQ(e.capabilities, kCapableHt | kCapableVht);
  EXPECT_EQ(e.generation, 5);
  EXPECT_EQ(e.max_streams, 3);
  EXPECT_EQ(e.max_width, 160);
  // Probe response without DS Parameter Set: HT Operation's primary channel 44.
  const std::vector<uint8_t> response =
      Hex("5000 0000 020000000002 020000000001 020000000001 0000 0000000000000000 6400 0100"
          "0000 3d16 2c" +
          std::string(21 * 2, '0'));
  facts = ReadFrameFacts(response.data(), static_cast<uint32_t>(response.size()));
  e = facts.elements;
  EXPECT_TRUE(e.has_ds_channel);
  EXPECT_EQ(e.ds_channel, 44);
  EXPECT_EQ(e.generation, 0);
  // An element whose length runs past the frame ends the walk.
  const std::vector<uint8_t> cut =
      Hex("8000 0000 ffffffffffff 020000000001 020000000001 0000 0000000000000000 6400 0104"
          "2d1a 6200");
  facts = ReadFrameFacts(cut.data(), static_cast<uint32_t>(cut.size()));
  e = facts.elements;
  EXPECT_EQ(e.capabilities, 0);
}

}  // namespace
}  // namespace wlandec::capture
