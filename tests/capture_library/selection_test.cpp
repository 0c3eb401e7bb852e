// Which frames a selection keeps: the record selections on hand-built
// MessageInfo records, and --bpf through libpcap on small frames.
#include "selection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hex_fixture.h"
#include "run_options.h"

namespace wlandec::capture {
namespace {

// Selections spelled as the tool's options: "--type", "mgmt", ...
RunOptions Parsed(const std::vector<std::string>& args) {
  RunOptions o;
  SelectionText texts;
  std::string error;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2)
    EXPECT_TRUE(texts.Add(args[i].substr(2), args[i + 1], &o, &error)) << error;
  EXPECT_TRUE(texts.Finish(&o, &error)) << error;
  return o;
}

using fixture::Hex;

// ---- records and frames -----------------------------------------------------------

// A frame as the selection sees it: the library's message code (the upper
// half of TypeSubtypeCode; 0: not decoded) and the frame's own bytes, from
// frame control on, without FCS.
struct Frame {
  uint32_t code;
  std::string hex;
};

MessageInfo Build(const Frame& f) {
  MessageInfo mi;
  std::memset(&mi, 0, sizeof mi);
  const uint32_t code = f.code << 16;
  const uint8_t code_bytes[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                                 static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 24)};
  std::memcpy(&mi.TypeSubtypeCode, code_bytes, 4);
  return mi;
}

