// The three capture headers on their own: every line, the records they fill,
// and where they leave the cursor for frame control.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "capture_decoders.h"
#include "frames.h"
#include "test_support.h"

namespace wlandec::test {
namespace {

// Record fields are compared by value (+d.mi.Field): the records are packed,
// and a reference to a field at an odd offset would be misaligned.

// ACK to 001122334455, no FCS: a frame whose decode needs nothing behind it.
const std::string kAck = "D4 00 0000 001122334455";

std::vector<std::string> PpiLines(const std::string& text) { return Section(text, "<PPIHeader>", "</PPIHeader>"); }

// ---------------------------------------------------------------- PPI

TEST(PpiHeader, RendersEveryLine) {
  // The default fields give a 32-byte header, and kAck adds 10 bytes so that a complete frame
  // follows it.
  const Decoded d = Decode(WLANDEC_KIND_PPI, PpiHex({}) + kAck);
  // The whole group is compared literally, tag spelling and order included, so any change to the
  // decoder's output has to be made here too. Signal byte 0xC4 is 196 - 256 = -60, noise 0xA1 is
  // 161 - 256 = -95, and rate 2 counts half megabits, so it shows as 1.00 Mbps.
  const std::vector<std::string> expected = {
      "<PPIHeader>",
      "<HeaderVersion>0</HeaderVersion>",
      "<AlignmentFlag>0</AlignmentFlag>",
      "<HeaderLength>32</HeaderLength>",
      "<DLT>105</DLT>",
      "<Common_802.11>",
      "<FiledType>2</FiledType>",
      "<FiledLength>20</FiledLength>",
      "<TSFT>1234605616436508552</TSFT>",
      "<FCSPresent>Present</FCSPresent>",
      "<TSFTFlag>microseconds</TSFTFlag>",
      "<FCSValidity>valid</FCSValidity>",
      "<PHYErrorFlag>No error</PHYErrorFlag>",
      "<Rate>1.00 Mbps</Rate>",
      "<ChannelFrequency>2437, ChannelNo 6</ChannelFrequency>",
      "<Turbo>0</Turbo>",
      "<CCK>1</CCK>",
      "<OFDM>0</OFDM>",
      "<Spectrum_2GHZ>1</Spectrum_2GHZ>",
      "<Spectrum_5GHZ>0</Spectrum_5GHZ>",
      "<Passive>0</Passive>",
      "<DynamicCCK_OFDM>0</DynamicCCK_OFDM>",
      "<GFSK>0</GFSK>",
      "<FHSSHopset>11</FHSSHopset>",
      "<FHSSPattern>12</FHSSPattern>",
      "<AntennaSignal>-60 dBm</AntennaSignal>",
      "<AntennaNoise>-95 dBm</AntennaNoise>",
      "</Common_802.11>",
      "</PPIHeader>",
  };
  EXPECT_EQ(expected, PpiLines(d.text));
  // Position 0 proves that nothing is written in front of the header group; the next check proves
  // that nothing comes between it and frame control.
  EXPECT_EQ(0u, d.text.find("<Message>\n<PPIHeader>\n"));
  EXPECT_NE(std::string::npos, d.text.find("</PPIHeader>\n<FrameControl>\n"));
  EXPECT_EQ(1, d.result);

  EXPECT_EQ(0x1122334455667788ull, +d.mi.CaptureTimestamp);
  // Channel flags 0x00A0 set CCK and 2 GHz. CCK contributes the 2, and the 2 GHz bit contributes
  // nothing to PhyFlags.
  EXPECT_EQ(2u, +d.mi.PhyFlags);
  EXPECT_EQ(2437, +d.mi.CaptureChannelFrequency);
  EXPECT_EQ(6, +d.mi.CaptureChannelNumber);
  EXPECT_EQ(6, +d.ai.ChannelNumber);
  EXPECT_EQ(2, +d.mi.CaptureRate);
  EXPECT_EQ(-60, +d.mi.SignalDbm);
  EXPECT_EQ(-95, +d.mi.NoiseDbm);
  // Signal minus noise: -60 - (-95) = 35.
  EXPECT_EQ(35, +d.mi.SignalToNoise);
  EXPECT_EQ(0, +d.mi.FcsStatus);
  EXPECT_EQ(0, +d.mi.FcsErrorBytes);
  EXPECT_EQ(0, +d.ai.FcsInvalid);
}

// One value of the PPI flags word with the four texts it must produce. fcs_invalid is the expected
// FcsInvalid record and also selects the expected FcsErrorBytes.
struct FlagCase {
  const char* desc;
  uint16_t flags;
  const char* fcs_present;
  const char* tsft_flag;
  const char* fcs_validity;
  const char* phy_error;
  int32_t fcs_invalid;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the struct's raw bytes. It has to stay in the same namespace as the
// struct.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.desc; }

class PpiFlags : public ::testing::TestWithParam<FlagCase> {};

// Changes the flags word alone and leaves the other header fields at their defaults, so a
// differing text or record can be traced to the flag bits.
TEST_P(PpiFlags, TextsAndFcsRecords) {
  const FlagCase& c = GetParam();
  PpiFields f;
  f.flags = c.flags;
  const std::string hex = PpiHex(f) + kAck;
  const Decoded d = Decode(WLANDEC_KIND_PPI, hex);
  EXPECT_EQ(c.fcs_present, Field(d.text, "FCSPresent"));
  EXPECT_EQ(c.tsft_flag, Field(d.text, "TSFTFlag"));
  EXPECT_EQ(c.fcs_validity, Field(d.text, "FCSValidity"));
  EXPECT_EQ(c.phy_error, Field(d.text, "PHYErrorFlag"));
  EXPECT_EQ(c.fcs_invalid, +d.ai.FcsInvalid);
  // Frame control runs after the PPI header and may raise FcsStatus no
  // further: this ACK ends where its decode does only without an FCS.
  const int32_t captured = static_cast<int32_t>(Hex(hex).size());
  // With the invalid bit set, the whole capture counts as error bytes, header included: 32 + 10 =
  // 42. Otherwise the counter stays 0.
  EXPECT_EQ(c.fcs_invalid ? captured : 0, +d.mi.FcsErrorBytes);
  // This is a lower bound because all_four announces an FCS that the capture does not hold, which
  // can leave a status above the 1 that the header stored. The exact value for the plain invalid
  // flag is checked in FcsInvalidAloneStoresStatusOne.
  EXPECT_LE(c.fcs_invalid, +d.mi.FcsStatus);
}

// Bits 0 to 3 each drive one text: FCS present, timestamp unit, FCS validity and PHY error. They
// are independent, so "fcs_invalid" reports an invalid FCS while still saying "No Present", and
// 0xFFF0 behaves like 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PpiFlags,
    ::testing::Values(FlagCase{"none", 0x0000, "No Present", "microseconds", "valid", "No error", 0},
                      FlagCase{"fcs_present", 0x0001, "Present", "microseconds", "valid", "No error", 0},
                      FlagCase{"tsft_in_seconds", 0x0002, "No Present", "seconds", "valid", "No error", 0},
                      FlagCase{"fcs_invalid", 0x0004, "No Present", "microseconds", "Invalid", "No error", 1},
                      FlagCase{"phy_error", 0x0008, "No Present", "microseconds", "valid", "error", 0},
                      FlagCase{"all_four", 0x000F, "Present", "seconds", "Invalid", "error", 1},
                      FlagCase{"upper_bits_ignored", 0xFFF0, "No Present", "microseconds", "valid", "No error", 0}),
    CaseName<FlagCase>);

TEST(PpiHeader, FcsInvalidAloneStoresStatusOne) {
  // PPI flags 0x0004, then an ACK with no FCS: the decode ends exactly at the
  // captured length, so the end check keeps the value the header stored.
  PpiFields f;
  f.flags = 0x0004;
  const Decoded d = Decode(WLANDEC_KIND_PPI, PpiHex(f) + kAck);
  EXPECT_EQ(1, +d.mi.FcsStatus);
  EXPECT_EQ(1, +d.ai.FcsInvalid);
  // 32 header bytes and the 10 bytes of the ACK.
  EXPECT_EQ(42, +d.mi.FcsErrorBytes);
}

struct RateCase {
  const char* desc;
  uint16_t rate;
  const char* text;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.desc; }

class PpiRate : public ::testing::TestWithParam<RateCase> {};

// The adjustment for large rates affects the text alone: a raw rate of 130 shows as 1.00 Mbps but
// is stored as 130.
TEST_P(PpiRate, ShownInMbpsStoredAsRead) {
  const RateCase& c = GetParam();
  PpiFields f;
  f.rate = c.rate;
  const Decoded d = Decode(WLANDEC_KIND_PPI, PpiHex(f) + kAck);
  EXPECT_EQ(c.text, Field(d.text, "Rate"));
  EXPECT_EQ(c.rate, +d.mi.CaptureRate);
}

// The text is the rate divided by 2, after taking off 128 when the rate is above 128. So 128
// itself gives 64.00, 129 gives (129 - 128) / 2 = 0.50, 600 gives 472 / 2 = 236.00, and 0xFFFF
// gives 65407 / 2 = 32703.50.
INSTANTIATE_TEST_SUITE_P(
    Cases, PpiRate,
    ::testing::Values(RateCase{"zero", 0, "0.00 Mbps"}, RateCase{"one_mbps", 2, "1.00 Mbps"},
                      RateCase{"half_step", 11, "5.50 Mbps"}, RateCase{"ofdm_54", 108, "54.00 Mbps"},
                      RateCase{"exactly_128_kept", 128, "64.00 Mbps"}, RateCase{"just_above_128", 129, "0.50 Mbps"},
                      RateCase{"above_128_loses_128", 130, "1.00 Mbps"}, RateCase{"ht_600", 600, "236.00 Mbps"},
                      RateCase{"largest", 0xFFFF, "32703.50 Mbps"}),
    CaseName<RateCase>);

// A frequency with the channel number expected for it. A frequency that the decoder does not list
// yields channel 1, the same number that 2412 MHz has, so the number alone does not tell the two
// apart.
struct FrequencyCase {
  const char* desc;
  uint16_t mhz;
  int32_t channel;
  uint32_t phy_flags;  // with channel flags 0: only the frequency speaks
};
void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << c.desc; }

class PpiFrequency : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(PpiFrequency, ChannelNumberAndUpperBand) {
  const FrequencyCase& c = GetParam();
  PpiFields f;
  f.frequency = c.mhz;
  // Clears the 5 GHz channel flag as well, which would set bit 0 of PhyFlags by itself and hide
  // whether the frequency did.
  f.channel_flags = 0;
  const Decoded d = Decode(WLANDEC_KIND_PPI, PpiHex(f) + kAck);
  EXPECT_EQ(std::to_string(c.mhz) + ", ChannelNo " + std::to_string(c.channel), Field(d.text, "ChannelFrequency"));
  EXPECT_EQ(c.mhz, +d.mi.CaptureChannelFrequency);
  EXPECT_EQ(c.channel, +d.mi.CaptureChannelNumber);
  EXPECT_EQ(c.channel, +d.ai.ChannelNumber);
  EXPECT_EQ(c.phy_flags, +d.mi.PhyFlags);
  // Calls the lookup directly too, so a failure shows whether the table or the decoder that uses
  // it is wrong.
  EXPECT_EQ(c.channel, PpiChannelNumber(c.mhz));
}

// The listed 2.4 GHz channels follow (MHz - 2407) / 5, so 2437 gives 6. Channel 14 sits apart at
// 2484, and 2477, where the formula would give 14, falls back to 1. The 5 GHz ones follow (MHz -
// 5000) / 5, so 5180 gives 36. From 5745 to 5825, in steps of 20, the frequency also sets PhyFlags
// to 1; 5755 and 5845 fall outside those steps and do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PpiFrequency,
    ::testing::Values(FrequencyCase{"ch1", 2412, 1, 0}, FrequencyCase{"ch6", 2437, 6, 0},
                      FrequencyCase{"ch13", 2472, 13, 0}, FrequencyCase{"ch14", 2484, 14, 0},
                      FrequencyCase{"below_2g_band", 2407, 1, 0}, FrequencyCase{"off_2g_grid", 2413, 1, 0},
                      FrequencyCase{"ch14_is_not_on_the_grid", 2477, 1, 0}, FrequencyCase{"ch34", 5170, 34, 0},
                      FrequencyCase{"ch36", 5180, 36, 0}, FrequencyCase{"ch48", 5240, 48, 0},
                      FrequencyCase{"odd_5175_not_listed", 5175, 1, 0}, FrequencyCase{"5250_not_listed", 5250, 1, 0},
                      FrequencyCase{"ch52", 5260, 52, 0}, FrequencyCase{"ch64", 5320, 64, 0},
                      FrequencyCase{"5340_not_listed", 5340, 1, 0}, FrequencyCase{"ch100", 5500, 100, 0},
                      FrequencyCase{"ch140", 5700, 140, 0}, FrequencyCase{"ch144_not_listed", 5720, 1, 0},
                      FrequencyCase{"ch149", 5745, 149, 1}, FrequencyCase{"ch153", 5765, 153, 1},
                      FrequencyCase{"ch157", 5785, 157, 1}, FrequencyCase{"ch161", 5805, 161, 1},
                      FrequencyCase{"ch165", 5825, 165, 1}, FrequencyCase{"off_upper_step", 5755, 1, 0},
                      FrequencyCase{"above_upper_band", 5845, 1, 0}, FrequencyCase{"zero", 0, 1, 0},
                      FrequencyCase{"largest", 0xFFFF, 1, 0}),
    CaseName<FrequencyCase>);

