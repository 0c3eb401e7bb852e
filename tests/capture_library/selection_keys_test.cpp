// Selections of wlandec_capture_options, typed and as the strings older
// callers give: the selection keys the header names are taken (frame counts
// from tshark's display filters on the same capture), no other option of
// the tool passes through them, typed values are checked with messages that
// name their field, and a caller whose options end before the typed fields
// gets their defaults.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "reading.h"
#include "wlandec/capture.h"

namespace {

using namespace capture_test;

// One selection string and the number of frames it must leave. The string goes through
// wlandec_capture_options::select as a caller would write it, key=value, and the reading must then
// give exactly as many rows as tshark counted on the same capture.
struct SelectCase {
  const char* desc;
  const char* select;
  std::size_t frames;  // tshark -Y on wiki-nokia-join.pcap
};

// tshark -r wiki-nokia-join.pcap -Y FILTER | wc -l, the filter beside each.
const SelectCase kTaken[] = {
    {"type", "type=mgmt", 698},                              // wlan.fc.type==0
    {"subtype", "subtype=Management_Beacon_Messages", 647},  // wlan.fc.type_subtype==8
    {"bssid", "bssid=00:01:e3:41:bd:6e", 1083},              // wlan.bssid==00:01:e3:41:bd:6e
    {"ssid", "ssid=martinet3", 694},                         // wlan.ssid=="martinet3"
    {"address", "address=00:01:e3:41:bd:6e", 1123},          // wlan.addr==00:01:e3:41:bd:6e
    {"bpf", "bpf=type mgt subtype beacon", 647},             // wlan.fc.type_subtype==8
};

class SelectionKeyTaken : public ::testing::TestWithParam<SelectCase> {};

// Reads the whole capture with a single selection set. The status is checked besides the count
// because a reading that stopped early with an error could not be told from a wrong selection by
// its row count alone.
TEST_P(SelectionKeyTaken, SelectsWhatTsharkSelects) {
  wlandec_capture_options o = Defaults();
  // The list has no count: the null pointer ends it. It is a local that the options only point to,
  // so it has to stay alive until ReadAll returns.
  const char* select[] = {GetParam().select, nullptr};
  o.select = select;
  const Reading r = ReadAll(Corpus("wiki-nokia-join.pcap"), o);
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_END) << r.error;
  EXPECT_EQ(r.rows.size(), GetParam().frames);
}

// The desc of a case becomes part of the test's name, so it must be unique in its table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, SelectionKeyTaken, ::testing::ValuesIn(kTaken),
                         [](const ::testing::TestParamInfo<SelectCase>& p) { return std::string(p.param.desc); });

// A select string that must be refused, with the key the message has to quote. The key is
// everything before the equals sign, neither trimmed nor folded in case: "type =mgmt" gives "type
// " with its space, "--type=mgmt" keeps its dashes, and "=mgmt" gives an empty key.
struct RefusedCase {
  const char* desc;
  const char* select;
  const char* key;  // as the message names it
};

// Options of the tool that are no selection, spelled as selections; keys
// that only look like selection keys.
const RefusedCase kRefused[] = {
    {"frames", "frames=1", "frames"},
    {"kind", "kind=4", "kind"},
    {"trailer_mode", "trailer-mode=1", "trailer-mode"},
    {"fcs", "fcs=yes", "fcs"},
    {"output", "output=/nonexistent-wlandec-dir/out.json", "output"},
    {"jobs", "jobs=2", "jobs"},
    {"libpcap", "libpcap=", "libpcap"},
    {"quiet", "quiet=", "quiet"},
    {"help", "help=", "help"},
    {"fields", "fields=frame", "fields"},
    {"csv_aps", "csv-aps=/tmp/aps.csv", "csv-aps"},
    {"json", "json=", "json"},
    {"upper_case", "TYPE=mgmt", "TYPE"},
    {"dashes", "--type=mgmt", "--type"},
    {"empty_key", "=mgmt", ""},
    {"space", "type =mgmt", "type "},
};

class SelectionKeyRefused : public ::testing::TestWithParam<RefusedCase> {};