FrameFacts Facts(const Frame& f) {
  const std::vector<uint8_t> bytes = Hex(f.hex);
  return ReadFrameFacts(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// AP 00:11:22:33:44:55, station 66:77:88:99:aa:bb, another 02:00:00:00:00:01.
// Beacon of "test" from the AP: to broadcast, BSSID the AP, SSID element 0 "test".
const Frame kBeacon = {
    0x8008, "8000 0000 ffffffffffff 001122334455 001122334455 0000 0000000000000000 6400 0100 0004 74657374"};
// Data from the station to the AP (ToDS): RA = BSSID the AP, TA = SA the station, DA broadcast.
const Frame kData = {0x8208, "0801 0000 001122334455 66778899aabb ffffffffffff 0000 aaaa030000000800"};
// Probe response to the station of the SSID "te", 00, "st".
const Frame kProbeResponse = {
    0x8005, "5000 0000 66778899aabb 001122334455 001122334455 0000 0000000000000000 6400 0100 0005 7465007374"};
// The beacon's bytes, but the library did not decode them.
const Frame kUndecoded = {0x0000, kBeacon.hex};
// Beacon of a 32-byte SSID, "x" (78) 32 times.
const Frame kLongSsid = {0x8008,
                         "8000 0000 ffffffffffff 001122334455 001122334455 0000 0000000000000000 6400 0100 0020"
                         "7878787878787878 7878787878787878 7878787878787878 7878787878787878"};
// Between two access points (ToDS and FromDS): RA the other, TA the AP, DA broadcast, SA the station.
const Frame kFourAddress = {0x8208,
                            "0803 0000 020000000001 001122334455 ffffffffffff 0000 66778899aabb aaaa030000000800"};
// ACK to the all-zero address, and to the AP: no BSSID field.
const Frame kAckToZero = {0x810D, "d400 0000 000000000000"};
const Frame kAckToAp = {0x810D, "d400 0000 001122334455"};
// VHT NDP Announcement: RA broadcast, TA the station, sounding dialog token 01.
const Frame kNdpAnnouncement = {0x8105, "5400 0000 ffffffffffff 66778899aabb 01"};
// Extension frame (type 3).
const Frame kExtension = {0x830A, "0c00 0000 001122334455"};

struct MatchCase {
  const char* desc;
  std::vector<std::string> args;
  Frame frame;
  bool kept;
};

class RecordSelection : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RecordSelection, KeepsWhatEverySelectionTakes) {
  const Selection selection(Parsed(GetParam().args));
  EXPECT_EQ(selection.Matches(Build(GetParam().frame), Facts(GetParam().frame)), GetParam().kept);
}

const MatchCase kMatches[] = {
    {"none_keeps_beacon", {}, kBeacon, true},
    {"none_keeps_undecoded", {}, kUndecoded, true},
    {"type_same", {"--type", "mgmt"}, kBeacon, true},
    {"type_other", {"--type", "mgmt"}, kData, false},
    {"type_either", {"--type", "mgmt", "--type", "data"}, kData, true},
    {"type_extension", {"--type", "ext"}, kExtension, true},
    {"type_undecoded", {"--type", "mgmt"}, kUndecoded, false},
    {"subtype_name", {"--subtype", "Management_Beacon_Messages"}, kBeacon, true},
    {"subtype_name_other", {"--subtype", "Management_Beacon_Messages"}, kProbeResponse, false},
    {"subtype_same_number_other_type", {"--type", "mgmt", "--subtype", "8"}, kData, false},
    {"subtype_number", {"--type", "data", "--subtype", "8"}, kData, true},
    {"subtype_either", {"--subtype", "0x8005", "--subtype", "0x8008"}, kProbeResponse, true},
    {"subtype_and_type_disagree", {"--type", "data", "--subtype", "Management_Beacon_Messages"}, kBeacon, false},
    {"subtype_undecoded", {"--subtype", "0x8000"}, kUndecoded, false},
    {"bssid_same", {"--bssid", "00:11:22:33:44:55"}, kData, true},
    {"bssid_other", {"--bssid", "02:00:00:00:00:01"}, kData, false},
    {"bssid_either", {"--bssid", "02:00:00:00:00:01", "--bssid", "00:11:22:33:44:55"}, kData, true},
    {"bssid_is_not_source", {"--bssid", "66:77:88:99:aa:bb"}, kData, false},
    {"bssid_undecoded", {"--bssid", "00:11:22:33:44:55"}, kUndecoded, false},
    // An ACK has a receiver and no BSSID: the zero address selects none.
    {"bssid_zero_not_ack", {"--bssid", "00:00:00:00:00:00"}, kAckToZero, false},
    {"bssid_not_ack_receiver", {"--bssid", "00:11:22:33:44:55"}, kAckToAp, false},
    {"bssid_none_between_aps", {"--bssid", "00:11:22:33:44:55"}, kFourAddress, false},
    {"address_as_source", {"--address", "66:77:88:99:AA:BB"}, kData, true},
    {"address_as_destination", {"--address", "ff:ff:ff:ff:ff:ff"}, kData, true},
    {"address_as_bssid", {"--address", "00:11:22:33:44:55"}, kData, true},
    {"address_as_receiver_of_four", {"--address", "02:00:00:00:00:01"}, kFourAddress, true},
    {"address_as_transmitter_of_four", {"--address", "00:11:22:33:44:55"}, kFourAddress, true},
    {"address_as_source_of_four", {"--address", "66:77:88:99:aa:bb"}, kFourAddress, true},
    {"address_as_ack_receiver", {"--address", "00:11:22:33:44:55"}, kAckToAp, true},
    {"address_as_ndp_transmitter", {"--address", "66:77:88:99:aa:bb"}, kNdpAnnouncement, true},
    {"address_nowhere", {"--address", "66:77:88:99:aa:bb"}, kBeacon, false},
    {"address_either", {"--address", "02:00:00:00:00:01", "--address", "ff:ff:ff:ff:ff:ff"}, kBeacon, true},
    {"ssid_same", {"--ssid", "test"}, kBeacon, true},
    {"ssid_prefix", {"--ssid", "tes"}, kBeacon, false},
    {"ssid_longer", {"--ssid", "tests"}, kBeacon, false},
    {"ssid_case", {"--ssid", "Test"}, kBeacon, false},
    // Every byte counts, a zero too.
    {"ssid_not_cut_at_zero", {"--ssid", "te"}, kProbeResponse, false},
    {"ssid_of_frame_without", {"--ssid", "test"}, kData, false},
    {"ssid_no_name_for_none", {"--ssid", "Unknowned SSID"}, kData, false},
    {"ssid_all_32_bytes", {"--ssid", std::string(32, 'x')}, kLongSsid, true},
    {"ssid_31_of_32_bytes", {"--ssid", std::string(31, 'x')}, kLongSsid, false},
    {"ssid_either", {"--ssid", "x", "--ssid", "test"}, kBeacon, true},
    {"ssid_undecoded", {"--ssid", "test"}, kUndecoded, false},
    {"all_agree",
     {"--type", "mgmt", "--bssid", "00:11:22:33:44:55", "--ssid", "test", "--address", "ff:ff:ff:ff:ff:ff"},
     kBeacon,
     true},
    {"one_disagrees", {"--type", "mgmt", "--bssid", "00:11:22:33:44:55", "--ssid", "other"}, kBeacon, false},
    {"bpf_leaves_records_alone", {"--bpf", "type data"}, kBeacon, true},
};

TEST(RecordSelection, TakesAnSsidsBytesAZeroToo) {
  RunOptions o;
  o.ssids.push_back(std::string("te\0st", 5));
  EXPECT_TRUE(Selection(o).Matches(Build(kProbeResponse), Facts(kProbeResponse)));
  o.ssids = {std::string("te\0s", 4)};
  EXPECT_FALSE(Selection(o).Matches(Build(kProbeResponse), Facts(kProbeResponse)));
}

INSTANTIATE_TEST_SUITE_P(Selection, RecordSelection, ::testing::ValuesIn(kMatches),
                         [](const auto& tp) { return std::string(tp.param.desc); });

TEST(Selection, SaysWhatItNeeds) {
  const Selection none(Parsed({}));
  EXPECT_FALSE(none.active());
  EXPECT_FALSE(none.records_active());
  EXPECT_FALSE(none.bpf_active());
  const Selection records(Parsed({"--ssid", "x"}));
  EXPECT_TRUE(records.active());
  EXPECT_TRUE(records.records_active());
  EXPECT_FALSE(records.bpf_active());
  const Selection bpf(Parsed({"--bpf", "type mgt"}));
  EXPECT_TRUE(bpf.active());
  EXPECT_FALSE(bpf.records_active());
  EXPECT_TRUE(bpf.bpf_active());
}

// ---- BPF -------------------------------------------------------------------------------

constexpr int kLinkRaw = 105;
constexpr int kLinkRadio = 127;

// A beacon of "test" from 00:11:22:33:44:55 (addr2).
const std::string kBeaconHex =
    "80000000 ffffffffffff 001122334455 001122334455 1000 0000000000000000 6400 0104 "
    "000474657374 010482848b96 030106";
// A data frame, ToDS, from 66:77:88:99:aa:bb (addr2) to the AP 00:11:22:33:44:55 (addr1).
const std::string kDataHex = "08010000 001122334455 66778899aabb ffffffffffff 2000 aaaa030000000800";
// Radiotap version 0, length 8, no fields present.
const std::string kRadiotapHex = "00000800 00000000";

struct BpfCase {
  const char* desc;
  const char* expression;
  bool beacon;
  bool data;
};

class Bpf : public ::testing::TestWithParam<BpfCase> {};

TEST_P(Bpf, TakesTheRecordAsCapturedOnEachLinkType) {
  Selection selection(Parsed({"--bpf", GetParam().expression}));
  std::string error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  ASSERT_TRUE(selection.Compile(kLinkRadio, &error)) << error;
  for (const auto& [linktype, header] : {std::pair<int, std::string>{kLinkRaw, ""}, {kLinkRadio, kRadiotapHex}}) {
    const std::vector<uint8_t> beacon = Hex(header + kBeaconHex);
    const std::vector<uint8_t> data = Hex(header + kDataHex);
    const auto size = [](const std::vector<uint8_t>& v) { return static_cast<uint32_t>(v.size()); };
    EXPECT_EQ(selection.MatchesBpf(linktype, beacon.data(), size(beacon), size(beacon)), GetParam().beacon) << linktype;
    EXPECT_EQ(selection.MatchesBpf(linktype, data.data(), size(data), size(data)), GetParam().data) << linktype;
  }
}

const BpfCase kBpfCases[] = {
    {"beacons", "type mgt subtype beacon", true, false},
    {"data", "type data", false, true},
    {"transmitter_of_beacon", "wlan addr2 00:11:22:33:44:55", true, false},
    {"transmitter_of_data", "wlan addr2 66:77:88:99:aa:bb", false, true},
    {"receiver_of_data", "wlan addr1 00:11:22:33:44:55", false, true},
    {"either_slot", "wlan addr1 00:11:22:33:44:55 or wlan addr2 00:11:22:33:44:55", true, true},
    // libpcap's host is the source or destination by the DS bits: not the AP
    // that a ToDS frame is sent through.
    {"host_of_data", "wlan host 66:77:88:99:aa:bb", false, true},
    {"host_is_not_receiver", "wlan host 00:11:22:33:44:55 and type data", false, false},
    {"neither", "type ctl", false, false},
};

INSTANTIATE_TEST_SUITE_P(Selection, Bpf, ::testing::ValuesIn(kBpfCases),
                         [](const auto& tp) { return std::string(tp.param.desc); });

TEST(Bpf, RepeatedExpressionsAreAlternatives) {
  Selection selection(Parsed({"--bpf", "type mgt subtype beacon", "--bpf", "wlan addr2 66:77:88:99:aa:bb"}));
  std::string error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  for (const std::string& hex : {kBeaconHex, kDataHex}) {
    const std::vector<uint8_t> frame = Hex(hex);
    const auto size = static_cast<uint32_t>(frame.size());
    EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, frame.data(), size, size)) << hex;
  }
}

