// The capture tool's own pieces: capture header readers, the adapter that
// hands frames to the library, the FCS check, frame ranges and the JSON text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_headers.h"
#include "capture_reader.h"
#include "crc32.h"
#include "hex_fixture.h"
#include "jobs.h"
#include "link_adapter.h"
#include "run_options.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

using fixture::Hex;

RadioInfo Radiotap(const std::string& hex) {
  const std::vector<uint8_t> b = Hex(hex);
  return ReadRadiotap(ByteSpan(b.data(), b.size()));
}

TEST(Crc32, StandardCheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  // Every length around the eight-byte steps.
  std::vector<uint8_t> bytes(40);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 1);
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= bytes[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    EXPECT_EQ(Crc32(bytes.data(), n), c ^ 0xFFFFFFFFu) << n;
  }
}

TEST(Crc32, FcsMatchesLittleEndianTrailer) {
  // "123456789" followed by its CRC-32 26 39 F4 CB.
  const std::vector<uint8_t> frame = Hex("313233343536373839 2639F4CB");
  EXPECT_TRUE(FcsMatches(frame.data(), frame.size()));
  EXPECT_FALSE(FcsMatches(frame.data(), frame.size() - 1));
  EXPECT_FALSE(FcsMatches(frame.data(), 3));
}

struct RadiotapCase {
  const char* desc;
  const char* hex;
  uint32_t header_length;
  bool damaged;
  bool has_tsft;
  uint64_t tsft;
  bool fcs_known;
  bool fcs_at_end;
  uint16_t frequency;
  bool has_signal;
  int8_t signal;
};

class RadiotapWalk : public testing::TestWithParam<RadiotapCase> {};