// Gives the same options to the three entry points that take a path and options: capture,
// statistics and index. Each must return the usage error and leave its handle null.
TEST_P(SelectionKeyRefused, IsAUsageErrorNamingTheKey) {
  wlandec_capture_options o = Defaults();
  // The accepted selection comes first, so the refused one is found only if the list is checked
  // beyond its first entry.
  const char* select[] = {"type=mgmt", GetParam().select, nullptr};
  o.select = select;
  // The whole message is compared, including the list of accepted keys, so a new selection key
  // changes this text too. For "jobs=2" it begins: select: "jobs" is not a selection.
  const std::string want =
      std::string("select: \"") + GetParam().key + "\" is not a selection (type, subtype, bssid, ssid, address, bpf)";
  const std::string path = Corpus("wiki-nokia-join.pcap");
  char error[512] = "";
  wlandec_capture* c = nullptr;
  EXPECT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_EUSAGE);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(std::string(error), want);
  wlandec_stats* s = nullptr;
  EXPECT_EQ(wlandec_stats_open(path.c_str(), &o, &s, error, sizeof error), WLANDEC_CAPTURE_EUSAGE);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(std::string(error), want);
  wlandec_index* index = nullptr;
  EXPECT_EQ(wlandec_capture_index(path.c_str(), &o, 10, &index, error, sizeof error), WLANDEC_CAPTURE_EUSAGE);
  EXPECT_EQ(index, nullptr);
  // Nothing was written where an output was named.
  struct stat st;
  // The case "output" names a file in this directory. stat returns 0 only when the path can be
  // found, so a nonzero result shows that the directory was not created either.
  EXPECT_NE(stat("/nonexistent-wlandec-dir", &st), 0);
}

// The desc stands apart from the key here because a key such as "trailer-mode" or "--type" has
// characters a test name may not have.
INSTANTIATE_TEST_SUITE_P(Keys, SelectionKeyRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.desc); });

// ---- typed ------------------------------------------------------------------------

constexpr uint8_t kNokiaAp[6] = {0x00, 0x01, 0xE3, 0x41, 0xBD, 0x6E};
constexpr int32_t kManagement[] = {0};
// 0x8000 marks a code, the type sits at bit 8 and the subtype in the low bits: 0x8000 | 0 << 8 | 8
// is management subtype 8, the beacon.
constexpr uint16_t kBeaconCode[] = {0x8008};
constexpr uint8_t kMartinet3[] = {'m', 'a', 'r', 't', 'i', 'n', 'e', 't', '3'};
// The bytes are a char list and not a string literal, so sizeof gives the 9 bytes of the SSID with
// no terminating zero counted.
const wlandec_bytes kMartinet3Ssid[] = {{kMartinet3, sizeof kMartinet3}};

// A selection made through typed fields. The setter stores pointers that are read only after it
// has returned, so the arrays it names have to outlive it; those used below are at namespace
// scope.
struct TypedCase {
  const char* desc;
  std::function<void(wlandec_capture_selection*)> set;
  std::size_t frames;  // tshark -Y on wiki-nokia-join.pcap, as kTaken
};

// The same six selections as kTaken, with the same counts, so a change to one table belongs in the
// other. Each setter fills a list and its count together. &kNokiaAp points to a whole array of six
// bytes, so a count of 1 means one address and not one byte.
const TypedCase kTyped[] = {
    {"type", [](wlandec_capture_selection* s) { s->types = kManagement, s->type_count = 1; }, 698},
    {"subtype", [](wlandec_capture_selection* s) { s->subtype_codes = kBeaconCode, s->subtype_code_count = 1; }, 647},
    {"bssid", [](wlandec_capture_selection* s) { s->bssids = &kNokiaAp, s->bssid_count = 1; }, 1083},
    {"ssid", [](wlandec_capture_selection* s) { s->ssids = kMartinet3Ssid, s->ssid_count = 1; }, 694},
    {"address", [](wlandec_capture_selection* s) { s->addresses = &kNokiaAp, s->address_count = 1; }, 1123},
    {"bpf", [](wlandec_capture_selection* s) { s->bpf = "type mgt subtype beacon"; }, 647},
};

class TypedSelection : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedSelection, SelectsWhatTsharkSelects) {
  wlandec_capture_options o = Defaults();
  GetParam().set(&o.selection);
  const Reading r = ReadAll(Corpus("wiki-nokia-join.pcap"), o);
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_END) << r.error;
  EXPECT_EQ(r.rows.size(), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Fields, TypedSelection, ::testing::ValuesIn(kTyped),
                         [](const ::testing::TestParamInfo<TypedCase>& p) { return std::string(p.param.desc); });