// The lines string holds one digit per flag line, in output order, which is also the order of
// channel flag bits 4 to 11. For example, 0x00A0 has bits 5 and 7 set and reads "01010000".
struct ChannelFlagCase {
  const char* desc;
  uint16_t mhz;
  uint16_t channel_flags;
  const char* lines;  // Turbo, CCK, OFDM, Spectrum_2GHZ, Spectrum_5GHZ, Passive, DynamicCCK_OFDM, GFSK
  uint32_t phy_flags;
};
void PrintTo(const ChannelFlagCase& c, std::ostream* os) { *os << c.desc; }

class PpiChannelFlags : public ::testing::TestWithParam<ChannelFlagCase> {};

TEST_P(PpiChannelFlags, LinesAndPhyFlags) {
  const ChannelFlagCase& c = GetParam();
  PpiFields f;
  f.frequency = c.mhz;
  f.channel_flags = c.channel_flags;
  const Decoded d = Decode(WLANDEC_KIND_PPI, PpiHex(f) + kAck);
  // Must stay in the order in which the decoder writes the lines, because entry i is paired with
  // digit i of the case.
  static const char* const kNames[] = {"Turbo",           "CCK", "OFDM", "Spectrum_2GHZ", "Spectrum_5GHZ", "Passive",
                                       "DynamicCCK_OFDM", "GFSK"};
  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i)
    expected.push_back(std::string("<") + kNames[i] + ">" + c.lines[i] + "</" + kNames[i] + ">");
  const std::vector<std::string> lines = PpiLines(d.text);
  // Guards the iterator range below: with fewer than 23 lines it would run past the end of the
  // vector.
  ASSERT_EQ(29u, lines.size());
  EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + 15, lines.begin() + 23));
  EXPECT_EQ(c.phy_flags, +d.mi.PhyFlags);
}