TEST_P(RadiotapWalk, FindsFieldsAndFrameStart) {
  const RadiotapCase& c = GetParam();
  const RadioInfo r = Radiotap(c.hex);
  EXPECT_EQ(!r.damage.empty(), c.damaged) << r.damage;
  if (c.damaged) return;
  EXPECT_EQ(r.header_length, c.header_length);
  EXPECT_EQ(r.has_tsft, c.has_tsft);
  if (c.has_tsft) {
    EXPECT_EQ(r.tsft, c.tsft);
  }
  EXPECT_EQ(r.fcs_known, c.fcs_known);
  EXPECT_EQ(r.fcs_at_end, c.fcs_at_end);
  EXPECT_EQ(r.frequency, c.frequency);
  EXPECT_EQ(r.has_signal, c.has_signal);
  if (c.has_signal) {
    EXPECT_EQ(r.signal_dbm, c.signal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RadiotapWalk,
    testing::Values(
        // version 0, length 8, no fields
        RadiotapCase{"Minimal", "00 00 0800 00000000", 8, false, false, 0, false, false, 0, false, 0},
        // TSFT at 8, then Flags (FCS at end) at 16
        RadiotapCase{"TsftThenFlags", "00 00 1100 03000000 0102030405060708 10", 17, false, true, 0x0807060504030201ull,
                     true, true, 0, false, 0},
        // Flags, Channel (aligned to 2: one pad byte) 2437 MHz, dBm signal -60
        RadiotapCase{"ChannelAlignedToTwo", "00 00 0F00 2A000000 00 00 8509 A000 C4", 15, false, false, 0, true, false,
                     2437, true, -60},
        // Flags, XChannel (aligned to 4: three pad bytes) 2412 MHz
        RadiotapCase{"XChannelAlignedToFour", "00 00 1400 02000400 00 000000 A0000000 6C09 01 00", 20, false, false, 0,
                     true, false, 2412, false, 0},
        // two Radiotap namespaces: the frame's signal -50, then antenna 0's -55
        RadiotapCase{"FirstNamespaceSpeaksForTheFrame", "00 00 1000 200000A0 20000000 CE C9 0000 0000 0000", 16, false,
                     false, 0, false, false, 0, true, -50},
        // a vendor namespace (OUI 00:11:22, 3 bytes of data) whose words claim
        // every field, skipped whole; then the Radiotap namespace again with
        // dBm signal -40
        RadiotapCase{"VendorNamespaceSkipped", "00 00 1A00 000000C0 FFFFFFA0 20000000 001122 00 0300 AABBCC D8 00", 26,
                     false, false, 0, false, false, 0, true, -40},
        // Flags and Channel 5790 MHz, then TLVs (bit 28), which are not walked
        RadiotapCase{"TlvsEndTheWalk", "00 00 1000 0A000010 00 00 9E16 0001 FFFF", 16, false, false, 0, true, false,
                     5790, false, 0},
        // Flags, then an extended word of the same namespace: its field 32 is
        // unknown, the walk ends, the frame still starts at the length
        RadiotapCase{"UnknownFieldEndsTheWalk", "00 00 1000 02000080 01000000 10 000000", 16, false, false, 0, true,
                     true, 0, false, 0},
        RadiotapCase{"LengthBeyondPacket", "00 00 4000 00000000", 0, true, false, 0, false, false, 0, false, 0},
        RadiotapCase{"LengthBelowEight", "00 00 0400 00000000", 0, true, false, 0, false, false, 0, false, 0},
        RadiotapCase{"UnknownVersion", "01 00 0800 00000000", 0, true, false, 0, false, false, 0, false, 0},
        // an extended present word promised but past the 8-byte header
        RadiotapCase{"PresentWordsPastHeader", "00 00 0800 00000080 00000000", 0, true, false, 0, false, false, 0,
                     false, 0},
        RadiotapCase{"CutBeforeLength", "00 00 08", 0, true, false, 0, false, false, 0, false, 0}),
    [](const testing::TestParamInfo<RadiotapCase>& p) { return p.param.desc; });

TEST(Radiotap, FixedFormIsTwentySixBytesWithTsftAndFlags) {
  // TSFT, Flags, Rate, Channel, signal, noise, Antenna, dB signal: 26 bytes
  const std::string fixed = "00 00 1A00 6F180000 1111111111111111 00 02 6C09 A000 D6 A6 01 28";
  EXPECT_TRUE(Radiotap(fixed).radiotap_fixed_form);
  // the same 26 bytes without TSFT put Flags at offset 8, not 16
  EXPECT_FALSE(
      Radiotap("00 00 1A00 6E180000 00 02 6C09 A000 D6 A6 01 28 000000000000000000000000").radiotap_fixed_form);
  EXPECT_FALSE(Radiotap("00 00 0800 00000000").radiotap_fixed_form);
}

TEST(Ppi, CommonFieldFoundBehindOtherFields) {
  // PPI, aligned fields, length 44: a 5-byte field 7 (padded to 8), then
  // 802.11-Common: TSFT 1, flags FCS present + invalid, rate 108, 5180 MHz,
  // OFDM|5 GHz, signal -70, noise -95
  const std::vector<uint8_t> b =
      Hex("00 01 2C00 69000000"
          "0700 0500 AABBCCDDEE 000000"
          "0200 1400 0100000000000000 0500 6C00 3C14 4001 00 00 BA A1");
  const RadioInfo r = ReadPpi(ByteSpan(b.data(), b.size()));
  ASSERT_TRUE(r.damage.empty()) << r.damage;
  EXPECT_EQ(r.header_length, 44u);
  EXPECT_EQ(r.tsft, 1u);
  EXPECT_TRUE(r.fcs_known && r.fcs_at_end && r.fcs_flagged_bad);
  EXPECT_EQ(r.rate, 108);
  EXPECT_EQ(r.frequency, 5180);
  EXPECT_EQ(r.channel_flags, 0x0140);
  EXPECT_EQ(r.signal_dbm, -70);
  EXPECT_EQ(r.noise_dbm, -95);
}

TEST(Ppi, WithoutCommonFieldSaysNothingOfTheFcs) {
  const std::vector<uint8_t> b = Hex("00 00 0C00 69000000 0400 0000");
  const RadioInfo r = ReadPpi(ByteSpan(b.data(), b.size()));
  EXPECT_TRUE(r.damage.empty());
  EXPECT_EQ(r.header_length, 12u);
  EXPECT_FALSE(r.fcs_known);
  const std::vector<uint8_t> cut = Hex("00 00 4000 69000000");
  EXPECT_FALSE(ReadPpi(ByteSpan(cut.data(), cut.size())).damage.empty());
}

TEST(Avs, BigEndianFieldsInLibraryUnits) {
  // AVS v1, length 64, MAC time 5, PHY type 4 (HR/DSSS), channel 6,
  // 110 x 100 kbit/s, SSI type 2 (dBm), signal -48, noise -92
  const std::vector<uint8_t> b =
      Hex("80211001 00000040 0000000000000005 0000000000000000 00000004 00000006 0000006E 00000000"
          "00000000 00000002 FFFFFFD0 FFFFFFA4 00000000 00000000");
  const RadioInfo r = ReadAvs(ByteSpan(b.data(), b.size()));
  ASSERT_TRUE(r.damage.empty()) << r.damage;
  EXPECT_EQ(r.header_length, 64u);
  EXPECT_EQ(r.tsft, 5u);
  EXPECT_EQ(r.frequency, 2437);
  EXPECT_EQ(r.channel_flags, 0x00A0);
  EXPECT_EQ(r.rate, 22);  // 11 Mb/s in 500 kbit/s units
  EXPECT_TRUE(r.has_signal && r.has_noise);
  EXPECT_EQ(r.signal_dbm, -48);
  EXPECT_EQ(r.noise_dbm, -92);
  EXPECT_FALSE(r.fcs_known);
}

// A data frame, ToDS, 24-byte header and 4 payload bytes, with its FCS.
std::vector<uint8_t> DataWithFcs() {
  std::vector<uint8_t> f = Hex("0801 0000 001122334455 66778899AABB 001122334466 1000 DEADBEEF");
  const uint32_t crc = Crc32(f.data(), f.size());
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return f;
}

TEST(Adapter, RawFrameWithFcsGoesBehindPpiWithTrailer) {
  AdapterConfig config;
  config.linktype = kLinkIeee80211;
  config.silent_frames_have_fcs = true;
  const std::vector<uint8_t> frame = DataWithFcs();
  std::vector<uint8_t> out(kAdaptedCapacity);
  AdaptedFrame a;
  AdaptPacket(config, frame.data(), static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(frame.size()),
              out.data(), &a);
  ASSERT_TRUE(a.damage.empty());
  EXPECT_EQ(a.flags, WLANDEC_FLAGS(WLANDEC_KIND_PPI, 0));
  EXPECT_TRUE(a.fcs_present);
  EXPECT_FALSE(a.fcs_invalid);
  ASSERT_EQ(a.length, 32 + frame.size() + 4);
  // PPI header: version 0, flags 0, length 32, DLT 105, field 2 of 20 bytes,
  // FCS-present flag
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), Hex("00 00 2000 69000000 0200 1400"));
  EXPECT_EQ(out[20], 0x01);
  EXPECT_EQ(0, std::memcmp(out.data() + 32, frame.data(), frame.size()));
  // DataTextSize 0: nothing cut off
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 32 + static_cast<long>(frame.size()), out.begin() + a.length),
            Hex("00000000"));
}