// A plain test beside the parameterised ones, which gtest registers under the prefix Fields/, so
// this one runs without a TypedCase.
TEST(TypedSelection, JoinsTheSelectStrings) {
  // Types from the typed list and from a string: either is kept.
  wlandec_capture_options o = Defaults();
  constexpr int32_t kControl[] = {1};
  o.selection.types = kControl;
  o.selection.type_count = 1;
  const char* select[] = {"type=mgmt", nullptr};
  o.select = select;
  const Reading both = ReadAll(Corpus("wiki-nokia-join.pcap"), o);
  const Reading all = ReadAll(Corpus("wiki-nokia-join.pcap"), Defaults());
  // Drops only the strings; the typed control type stays in o, so the next reading counts the
  // control frames alone. A frame has one type, so the two sets cannot overlap and their sizes may
  // be added.
  o.select = nullptr;
  const Reading control = ReadAll(Corpus("wiki-nokia-join.pcap"), o);
  ASSERT_EQ(both.status, WLANDEC_CAPTURE_END) << both.error;
  // wlan.fc.type==0 698, wlan.fc.type==1 the frames neither management nor data.
  EXPECT_EQ(both.rows.size(), 698 + control.rows.size());
  // Some frames must still be left out: joining the two lists may not end up as no selection at
  // all.
  EXPECT_LT(both.rows.size(), all.rows.size());
}

// The frame numbers in the order the rows came, so comparing two lists checks order and repeats as
// well as membership.
std::vector<uint64_t> Numbers(const Reading& r) {
  std::vector<uint64_t> numbers;
  for (const wlandec_frame_row& row : r.rows) numbers.push_back(row.number);
  return numbers;
}

// Both ends of a range are included: {3, 5} takes 3, 4 and 5, and {10, 10} takes one frame. A last
// of UINT64_MAX is the typed form of the open end in "1080-".
TEST(TypedFrames, TakesTheRangesAsTheTextDoes) {
  const wlandec_frame_range ranges[] = {{3, 5}, {10, 10}, {1080, UINT64_MAX}};
  wlandec_capture_options typed = Defaults();
  typed.frame_ranges = ranges;
  typed.frame_range_count = 3;
  wlandec_capture_options text = Defaults();
  text.frames = "3-5,10,1080-";
  const Reading a = ReadAll(Corpus("wiki-nokia-join.pcap"), typed);
  const Reading b = ReadAll(Corpus("wiki-nokia-join.pcap"), text);
  const Reading all = ReadAll(Corpus("wiki-nokia-join.pcap"), Defaults());
  ASSERT_EQ(a.status, WLANDEC_CAPTURE_END) << a.error;
  std::vector<uint64_t> want = {3, 4, 5, 10};
  // The open range ends at the last frame, taken from a reading without ranges. This counts on
  // frames being numbered from 1 without gaps, so that the row count is the last number. The
  // capture has at least the 1083 frames of the bssid case, so the range is not empty.
  for (uint64_t n = 1080; n <= all.rows.size(); ++n) want.push_back(n);
  EXPECT_EQ(Numbers(a), want);
  EXPECT_EQ(Numbers(b), want);
}

const uint8_t kSixBytes[6] = {};
// The pointer is valid and only the length is 0, so the refusal must come from the length and not
// from a null check.
const wlandec_bytes kEmptySsid[] = {{kSixBytes, 0}};
// The first entry is good, so the message must name index 1. The second claims 33 bytes over an
// array of six: the length has to be refused before the bytes are read.
const wlandec_bytes kLongSsid[] = {{kSixBytes, 6}, {kSixBytes, 33}};
constexpr int32_t kTypes[] = {2, 4};
constexpr uint16_t kCodes[] = {0x8008, 0x0008};
// The first range, a single frame, is valid; the second runs from 20 down to 10, so the message
// must carry index 1 and both numbers.
constexpr wlandec_frame_range kBackwards[] = {{1, 1}, {20, 10}};
constexpr wlandec_frame_range kZero[] = {{0, 5}};

// One bad typed value and the exact message for it. The setter takes the whole options, not just
// the selection, because ranges, threads, kind and trailer_mode lie outside it.
struct CheckCase {
  const char* desc;
  std::function<void(wlandec_capture_options*)> set;
  const char* message;
};