// In PhyFlags, the 5 GHz flag gives 1, CCK gives 2 and OFDM gives 4; the other channel flags add
// nothing. So 0x0460 gives 2 + 4 = 6. At 5745 MHz both the frequency and the flag ask for bit 0,
// and the result is still 5, the same as at 5180 where the flag alone sets it.
INSTANTIATE_TEST_SUITE_P(Cases, PpiChannelFlags,
                         ::testing::Values(ChannelFlagCase{"none", 2437, 0x0000, "00000000", 0},
                                           ChannelFlagCase{"cck_2ghz", 2437, 0x00A0, "01010000", 2},
                                           ChannelFlagCase{"ofdm_2ghz", 2437, 0x00C0, "00110000", 4},
                                           ChannelFlagCase{"dynamic_cck_ofdm", 2437, 0x0460, "01100010", 6},
                                           ChannelFlagCase{"ofdm_5ghz_upper_band", 5745, 0x0140, "00101000", 5},
                                           ChannelFlagCase{"ofdm_5ghz_lower_band", 5180, 0x0140, "00101000", 5},
                                           ChannelFlagCase{"5ghz_flag_alone", 5180, 0x0100, "00001000", 1},
                                           ChannelFlagCase{"turbo", 2437, 0x0010, "10000000", 0},
                                           ChannelFlagCase{"passive", 2437, 0x0200, "00000100", 0},
                                           ChannelFlagCase{"gfsk", 2437, 0x0800, "00000001", 0},
                                           ChannelFlagCase{"bits_outside_4_to_11", 2437, 0xF00F, "00000000", 0},
                                           ChannelFlagCase{"every_flag", 5825, 0x0FF0, "11111111", 7}),
                         CaseName<ChannelFlagCase>);

