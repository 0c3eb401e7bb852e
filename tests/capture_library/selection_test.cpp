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
  // Steps through option and value pairs. substr(2) drops the dashes, so "--type" reaches Add as
  // "type", and the i + 1 bound leaves out a last option that has no value.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2)
    EXPECT_TRUE(texts.Add(args[i].substr(2), args[i + 1], &o, &error)) << error;
  // Finish comes after the last Add and also runs for an empty list. These checks are EXPECT
  // because gtest's ASSERT macros need a void function: a refused option is reported, and the
  // caller still gets o as far as it was filled.
  EXPECT_TRUE(texts.Finish(&o, &error)) << error;
  return o;
}

using fixture::Hex;

// ---- records ---------------------------------------------------------------------

constexpr uint8_t kAp[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr uint8_t kSta[6] = {0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
// Fills the slots an address case is not about, so that kSta stands in exactly one of the four
// fields. As 02:00:00:00:00:01 it is also the value that the bssid and address options look for in
// vain.
constexpr uint8_t kOther[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The fields of MessageInfo that these cases set. The addresses are pointers to the six-byte
// arrays above, which Build reads in full, so none may be null.
struct Record {
  uint32_t code;  // the upper half of TypeSubtypeCode; 0: not decoded
  const uint8_t* sa;
  const uint8_t* da;
  const uint8_t* ta;
  const uint8_t* bssid;
  std::string ssid;  // up to 33 bytes
};

// Lays a Record out as a MessageInfo. Whatever a Record does not name stays zero.
MessageInfo Build(const Record& r) {
  MessageInfo mi;
  // Has to come before the copies: it also supplies the zero that ends an SSID shorter than its
  // field, since the text is copied without a terminator.
  std::memset(&mi, 0, sizeof mi);
  const uint32_t code = r.code << 16;
  // The code goes in low byte first, whatever the host's byte order: 0x8008 becomes 0x80080000 and
  // is stored as 00 00 08 80.
  const uint8_t code_bytes[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                                 static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 24)};
  std::memcpy(&mi.TypeSubtypeCode, code_bytes, 4);
  std::memcpy(mi.SourceAddress, r.sa, 6);
  std::memcpy(mi.DestinationAddress, r.da, 6);
  std::memcpy(mi.TransmitterAddress, r.ta, 6);
  std::memcpy(mi.Bssid, r.bssid, 6);
  // The length comes from the string and not from a search for a zero, so all five bytes of
  // "te\0st" arrive and the selection itself has to stop at the zero.
  std::memcpy(mi.Ssid, r.ssid.data(), r.ssid.size());
  return mi;
}

// A beacon of "test" from the AP, a data frame from a station to it, a
// probe response of "te\0st" (the text ends at the zero), and a frame the
// library did not decode.
const Record kBeacon = {0x8008, kAp, kBroadcast, kAp, kAp, "test"};
// Shares the low byte 08 with kBeacon and differs in the type above it (0x82 against 0x80), which
// the cases on equal subtype numbers need. Its source is not its BSSID, so a --bssid that looked
// at the source would show.
const Record kData = {0x8208, kSta, kBroadcast, kSta, kAp, ""};
// The explicit length 5 keeps the bytes after the zero; built from the bare literal, the string
// would be "te".
const Record kProbeResponse = {0x8005, kAp, kSta, kAp, kAp, std::string("te\0st", 5)};
// Addresses and SSID are ones that the bssid and ssid cases ask for, so the zero code alone can be
// the reason it is dropped. With no selection it is still kept.
const Record kUndecoded = {0x0000, kAp, kAp, kAp, kAp, "test"};
// One byte longer than the 32 that ssid_all_33_bytes asks for: a comparison that stopped after 32
// bytes would wrongly take it.
const Record kLongSsid = {0x8008, kAp, kBroadcast, kAp, kAp, std::string(33, 'x')};

// One row: the options in the pairs that Parsed takes, the record they are applied to, and whether
// it is kept.
struct MatchCase {
  const char* desc;
  std::vector<std::string> args;
  Record record;
  bool kept;
};

class RecordSelection : public ::testing::TestWithParam<MatchCase> {};

// Options of different kinds must all agree, while a repeated option offers alternatives: mgmt and
// data together keep kData, but mgmt with --subtype 8 drops it although its subtype number is 8.
TEST_P(RecordSelection, KeepsWhatEverySelectionTakes) {
  const Selection selection(Parsed(GetParam().args));
  EXPECT_EQ(selection.Matches(Build(GetParam().record)), GetParam().kept);
}

// Copies the records above. They hold std::string and are set up at run time in the order of their
// definitions, so this table has to stay below them.
const MatchCase kMatches[] = {
    {"none_keeps_beacon", {}, kBeacon, true},
    {"none_keeps_undecoded", {}, kUndecoded, true},
    {"type_same", {"--type", "mgmt"}, kBeacon, true},
    {"type_other", {"--type", "mgmt"}, kData, false},
    {"type_either", {"--type", "mgmt", "--type", "data"}, kData, true},
    {"type_extension", {"--type", "ext"}, {0x830A, kAp, kAp, kAp, kAp, ""}, true},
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
    {"address_as_source", {"--address", "66:77:88:99:AA:BB"}, {0x8208, kSta, kOther, kOther, kOther, ""}, true},
    {"address_as_destination", {"--address", "66:77:88:99:aa:bb"}, {0x8208, kOther, kSta, kOther, kOther, ""}, true},
    {"address_as_transmitter", {"--address", "66:77:88:99:aa:bb"}, {0x8208, kOther, kOther, kSta, kOther, ""}, true},
    {"address_as_bssid", {"--address", "66:77:88:99:aa:bb"}, {0x8208, kOther, kOther, kOther, kSta, ""}, true},
    {"address_nowhere", {"--address", "66:77:88:99:aa:bb"}, kBeacon, false},
    {"address_either", {"--address", "02:00:00:00:00:01", "--address", "ff:ff:ff:ff:ff:ff"}, kBeacon, true},
    {"ssid_same", {"--ssid", "test"}, kBeacon, true},
    {"ssid_prefix", {"--ssid", "tes"}, kBeacon, false},
    {"ssid_longer", {"--ssid", "tests"}, kBeacon, false},
    {"ssid_case", {"--ssid", "Test"}, kBeacon, false},
    {"ssid_ends_at_zero", {"--ssid", "te"}, kProbeResponse, true},
    {"ssid_not_past_zero", {"--ssid", "test"}, kProbeResponse, false},
    {"ssid_of_frame_without", {"--ssid", "test"}, kData, false},
    {"ssid_all_33_bytes", {"--ssid", std::string(32, 'x')}, kLongSsid, false},
    {"ssid_either", {"--ssid", "x", "--ssid", "test"}, kBeacon, true},
    {"ssid_undecoded", {"--ssid", "test"}, kUndecoded, false},
    {"all_agree",
     {"--type", "mgmt", "--bssid", "00:11:22:33:44:55", "--ssid", "test", "--address", "ff:ff:ff:ff:ff:ff"},
     kBeacon,
     true},
    {"one_disagrees", {"--type", "mgmt", "--bssid", "00:11:22:33:44:55", "--ssid", "other"}, kBeacon, false},
    {"bpf_leaves_records_alone", {"--bpf", "type data"}, kBeacon, true},
};

// The description becomes the test's name, so gtest needs it unique within the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Selection, RecordSelection, ::testing::ValuesIn(kMatches),
                         [](const auto& tp) { return std::string(tp.param.desc); });

// active() is true when either half is in use; the other two tell which. A record option must not
// switch the BPF half on, nor the reverse.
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

// One libpcap expression and whether it takes the beacon and the data frame. Both answers must
// hold on both link types.
struct BpfCase {
  const char* desc;
  const char* expression;
  bool beacon;
  bool data;
};

class Bpf : public ::testing::TestWithParam<BpfCase> {};

TEST_P(Bpf, TakesTheRecordAsCapturedOnEachLinkType) {
  // Not const, unlike in the record test, because Compile adds a program to the selection for each
  // link type.
  Selection selection(Parsed({"--bpf", GetParam().expression}));
  std::string error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  ASSERT_TRUE(selection.Compile(kLinkRadio, &error)) << error;
  // The eight Radiotap bytes move addr2 from offset 10 to 18, so the same answers on both link
  // types show that each record is run through the program compiled for its own type.
  for (const auto& [linktype, header] : {std::pair<int, std::string>{kLinkRaw, ""}, {kLinkRadio, kRadiotapHex}}) {
    const std::vector<uint8_t> beacon = Hex(header + kBeaconHex);
    const std::vector<uint8_t> data = Hex(header + kDataHex);
    const auto size = [](const std::vector<uint8_t>& v) { return static_cast<uint32_t>(v.size()); };
    // The captured length comes first, then the original one; here they are equal, as the frames
    // are whole.
    EXPECT_EQ(selection.MatchesBpf(linktype, beacon.data(), size(beacon), size(beacon)), GetParam().beacon) << linktype;
    EXPECT_EQ(selection.MatchesBpf(linktype, data.data(), size(data), size(data)), GetParam().data) << linktype;
  }
}

// In the either_slot row the beacon matches by its addr2 and the data frame by its addr1, so both
// are taken by one expression.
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

// With the prefix this suite is named Selection/Bpf, apart from the plain Bpf suite of the TESTs
// below, which do not use the fixture.
INSTANTIATE_TEST_SUITE_P(Selection, Bpf, ::testing::ValuesIn(kBpfCases),
                         [](const auto& tp) { return std::string(tp.param.desc); });

// The first expression takes just the beacon and the second just the data frame, so both frames
// pass only if the expressions are joined by "or".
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

// addr2 occupies bytes 10 to 15, so a cut at 15 still lacks its last byte and 16 is the shortest
// length that can match.
TEST(Bpf, CutAndEmptyRecordsAreRefusedNotOverread) {
  Selection selection(Parsed({"--bpf", "wlan addr2 00:11:22:33:44:55"}));
  std::string error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  const std::vector<uint8_t> beacon = Hex(kBeaconHex);
  // Cut inside addr2: the original length says more was on the air.
  for (uint32_t cut : {0u, 4u, 10u, 15u})
    EXPECT_FALSE(selection.MatchesBpf(kLinkRaw, beacon.data(), cut, static_cast<uint32_t>(beacon.size()))) << cut;
  EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, beacon.data(), 16, static_cast<uint32_t>(beacon.size())));
  // With no bytes at all the pointer may be null; an expression that needs an address then simply
  // does not match.
  EXPECT_FALSE(selection.MatchesBpf(kLinkRaw, nullptr, 0, 0));
  // An original length below the captured one does not hide bytes.
  EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, beacon.data(), static_cast<uint32_t>(beacon.size()), 0));
}