// The cases that expect NULL in the message set only a count and leave the pointer as Defaults
// gives it. The trailer_mode case also sets kind to 4, a kind the message above it accepts, so the
// value refused is 256, one past the top of its range.
const CheckCase kChecks[] = {
    {"range_backwards", [](wlandec_capture_options* o) { o->frame_ranges = kBackwards, o->frame_range_count = 2; },
     "frame_ranges[1]: first 20 after last 10"},
    {"range_from_zero", [](wlandec_capture_options* o) { o->frame_ranges = kZero, o->frame_range_count = 1; },
     "frame_ranges[0]: first is 0 (frames count from 1)"},
    {"ranges_null", [](wlandec_capture_options* o) { o->frame_range_count = 1; },
     "frame_ranges: NULL with a count of 1"},
    {"type", [](wlandec_capture_options* o) { o->selection.types = kTypes, o->selection.type_count = 2; },
     "selection.types[1]: 4 is not a frame type (0 to 3)"},
    {"code",
     [](wlandec_capture_options* o) { o->selection.subtype_codes = kCodes, o->selection.subtype_code_count = 2; },
     "selection.subtype_codes[1]: 0x0008 is not a code 0x8000|type<<8|subtype"},
    {"bssids_null", [](wlandec_capture_options* o) { o->selection.bssid_count = 2; },
     "selection.bssids: NULL with a count of 2"},
    {"addresses_null", [](wlandec_capture_options* o) { o->selection.address_count = 1; },
     "selection.addresses: NULL with a count of 1"},
    {"ssid_empty", [](wlandec_capture_options* o) { o->selection.ssids = kEmptySsid, o->selection.ssid_count = 1; },
     "selection.ssids[0]: an SSID has 1 to 32 bytes (this one 0)"},
    {"ssid_long", [](wlandec_capture_options* o) { o->selection.ssids = kLongSsid, o->selection.ssid_count = 2; },
     "selection.ssids[1]: an SSID has 1 to 32 bytes (this one 33)"},
    {"bpf_blank", [](wlandec_capture_options* o) { o->selection.bpf = " \t"; },
     "selection.bpf: no filter expression (pcap-filter(7))"},
    {"threads", [](wlandec_capture_options* o) { o->threads = 5000; }, "threads: 5000 is more than 1024"},
    {"kind", [](wlandec_capture_options* o) { o->kind = 9; },
     "kind: 9 is not a capture header kind (1 PPI, 2 metadata, 3 Radiotap, 4 none)"},
    {"trailer_mode", [](wlandec_capture_options* o) { o->kind = 4, o->trailer_mode = 256; },
     "trailer_mode: 256 is not a TrailerMode from 0 to 255"},
};

class TypedCheck : public ::testing::TestWithParam<CheckCase> {};

// Opening a capture and opening statistics must refuse the options with the same words, field name
// and index included.
TEST_P(TypedCheck, IsAUsageErrorNamingTheField) {
  wlandec_capture_options o = Defaults();
  GetParam().set(&o);
  const std::string path = Corpus("wiki-nokia-join.pcap");
  char error[512] = "";
  wlandec_capture* c = nullptr;
  EXPECT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_EUSAGE);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(std::string(error), GetParam().message);
  wlandec_stats* s = nullptr;
  EXPECT_EQ(wlandec_stats_open(path.c_str(), &o, &s, error, sizeof error), WLANDEC_CAPTURE_EUSAGE);
  EXPECT_EQ(std::string(error), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Fields, TypedCheck, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<CheckCase>& p) { return std::string(p.param.desc); });

TEST(TypedOptions, AnOlderCallerGetsTheirDefaults) {
  // A caller built before the typed fields: its size ends at statistics,
  // and whatever lies beyond is not its own.
  wlandec_capture_options o = Defaults();
  // Fills everything from frame_ranges to the end of the struct with 0xA5, so pointers and counts
  // there are nonzero garbage. If any of it were used, the reading would fail or select other
  // frames. This needs frame_ranges to stay the first of the typed fields.
  std::memset(&o.frame_ranges, 0xA5, sizeof o - offsetof(wlandec_capture_options, frame_ranges));
  // The size is the offset just past statistics, not the offset of frame_ranges, so any padding
  // between the two is outside the caller's struct as well.
  o.size = static_cast<uint32_t>(offsetof(wlandec_capture_options, statistics) + sizeof o.statistics);
  const Reading older = ReadAll(Corpus("wiki-nokia-join.pcap"), o);
  const Reading all = ReadAll(Corpus("wiki-nokia-join.pcap"), Defaults());
  EXPECT_EQ(older.status, WLANDEC_CAPTURE_END) << older.error;
  EXPECT_EQ(older.rows.size(), all.rows.size());
}

}  // namespace