TEST(Bpf, CutAndEmptyRecordsAreRefusedNotOverread) {
  Selection selection(Parsed({"--bpf", "wlan addr2 00:11:22:33:44:55"}));
  std::string error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  const std::vector<uint8_t> beacon = Hex(kBeaconHex);
  // Cut inside addr2: the original length says more was on the air.
  for (uint32_t cut : {0u, 4u, 10u, 15u})
    EXPECT_FALSE(selection.MatchesBpf(kLinkRaw, beacon.data(), cut, static_cast<uint32_t>(beacon.size()))) << cut;
  EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, beacon.data(), 16, static_cast<uint32_t>(beacon.size())));
  EXPECT_FALSE(selection.MatchesBpf(kLinkRaw, nullptr, 0, 0));
  // An original length below the captured one does not hide bytes.
  EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, beacon.data(), static_cast<uint32_t>(beacon.size()), 0));
}

TEST(Bpf, OneProgramPerLinkTypeAndNoneBeforeCompiling) {
  Selection selection(Parsed({"--bpf", "type mgt"}));
  const std::vector<uint8_t> beacon = Hex(kBeaconHex);
  const auto size = static_cast<uint32_t>(beacon.size());
  EXPECT_FALSE(selection.MatchesBpf(kLinkRaw, beacon.data(), size, size));
  std::string error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, beacon.data(), size, size));
  // The raw frame read as Radiotap: not compiled for it, so not taken.
  EXPECT_FALSE(selection.MatchesBpf(kLinkRadio, beacon.data(), size, size));
}