// With an expression set, a link type that has no program yet takes nothing, rather than
// everything.
TEST(Bpf, OneProgramPerLinkTypeAndNoneBeforeCompiling) {
  Selection selection(Parsed({"--bpf", "type mgt"}));
  const std::vector<uint8_t> beacon = Hex(kBeaconHex);
  const auto size = static_cast<uint32_t>(beacon.size());
  EXPECT_FALSE(selection.MatchesBpf(kLinkRaw, beacon.data(), size, size));
  std::string error;
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  // Compiling again for the same link type must succeed and leave its program working, so a caller
  // need not remember which types it has compiled.
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, beacon.data(), size, size));
  // The raw frame read as Radiotap: not compiled for it, so not taken.
  EXPECT_FALSE(selection.MatchesBpf(kLinkRadio, beacon.data(), size, size));
}

// The opposite default to the test above: without an expression Compile has nothing to do and
// succeeds, and every record is taken, even a null one.
TEST(Bpf, WithoutAnExpressionEverythingIsTaken) {
  Selection selection(Parsed({"--type", "mgmt"}));
  std::string error;
  EXPECT_TRUE(selection.Compile(kLinkRaw, &error));
  EXPECT_TRUE(selection.MatchesBpf(kLinkRaw, nullptr, 0, 0));
  // Link type 1 was never passed to Compile, which makes no difference when there is no
  // expression.
  EXPECT_TRUE(selection.MatchesBpf(1, nullptr, 0, 0));
}