TEST(Adapter, BadFcsReachesLibraryAsFcsInvalid) {
  AdapterConfig config;
  config.linktype = kLinkIeee80211;
  config.silent_frames_have_fcs = true;
  std::vector<uint8_t> frame = DataWithFcs();
  frame[frame.size() - 2] ^= 0x40;
  std::vector<uint8_t> out(kAdaptedCapacity);
  AdaptedFrame a;
  AdaptPacket(config, frame.data(), static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(frame.size()),
              out.data(), &a);
  EXPECT_TRUE(a.fcs_present && a.fcs_invalid);
  EXPECT_EQ(out[20], 0x05);  // FCS present, FCS invalid
  MessageInfo mi{};
  GetMessageInfo(a.flags, static_cast<int32_t>(a.length), out.data(), &mi);
  EXPECT_EQ(mi.FcsStatus, 1);
  EXPECT_EQ(mi.FcsErrorBytes, static_cast<int32_t>(32 + frame.size()));
}

TEST(Adapter, CutDataFrameTrailerHoldsMissingBytes) {
  AdapterConfig config;
  config.linktype = kLinkIeee80211;
  const std::vector<uint8_t> frame = DataWithFcs();
  std::vector<uint8_t> out(kAdaptedCapacity);
  AdaptedFrame a;
  // 20 of 200 bytes captured: no FCS in sight, 180 bytes cut off
  AdaptPacket(config, frame.data(), 20, 200, out.data(), &a);
  EXPECT_EQ(a.flags, WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0));
  EXPECT_FALSE(a.fcs_present);
  EXPECT_TRUE(a.trailer);
  EXPECT_EQ(a.data_text_size, 180);
  EXPECT_EQ(a.length, 24u);
  MessageInfo mi{};
  GetMessageInfo(a.flags, static_cast<int32_t>(a.length), out.data(), &mi);
  // the library adds DataTextSize - 4 to the 24 bytes it got
  EXPECT_EQ(mi.TotalBytes, 200);
  EXPECT_EQ(mi.DataBytes, 200);
}