TEST(Bpf, WithoutAnExpressionEverythingIsTaken) {
  Selection selection(Parsed({"--type", "mgmt"}));
  std::string error;
  EXPECT_TRUE(selection.Compile(kLinkRaw, &error));
  EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, nullptr, 0, 0));
  EXPECT_TRUE(selection.MatchesBpf(1, nullptr, 0, 0));
}

TEST(Bpf, AnExpressionThatDoesNotCompileSaysWhyAndForWhichLinkType) {
  Selection selection(Parsed({"--bpf", "type mgt subtype frobnicate"}));
  std::string error;
  EXPECT_FALSE(selection.Compile(kLinkRaw, &error));
  EXPECT_NE(error.find("link type 105 (IEEE802_11)"), std::string::npos) << error;
  EXPECT_NE(error.find("frobnicate"), std::string::npos) << error;
  // 802.11 words mean nothing on Ethernet.
  Selection wlan(Parsed({"--bpf", "wlan addr2 00:11:22:33:44:55"}));
  EXPECT_FALSE(wlan.Compile(1, &error));
  EXPECT_NE(error.find("link type 1 "), std::string::npos) << error;
  // A link type that fails leaves the others working.
  EXPECT_TRUE(wlan.Compile(kLinkRadio, &error)) << error;
}

// Workers match on one link type while the reading thread compiles others.
TEST(Bpf, MatchingRunsWhileOtherLinkTypesCompile) {
  Selection selection(Parsed({"--bpf", "type mgt subtype beacon"}));
  std::string error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  const std::vector<uint8_t> beacon = Hex(kBeaconHex);
  const auto size = static_cast<uint32_t>(beacon.size());
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      do {
        if (!selection.MatchesBpf(kLinkRaw, beacon.data(), size, size)) ++wrong;
      } while (!stop.load());
    });
  }
  // libpcap knows 802.11 words on raw, Radiotap, AVS and Prism headers.
  for (int linktype : {kLinkRadio, 163, 119}) EXPECT_TRUE(selection.Compile(linktype, &error)) << error;
  stop = true;
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  const std::vector<uint8_t> radio = Hex(kRadiotapHex + kBeaconHex);
  EXPECT_TRUE(selection.MatchesBpf(kLinkRadio, radio.data(), static_cast<uint32_t>(radio.size()),
                                   static_cast<uint32_t>(radio.size())));
}

}  // namespace
}  // namespace wlandec::capture