TEST(Bpf, AnExpressionThatDoesNotCompileSaysWhyAndForWhichLinkType) {
  Selection selection(Parsed({"--bpf", "type mgt subtype frobnicate"}));
  std::string error;
  EXPECT_FALSE(selection.Compile(kLinkRaw, &error));
  // The message has to name the link type by number and name, and also carry the word that libpcap
  // rejected.
  EXPECT_NE(error.find("link type 105 (IEEE802_11)"), std::string::npos) << error;
  EXPECT_NE(error.find("frobnicate"), std::string::npos) << error;
  // 802.11 words mean nothing on Ethernet.
  Selection wlan(Parsed({"--bpf", "wlan addr2 00:11:22:33:44:55"}));
  EXPECT_FALSE(wlan.Compile(1, &error));
  // error still held the text about link type 105 before this call. The space after the 1 keeps
  // that older text from satisfying the search.
  EXPECT_NE(error.find("link type 1 "), std::string::npos) << error;
  // A link type that fails leaves the others working.
  EXPECT_TRUE(wlan.Compile(kLinkRadio, &error)) << error;
}

// Workers match on one link type while the reading thread compiles others.
TEST(Bpf, MatchingRunsWhileOtherLinkTypesCompile) {
  Selection selection(Parsed({"--bpf", "type mgt subtype beacon"}));
  std::string error;
  // Compiled before any worker starts, so from its first call each worker must get true.
  ASSERT_TRUE(selection.Compile(kLinkRaw, &error)) << error;
  const std::vector<uint8_t> beacon = Hex(kBeaconHex);
  const auto size = static_cast<uint32_t>(beacon.size());
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // The workers hold references to this test's locals, which is sound because they are joined
    // before the function returns.
    workers.emplace_back([&] {
      // The body runs before stop is read, so each worker matches at least once even if the
      // compiling is over before it starts.
      do {
        if (!selection.MatchesBpf(kLinkRaw, beacon.data(), size, size)) ++wrong;
      } while (!stop.load());
    });
  }
  // libpcap knows 802.11 words on raw, Radiotap, AVS and Prism headers.
  for (int linktype : {kLinkRadio, 163, 119}) EXPECT_TRUE(selection.Compile(linktype, &error)) << error;
  // Set after the last Compile, so that workers already running keep matching through all three.
  stop = true;
  // Joining comes before wrong is read, so the count is final. It must also be reached on every
  // path, since destroying a joinable std::thread ends the process; the compile loop above
  // therefore uses EXPECT, which does not return early.
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  // A program added while the workers ran must itself work, here on the beacon behind its Radiotap
  // header.
  const std::vector<uint8_t> radio = Hex(kRadiotapHex + kBeaconHex);
  EXPECT_TRUE(selection.MatchesBpf(kLinkRadio, radio.data(), static_cast<uint32_t>(radio.size()),
                                   static_cast<uint32_t>(radio.size())));
}

}  // namespace
}  // namespace wlandec::capture