struct OriginalCase {
  const char* desc;
  int linktype;
  uint32_t original;
  int32_t data_text_size;
  int32_t total_bytes;  // tshark's frame.len for the same record
};

// 20 bytes of the data frame captured (behind an 8-byte Radiotap header
// without fields for 127, handed over behind a 32-byte PPI header).
const OriginalCase kOriginals[] = {
    {"plausible", kLinkIeee80211, 262145, 262125, 262145},
    {"largest_counted", kLinkIeee80211, 0x7FFFFFFF, 0x7FFFFFFF - 20, 0x7FFFFFFF},
    {"two_to_the_31", kLinkIeee80211, 0x80000000, 0x7FFFFFFF - 20, 0x7FFFFFFF},
    {"all_ones", kLinkIeee80211, 0xFFFFFFFF, 0x7FFFFFFF - 20, 0x7FFFFFFF},
    {"all_ones_behind_ppi", kLinkRadiotap, 0xFFFFFFFF, 0x7FFFFFFF - 32 - 20, 0x7FFFFFFF},
};

class AdapterOriginal : public ::testing::TestWithParam<OriginalCase> {};

TEST_P(AdapterOriginal, TrailerCountsWhatTheRecordsHold) {
  const OriginalCase& c = GetParam();
  AdapterConfig config;
  config.linktype = c.linktype;
  std::vector<uint8_t> packet = c.linktype == kLinkRadiotap ? Hex("00 00 0800 00000000") : std::vector<uint8_t>{};
  const std::vector<uint8_t> frame = DataWithFcs();
  packet.insert(packet.end(), frame.begin(), frame.begin() + 20);
  std::vector<uint8_t> out(kAdaptedCapacity);
  AdaptedFrame a;
  AdaptPacket(config, packet.data(), static_cast<uint32_t>(packet.size()), c.original, out.data(), &a);
  ASSERT_TRUE(a.trailer);
  EXPECT_EQ(a.data_text_size, c.data_text_size);
  MessageInfo mi{};
  GetMessageInfo(a.flags, static_cast<int32_t>(a.length), out.data(), &mi);
  EXPECT_EQ(mi.TotalBytes, c.total_bytes);
  EXPECT_EQ(mi.DataBytes, c.total_bytes);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AdapterOriginal, ::testing::ValuesIn(kOriginals),
                         [](const ::testing::TestParamInfo<OriginalCase>& p) { return std::string(p.param.desc); });