// Raw signal and noise bytes with the signed values they must decode to.
struct SignalCase {
  const char* desc;
  uint8_t signal;
  uint8_t noise;
  int32_t signal_dbm;
  int32_t noise_dbm;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.desc; }

class PpiSignal : public ::testing::TestWithParam<SignalCase> {};

// Checks sign extension: the bytes are 8-bit two's complement, so 0x80 must come out as -128 in
// both text and record, not as 128.
TEST_P(PpiSignal, SignedDbmAndSignalToNoise) {
  const SignalCase& c = GetParam();
  PpiFields f;
  f.signal = c.signal;
  f.noise = c.noise;
  const Decoded d = Decode(WLANDEC_KIND_PPI, PpiHex(f) + kAck);
  EXPECT_EQ(std::to_string(c.signal_dbm) + " dBm", Field(d.text, "AntennaSignal"));
  EXPECT_EQ(std::to_string(c.noise_dbm) + " dBm", Field(d.text, "AntennaNoise"));
  EXPECT_EQ(c.signal_dbm, +d.mi.SignalDbm);
  EXPECT_EQ(c.noise_dbm, +d.mi.NoiseDbm);
  // The difference needs more than 8 bits: the extremes give 127 - (-128) = 255, and
  // noise_above_signal gives -255.
  EXPECT_EQ(c.signal_dbm - c.noise_dbm, +d.mi.SignalToNoise);
}

