// Selection strings of wlandec_capture_options: the selection keys the
// header names are taken (frame counts from tshark's display filters on the
// same capture), and no other option of the tool passes through them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "reading.h"
#include "wlandec/capture.h"

namespace {

using namespace capture_test;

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

TEST_P(SelectionKeyTaken, SelectsWhatTsharkSelects) {
  wlandec_capture_options o = Defaults();
  const char* select[] = {GetParam().select, nullptr};
  o.select = select;
  const Reading r = ReadAll(Corpus("wiki-nokia-join.pcap"), o);
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_END) << r.error;
  EXPECT_EQ(r.rows.size(), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Keys, SelectionKeyTaken, ::testing::ValuesIn(kTaken),
                         [](const ::testing::TestParamInfo<SelectCase>& p) { return std::string(p.param.desc); });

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

TEST_P(SelectionKeyRefused, IsAUsageErrorNamingTheKey) {
  wlandec_capture_options o = Defaults();
  const char* select[] = {"type=mgmt", GetParam().select, nullptr};
  o.select = select;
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
  EXPECT_NE(stat("/nonexistent-wlandec-dir", &st), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, SelectionKeyRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.desc); });

}  // namespace