TEST(Adapter, NoTrailerAfterManagementOrControlFrames) {
  AdapterConfig config;
  config.linktype = kLinkIeee80211;
  // ACK to 00:11:22:33:44:55
  const std::vector<uint8_t> ack = Hex("D400 0000 001122334455");
  std::vector<uint8_t> out(kAdaptedCapacity);
  AdaptedFrame a;
  AdaptPacket(config, ack.data(), 10, 10, out.data(), &a);
  EXPECT_FALSE(a.trailer);
  EXPECT_EQ(a.length, 10u);
}

TEST(Adapter, RawModePassesBytesUnchanged) {
  AdapterConfig config;
  config.raw = true;
  config.raw_flags = WLANDEC_FLAGS(WLANDEC_KIND_RADIOTAP, 4);
  const std::vector<uint8_t> frame = DataWithFcs();
  std::vector<uint8_t> out(kAdaptedCapacity);
  AdaptedFrame a;
  AdaptPacket(config, frame.data(), static_cast<uint32_t>(frame.size()), 999, out.data(), &a);
  EXPECT_EQ(a.flags, config.raw_flags);
  EXPECT_EQ(a.length, frame.size());
  EXPECT_FALSE(a.trailer);
  EXPECT_EQ(0, std::memcmp(out.data(), frame.data(), frame.size()));
}

TEST(Adapter, ProbeFcsIgnoresFramesTheHeaderSpeaksFor) {
  const std::vector<uint8_t> frame = DataWithFcs();
  const FcsEvidence raw =
      ProbeFcs(kLinkIeee80211, frame.data(), static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(frame.size()));
  EXPECT_TRUE(raw.silent && raw.crc_matches);
  const FcsEvidence cut = ProbeFcs(kLinkIeee80211, frame.data(), 20, 200);
  EXPECT_FALSE(cut.silent);
  // Radiotap with Flags: the header says, the file's policy is not asked
  std::vector<uint8_t> rt = Hex("00 00 0900 02000000 10");
  rt.insert(rt.end(), frame.begin(), frame.end());
  EXPECT_FALSE(
      ProbeFcs(kLinkRadiotap, rt.data(), static_cast<uint32_t>(rt.size()), static_cast<uint32_t>(rt.size())).silent);
}

TEST(FrameRanges, ParsesListsAndOpenEnds) {
  FrameRanges r;
  std::string error;
  ASSERT_TRUE(r.Parse("3-5,10,20-", &error)) << error;
  EXPECT_FALSE(r.Contains(2));
  EXPECT_TRUE(r.Contains(3));
  EXPECT_TRUE(r.Contains(5));
  EXPECT_FALSE(r.Contains(6));
  EXPECT_TRUE(r.Contains(10));
  EXPECT_TRUE(r.Contains(1000000));
  ASSERT_TRUE(r.Parse("-4", &error));
  EXPECT_TRUE(r.Contains(1));
  EXPECT_EQ(r.last(), 4u);
  for (const char* bad : {"", "0", "5-3", "a", "1,,2", "-", "1-2-3"}) EXPECT_FALSE(r.Parse(bad, &error)) << bad;
}

TEST(TextFormat, JsonStringKeepsUtf8AndEscapesTheRest) {
  std::string out;
  // "é" in UTF-8, a lone 0xE9, a quote, a tab, a 4-byte emoji
  const std::vector<uint8_t> ssid = Hex("C3A9 E9 22 09 F09F9880");
  AppendJsonString(&out, ssid.data(), ssid.size());
  EXPECT_EQ(out, "\"\xC3\xA9\\u00e9\\\"\\u0009\xF0\x9F\x98\x80\"");
  out.clear();
  // a surrogate in UTF-8 form and an overlong encoding are not UTF-8
  const std::vector<uint8_t> bad = Hex("EDA080 C0AF");
  AppendJsonString(&out, bad.data(), bad.size());
  EXPECT_EQ(out, "\"\\u00ed\\u00a0\\u0080\\u00c0\\u00af\"");
}