INSTANTIATE_TEST_SUITE_P(Cases, PpiSignal,
                         ::testing::Values(SignalCase{"typical", 0xC4, 0xA1, -60, -95},
                                           SignalCase{"zero", 0x00, 0x00, 0, 0},
                                           SignalCase{"minus_one", 0xFF, 0xFE, -1, -2},
                                           SignalCase{"extremes", 0x7F, 0x80, 127, -128},
                                           SignalCase{"noise_above_signal", 0x80, 0x7F, -128, 127}),
                         CaseName<SignalCase>);

TEST(PpiHeader, DltIsSigned32Bit) {
  // DLT bytes FF FF FF FF
  std::vector<uint8_t> frame = Hex(PpiHex({}) + kAck);
  // Bytes 4 to 7 are the DLT, behind the version, the alignment byte and the two length bytes.
  // PpiHex has no field for it, so the bytes are patched after conversion.
  for (int i = 4; i < 8; ++i) frame[static_cast<std::size_t>(i)] = 0xFF;
  EXPECT_EQ("-1", Field(Decode(WLANDEC_KIND_PPI, frame).text, "DLT"));
}

// ---------------------------------------------------------------- Radiotap

std::vector<std::string> RadiotapLines(const std::string& text) { return Section(text, "<Radiotap>", "</Radiotap>"); }

TEST(RadiotapHeader, RendersEveryLine) {
  // present flags 0x0000482F: TSFT, Flags, Rate, Channel, DBMAntennaSignal,
  // Antenna, RxFlags; flags byte 0x11 (CFP and FCS-at-end)
  RadiotapFields f;
  // Bit 0 is the one that the CFP line shows. Bit 4 is set as well and must leave no line of its
  // own.
  f.flags = 0x11;
  const Decoded d = Decode(WLANDEC_KIND_RADIOTAP, RadiotapHex(f) + kAck);
  // 0x482F has bits 0, 1, 2, 3, 5, 11 and 14 set, which are the seven lines reading 1. The group
  // ends after CFP: the rate, channel, signal and antenna bytes that RadiotapHex writes behind the
  // flags byte get no line, although their present bits are set.
  const std::vector<std::string> expected = {
      "<Radiotap>",
      "<Version>0</Version>",
      "<pad>0</pad>",
      "<Length>26</Length>",
      "<PresentFlags>",
      "<TSFT>1</TSFT>",
      "<Flags>1</Flags>",
      "<Rate>1</Rate>",
      "<Channel>1</Channel>",
      "<FHSS>0</FHSS>",
      "<DBMAntennaSignal>1</DBMAntennaSignal>",
      "<DBMAntennaNoise>0</DBMAntennaNoise>",
      "<LockQuality>0</LockQuality>",
      "<TxAttenuation>0</TxAttenuation>",
      "<DBTxAttenuation>0</DBTxAttenuation>",
      "<DBMTxAttenuation>0</DBMTxAttenuation>",
      "<Antenna>1</Antenna>",
      "<DBAntennaSignal>0</DBAntennaSignal>",
      "<DBAntennaNoise>0</DBAntennaNoise>",
      "<RxFlags>1</RxFlags>",
      "<ChannelEx>0</ChannelEx>",
      "<Ext>0</Ext>",
      "</PresentFlags>",
      "<MACTimeStamp>72623859790382856</MACTimeStamp>",
      "<CFP>1</CFP>",
      "</Radiotap>",
  };
  EXPECT_EQ(expected, RadiotapLines(d.text));
  EXPECT_EQ(0u, d.text.find("<Message>\n<Radiotap>\n"));
  EXPECT_NE(std::string::npos, d.text.find("</Radiotap>\n<FrameControl>\n"));
  EXPECT_EQ(1, d.result);
  // The ACK text shows that the decoder went on at byte 26, directly behind the fixed header,
  // where D4 lies.
  EXPECT_EQ("Control_ACK_Messages", Field(d.text, "Subtype"));
}

TEST(RadiotapHeader, StoresNothingAndSetsNoFcsFlag) {
  // The Radiotap flags byte says FCS at end (0x10) and an FCS follows the
  // ACK: only a PPI header makes the frame decoders show an FCS.
  RadiotapFields f;
  f.flags = 0x10;
  const Decoded d = Decode(WLANDEC_KIND_RADIOTAP, RadiotapHex(f) + kAck + "11223344");
  EXPECT_EQ("<missing>", Field(d.text, "FCS"));
  // The header bytes do carry a timestamp, a channel, a signal and a noise value, so these zeros
  // show that the decoder leaves the records alone, not that the input was empty.
  EXPECT_EQ(0u, +d.mi.CaptureTimestamp);
  EXPECT_EQ(0u, +d.mi.PhyFlags);
  EXPECT_EQ(0, +d.mi.CaptureChannelFrequency);
  EXPECT_EQ(0, +d.mi.CaptureChannelNumber);
  EXPECT_EQ(0, +d.mi.CaptureRate);
  EXPECT_EQ(0, +d.mi.SignalDbm);
  EXPECT_EQ(0, +d.mi.NoiseDbm);
  EXPECT_EQ(0, +d.mi.FcsStatus);
  EXPECT_EQ(0, +d.mi.FcsErrorBytes);
  EXPECT_EQ(0, +d.ai.ChannelNumber);
  EXPECT_EQ(0, +d.ai.FcsInvalid);
}

struct PresentCase {
  const char* desc;
  uint32_t present;
  const char* lines;  // the 17 lines in order, TSFT first, Ext last
};
void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.desc; }

class RadiotapPresent : public ::testing::TestWithParam<PresentCase> {};

// Reads the digit out of each present-flag line and joins the 17 digits into one string, so that a
// whole present word is compared at once.
TEST_P(RadiotapPresent, OneLinePerNamedBit) {
  const PresentCase& c = GetParam();
  RadiotapFields f;
  f.present = c.present;
  const std::vector<std::string> all = RadiotapLines(Decode(WLANDEC_KIND_RADIOTAP, RadiotapHex(f) + kAck).text);
  ASSERT_EQ(26u, all.size());
  std::string values;
  for (std::size_t i = 5; i < 22; ++i) {
    const std::string& line = all[i];
    const std::size_t open_end = line.find('>');
    // Cuts out the text between the first '>' and the next '<'. In "<TSFT>1</TSFT>" these are at 5
    // and 7, so the length is 7 - 5 - 1 = 1 and the value is "1".
    values += line.substr(open_end + 1, line.find('<', open_end) - open_end - 1);
  }
  EXPECT_EQ(c.lines, values);
}

// Bits 0 to 14 map to the first 15 lines, then bit 18 to ChannelEx and bit 31 to Ext. 0x7FFB8003
// sets bits 15 to 17 and 19 to 30 besides the two lowest, and must read the same as 0x00000003.
INSTANTIATE_TEST_SUITE_P(Cases, RadiotapPresent,
                         ::testing::Values(PresentCase{"none", 0x00000000, "00000000000000000"},
                                           PresentCase{"tsft_and_flags", 0x00000003, "11000000000000000"},
                                           PresentCase{"unnamed_bits_change_nothing", 0x7FFB8003, "11000000000000000"},
                                           PresentCase{"rx_flags_bit_14", 0x00004000, "00000000000000100"},
                                           PresentCase{"channel_ex_bit_18", 0x00040000, "00000000000000010"},
                                           PresentCase{"ext_bit_31", 0x80000000, "00000000000000001"},
                                           PresentCase{"every_bit", 0xFFFFFFFF, "11111111111111111"}),
                         CaseName<PresentCase>);

TEST(RadiotapHeader, CfpIsBitZeroOfTheFlagsByte) {
  // The first pair spells out its type because the list's element type is deduced from it; the
  // bare braces after it could not supply one. 0xFE sets every bit but the lowest, so a test for
  // nonzero flags would fail here.
  for (const auto& [flags, cfp] : {std::pair<uint8_t, const char*>{0x01, "1"}, {0xFE, "0"}, {0xFF, "1"}, {0x00, "0"}}) {
    SCOPED_TRACE(static_cast<int>(flags));
    RadiotapFields f;
    f.flags = flags;
    EXPECT_EQ(cfp, Field(Decode(WLANDEC_KIND_RADIOTAP, RadiotapHex(f) + kAck).text, "CFP"));
  }
}

// ---------------------------------------------------------------- metadata

TEST(MetadataHeader, RendersEveryLineFromItsOddOffsets) {
  const Decoded d = Decode(WLANDEC_KIND_METADATA, MetadataHex({}) + kAck);
  // The version takes one byte and the length two, so the four-byte fields start at the odd
  // offsets 3, 7, 11, 15 and 19. Mode bytes 11 22 33 44 read as 0x44332211 = 1144201745, and flags
  // 01 00 00 80 as 0x80000001, shown signed as -2147483647. The rate is shown as the raw 108,
  // without a unit.
  const std::vector<std::string> expected = {
      "<MetaData>",
      "<Version>2</Version>",
      "<Length>32</Length>",
      "<Extensible_Station_Mode>1144201745</Extensible_Station_Mode>",
      "<Flags>-2147483647</Flags>",
      "<PhyType>7</PhyType>",
      "<Channel>6</Channel>",
      "<lRSSI>-60</lRSSI>",
      "<Rate>108</Rate>",
      "<TimeStamp>4328719365</TimeStamp>",
      "</MetaData>",
  };
  EXPECT_EQ(expected, Section(d.text, "<MetaData>", "</MetaData>"));
  EXPECT_EQ(0u, d.text.find("<Message>\n<MetaData>\n"));
  EXPECT_NE(std::string::npos, d.text.find("</MetaData>\n<FrameControl>\n"));
  EXPECT_EQ(7u, +d.mi.PhyFlags);
  EXPECT_EQ(-60, +d.mi.SignalDbm);
  EXPECT_EQ(0x0000000102030405ull, +d.mi.CaptureTimestamp);
  // Nothing of the PPI figures.
  EXPECT_EQ(0, +d.mi.NoiseDbm);
  // SignalDbm is -60 here, yet the ratio stays 0 because this header brings no noise figure.
  // Likewise, the Channel line shows 6 while the channel records stay 0.
  EXPECT_EQ(0, +d.mi.SignalToNoise);
  EXPECT_EQ(0, +d.mi.CaptureChannelNumber);
  EXPECT_EQ(0, +d.ai.ChannelNumber);
  EXPECT_EQ(0, +d.mi.FcsStatus);
}