TEST(TextFormat, TimesRatesAndAddresses) {
  std::string out;
  AppendTime(&out, 1247544851, 510087000);
  EXPECT_EQ(out, "1247544851.510087000");
  out.clear();
  AppendHalfUnits(&out, 11);
  out += ' ';
  AppendHalfUnits(&out, 108);
  EXPECT_EQ(out, "5.5 54");
  out.clear();
  const uint8_t mac[6] = {0x00, 0x1A, 0xFF, 0x01, 0x02, 0xAB};
  AppendMac(&out, mac);
  EXPECT_EQ(out, "00:1a:ff:01:02:ab");
}

TEST(Channels, FrequenciesAndNumbers) {
  EXPECT_EQ(ChannelFrequency(1), 2412);
  EXPECT_EQ(ChannelFrequency(14), 2484);
  EXPECT_EQ(ChannelFrequency(36), 5180);
  EXPECT_EQ(ChannelFrequency(0), 0);
  EXPECT_EQ(FrequencyChannel(2437), 6);
  EXPECT_EQ(FrequencyChannel(5825), 165);
  EXPECT_EQ(FrequencyChannel(5955), 1);   // 6 GHz
  EXPECT_EQ(FrequencyChannel(60480), 2);  // 60 GHz
  EXPECT_EQ(FrequencyChannel(2400), 0);
}

// ---- records behind the adapter's PPI header ---------------------------------

// Both records of an adapted packet from the capture library's path (the
// PPI fields handed to the decoder as the adapter wrote them) and from the
// public export reading the PPI header back: byte for byte the same. False
// with what differs.
struct RecordsCompared {
  bool behind_ppi = false;
  std::string difference;
};
RecordsCompared CompareRecords(const AdapterConfig& config, const uint8_t* packet, uint32_t caplen, uint32_t original) {
  RecordsCompared out;
  std::vector<uint8_t> adapted(kAdaptedCapacity);
  AdaptedFrame a;
  AdaptPacket(config, packet, caplen, original, adapted.data(), &a);
  if (!a.damage.empty() || a.skipped_linktype != 0) return out;
  out.behind_ppi = a.has_ppi;
  MessageInfo export_mi{};
  AirpInfo export_ai{};
  EXPECT_EQ(1,
            GetMessageInfoAndAirpInfo(a.flags, static_cast<int32_t>(a.length), adapted.data(), &export_mi, &export_ai));
  // Garbage in the records before the call: each path clears what it fills.
  MessageInfo mi;
  AirpInfo ai;
  MessageInfo mi_only;
  std::memset(&mi, 0x5A, sizeof mi);
  std::memset(&ai, 0x5A, sizeof ai);
  std::memset(&mi_only, 0x5A, sizeof mi_only);
  DecodeRecords(a, adapted.data(), &mi, &ai);
  DecodeRecords(a, adapted.data(), &mi_only, nullptr);
  if (std::memcmp(&mi, &export_mi, sizeof mi) != 0) out.difference = "MessageInfo";
  if (std::memcmp(&ai, &export_ai, sizeof ai) != 0) out.difference += " AirpInfo";
  if (std::memcmp(&mi_only, &export_mi, sizeof mi) != 0) out.difference += " MessageInfo without AirpInfo";
  return out;
}