// Unlike the PPI path, which sets single bits from the channel flags, the metadata value is stored
// unchanged as all 32 bits. The text shows the same bits signed, hence -1.
TEST(MetadataHeader, PhyTypeReplacesTheWholeWord) {
  MetadataFields f;
  f.phy_type = 0xFFFFFFFF;
  const Decoded d = Decode(WLANDEC_KIND_METADATA, MetadataHex(f) + kAck);
  EXPECT_EQ("-1", Field(d.text, "PhyType"));
  EXPECT_EQ(0xFFFFFFFFu, +d.mi.PhyFlags);
}

TEST(MetadataHeader, SetsNoFcsFlag) {
  // ACK with 4 more bytes that a PPI header would have called its FCS
  const Decoded d = Decode(WLANDEC_KIND_METADATA, MetadataHex({}) + kAck + "11223344");
  EXPECT_EQ("<missing>", Field(d.text, "FCS"));
  EXPECT_EQ(0, +d.ai.FcsInvalid);
  EXPECT_EQ(0, +d.mi.FcsStatus);
}

// ------------------------------------------- where frame control is found

struct OffsetCase {
  const char* desc;
  int32_t kind;
  std::string header;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.desc; }

class FrameControlOffset : public ::testing::TestWithParam<OffsetCase> {};

// Clears the default FCS-present flag along with setting the length, because the beacon used with
// these headers carries no FCS.
PpiFields PpiWithLength(uint16_t length) {
  PpiFields f;
  f.header_length = length;
  f.flags = 0;
  return f;
}
RadiotapFields RadiotapWithLength(uint16_t length) {
  RadiotapFields f;
  f.length = length;
  return f;
}
MetadataFields MetadataWithLength(uint16_t length) {
  MetadataFields f;
  f.length = length;
  return f;
}

// The length field must not steer the cursor: frame control is read behind the fixed 32 bytes of
// PPI and metadata or the 26 of Radiotap, whatever the field claims.
TEST_P(FrameControlOffset, RightBehindTheFixedHeader) {
  const OffsetCase& c = GetParam();
  // beacon frame control (80 00) right behind the header; the last header
  // bytes and the frame's own would each give another frame kind when read
  // one or two bytes off
  const Decoded d = Decode(c.kind, c.header + "80 00 0000 FFFFFFFFFFFF 001122334455 001122334455 1000");
  EXPECT_EQ("Management_Beacon_Messages", Field(d.text, "Subtype"));
  EXPECT_EQ(static_cast<int32_t>(0x80080000u), +d.mi.TypeSubtypeCode);
  EXPECT_EQ(0, +d.ai.FrameControlFlags);
  // The frame stops after its 24-byte MAC header, without the beacon's fixed fields, and the
  // decode still reports 1.
  EXPECT_EQ(1, d.result);
}

// The wrong lengths lie on both sides of the fixed size. With 64 taken at its word, the cursor
// would pass the end of the capture, 32 + 24 = 56 bytes for PPI, read zeros there and give an
// association request instead of a beacon.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameControlOffset,
    ::testing::Values(
        OffsetCase{"ppi_32", WLANDEC_KIND_PPI, PpiHex(PpiWithLength(32))},
        OffsetCase{"ppi_length_field_64", WLANDEC_KIND_PPI, PpiHex(PpiWithLength(64))},
        OffsetCase{"ppi_length_field_8", WLANDEC_KIND_PPI, PpiHex(PpiWithLength(8))},
        OffsetCase{"metadata_32", WLANDEC_KIND_METADATA, MetadataHex({})},
        OffsetCase{"metadata_length_field_48", WLANDEC_KIND_METADATA, MetadataHex(MetadataWithLength(48))},
        OffsetCase{"metadata_length_field_0", WLANDEC_KIND_METADATA, MetadataHex(MetadataWithLength(0))},
        OffsetCase{"radiotap_26", WLANDEC_KIND_RADIOTAP, RadiotapHex({})},
        OffsetCase{"radiotap_length_field_18", WLANDEC_KIND_RADIOTAP, RadiotapHex(RadiotapWithLength(18))},
        OffsetCase{"radiotap_length_field_64", WLANDEC_KIND_RADIOTAP, RadiotapHex(RadiotapWithLength(64))}),
    CaseName<OffsetCase>);

TEST(CaptureHeaders, ShortCaptureReadsZerosPastTheEnd) {
  // 5 bytes of a PPI header and nothing else: every later field reads 0
  const Decoded ppi = Decode(WLANDEC_KIND_PPI, "00 00 20 00 69");
  EXPECT_EQ("0", Field(ppi.text, "TSFT"));
  EXPECT_EQ("0.00 Mbps", Field(ppi.text, "Rate"));
  // A missing frequency reads as 0, which is not in the channel list, so the fallback channel 1 is
  // shown and also stored.
  EXPECT_EQ("0, ChannelNo 1", Field(ppi.text, "ChannelFrequency"));
  EXPECT_EQ("0 dBm", Field(ppi.text, "AntennaSignal"));
  EXPECT_EQ(1, +ppi.mi.CaptureChannelNumber);
  // Running out of bytes inside the header does not end the decode: the group is closed and frame
  // control still follows.
  EXPECT_NE(std::string::npos, ppi.text.find("</PPIHeader>\n<FrameControl>\n"));
  const Decoded radiotap = Decode(WLANDEC_KIND_RADIOTAP, "00 00");
  EXPECT_EQ("0", Field(radiotap.text, "MACTimeStamp"));
  const Decoded metadata = Decode(WLANDEC_KIND_METADATA, "02");
  EXPECT_EQ("0", Field(metadata.text, "TimeStamp"));
}

// ---------------------------------------------------------------- timestamps

// The 64-bit timestamp of each header, shown as an unsigned number; only the
// PPI and metadata ones reach MessageInfo.CaptureTimestamp.
struct TimestampCase {
  // line is the tag that shows the timestamp for this header kind; recorded tells whether the
  // value must also reach the record.
  const char* desc;
  int32_t kind;
  const char* line;
  uint64_t value;
  bool recorded;
};
void PrintTo(const TimestampCase& c, std::ostream* os) { *os << c.desc; }

// Builds a header of the given kind with its default fields and this timestamp.
std::string HeaderWithTimestamp(int32_t kind, uint64_t value) {
  switch (kind) {
    case WLANDEC_KIND_PPI: {
      PpiFields f;
      f.tsft = value;
      return PpiHex(f);
    }
    case WLANDEC_KIND_RADIOTAP: {
      RadiotapFields f;
      f.mac_time = value;
      return RadiotapHex(f);
    }
    // Metadata has no label of its own, so any kind other than PPI and Radiotap ends up here; a
    // new header kind needs its own case.
    default: {
      MetadataFields f;
      f.timestamp = value;
      return MetadataHex(f);
    }
  }
}

class CaptureTimestamp : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(CaptureTimestamp, ShownAndStoredUnsigned) {
  const TimestampCase& c = GetParam();
  const Decoded d = Decode(c.kind, HeaderWithTimestamp(c.kind, c.value) + kAck);
  EXPECT_EQ(std::to_string(c.value), Field(d.text, c.line));
  // Where the value is not recorded, the field must still be 0, so a Radiotap time that leaked
  // into the record would fail.
  EXPECT_EQ(c.recorded ? c.value : 0, +d.mi.CaptureTimestamp);
}

// The top-bit and all-ones values would show as negative numbers if the text were made from a
// signed type: ~0ull must print as 18446744073709551615, not -1.
INSTANTIATE_TEST_SUITE_P(
    Headers, CaptureTimestamp,
    ::testing::Values(
        TimestampCase{"ppi_top_bit", WLANDEC_KIND_PPI, "TSFT", 0x8000000000000001ull, true},
        TimestampCase{"ppi_all_ones", WLANDEC_KIND_PPI, "TSFT", ~0ull, true},
        TimestampCase{"ppi_zero", WLANDEC_KIND_PPI, "TSFT", 0, true},
        TimestampCase{"radiotap_top_bit", WLANDEC_KIND_RADIOTAP, "MACTimeStamp", 0x8000000000000000ull, false},
        TimestampCase{"radiotap_all_ones", WLANDEC_KIND_RADIOTAP, "MACTimeStamp", ~0ull, false},
        TimestampCase{"metadata_top_bit", WLANDEC_KIND_METADATA, "TimeStamp", 0x8000000000000001ull, true}),
    CaseName<TimestampCase>);

}  // namespace
}  // namespace wlandec::test