// Every packet of every capture of the corpus and of the capture fuzzer's
// regressions, under both answers to a silent FCS.
TEST(RecordsBehindPpi, EveryCorpusFrameAsThePublicExportReadsIt) {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {WLANDEC_TEST_CORPUS_DIR, WLANDEC_TEST_FUZZ_DIR "/regressions-capture"})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  ASSERT_GT(files.size(), 20u);
  uint64_t behind_ppi = 0;
  for (const std::filesystem::path& file : files) {
    std::string error;
    std::unique_ptr<CaptureReader> reader = CaptureReader::Open(file.string(), &error);
    if (!reader) continue;  // a regression that is no capture at all
    PacketHeader header;
    const uint8_t* bytes = nullptr;
    uint64_t number = 0;
    while (reader->Next(&header, &bytes) == CaptureReader::Status::kPacket) {
      ++number;
      // A custom block is numbered as a frame, but is none of an interface.
      if ((header.notes & kNoteCustom) != 0 || header.interface >= reader->interface_count()) continue;
      for (const bool silent_fcs : {false, true}) {
        AdapterConfig config;
        config.linktype = reader->interface(header.interface).linktype;
        config.silent_frames_have_fcs = silent_fcs;
        const RecordsCompared r = CompareRecords(config, bytes, header.captured, header.original);
        behind_ppi += r.behind_ppi;
        ASSERT_EQ(r.difference, "") << file.filename() << " frame " << number << " silent FCS " << silent_fcs;
      }
    }
  }
  EXPECT_GT(behind_ppi, 1000u);
}

// Headers that carry every figure at its extremes, and cut ones.
TEST(RecordsBehindPpi, ExtremeFiguresAsThePublicExportReadsThem) {
  struct Case {
    const char* desc;
    int linktype;
    const char* hex;
  };
  const Case cases[] = {
      // Radiotap: TSFT all ones, Flags FCS at end + bad FCS, Rate 0xFF,
      // Channel 0xFFFF/0xFFFF, FHSS, signal -128, noise 127; then an ACK and its FCS.
      {"radiotap extremes", kLinkRadiotap,
       "00 00 1a 00 2f 00 00 00 ffffffffffffffff 50 ff ffff ffff 80 7f d4000000 0102030405 06 00000000"},
      // Radiotap: channel 5825 MHz OFDM 5 GHz, signal -30, noise -95, data frame.
      {"radiotap 5 GHz data", kLinkRadiotap,
       "00 00 10 00 2e 00 00 00 00 6c c1 16 40 01 e2 a1 0801 0000 010203040506 0a0b0c0d0e0f 0a0b0c0d0e0f 1000 aaaa"},
      // PPI with 802.11-Common: flags all set, rate 0xFFFF, 65535 MHz, every channel flag.
      {"ppi extremes", kLinkPpi,
       "00 00 20 00 69000000 0200 1400 ffffffffffffffff ffff ffff ffff ffff ff ff 80 80 c400 0000 010203040506"},
      // PPI whose common field is cut short: the frame follows the header length.
      {"ppi cut common field", kLinkPpi, "00 00 10 00 69000000 0200 1400 0102030405060708 b4000000 010203040506"},
      // AVS version 1 header, 5 GHz channel 165, then a beacon head.
      {"avs 5 GHz", kLinkAvs,
       "80211001 00000040 0000000000000001 0000000000000002 00000001 000000a5 0000006c 00000000 ffffffc4 ffffffa1 "
       "00000000 00000000 00000000 00000000 8000 0000 ffffffffffff 000102030405 000102030405 0000"},
      {"raw frame with FCS flag off", kLinkIeee80211, "c4000000 010203040506"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> packet = Hex(c.hex);
    for (const uint32_t extra : {0u, 100u}) {
      for (const bool silent_fcs : {false, true}) {
        AdapterConfig config;
        config.linktype = c.linktype;
        config.silent_frames_have_fcs = silent_fcs;
        const auto caplen = static_cast<uint32_t>(packet.size());
        const RecordsCompared r = CompareRecords(config, packet.data(), caplen, caplen + extra);
        EXPECT_EQ(r.difference, "") << c.desc;
      }
    }
  }
}

}  // namespace
}  // namespace wlandec::capture
