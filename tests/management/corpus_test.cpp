// Every management frame of the capture corpus, decoded and held against
// what tshark reports for the same frame: subtype, BSSID, SSID and DS
// channel. tshark runs at test time; without it only the library's own
// checks run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "escape.h"
#include "test_support.h"
#include "tshark.h"
#include "wlandec/wlandec.h"

namespace wlandec::test {
namespace {

// The captures of tests/data/captures; a test below checks the list is whole.
const char* const kCaptures[] = {
    "ac-80211ad-beacon.pcap",
    "ac-pmkid-big-truncated.pcap",
    "ac-test1-radiotap-fcs.pcap",
    "ac-wds.pcap",
    "ac-wep-64-ptw-01.pcap",
    "ac-wep-shared-key-auth.pcap",
    "ac-wpa3-sae.pcap",
    "pyrit-virgin-broadband.pcap",
    "scapy-bad-rsn-truncated.pcap",
    "td-htc-5ghz.pcap",
    "td-radiotap-exthdr.pcap",
    "td-radiotap-heapoverflow.pcap",
    "td-tim-ie-oobr.pcap",
    "wifite-handshake-1234.pcap",
    "wiki-avs-testing.pcap",
    "wiki-dmg-assoc-req.pcapng",
    "wiki-http-ppi.pcap",
    "wiki-mesh-80211s.pcap",
    "wiki-nokia-join.pcap",
    "wiki-tdls-data.pcap",
    "wiki-win10-radiotap.pcapng",
    "wiki-wpa-eap-tls.pcap",
    "wiki-wpa2-linkup-5ghz.pcap",
    "wiki-wpsdata.pcap",
};

// Comparing sets catches both directions: a capture added to the directory without an entry, which
// would go untested, and an entry whose file is gone. Files with other extensions are ignored.
TEST(Corpus, EveryCaptureIsListed) {
  std::set<std::string> listed(std::begin(kCaptures), std::end(kCaptures));
  std::set<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusPath("")))
    if (entry.path().extension() == ".pcap" || entry.path().extension() == ".pcapng")
      present.insert(entry.path().filename().string());
  EXPECT_EQ(listed, present);
}

// What tshark reports for one frame.
struct SharkRow {
  // Stays -1 when tshark gives no subtype, a value no frame can have, so the comparison then
  // fails.
  int subtype = -1;
  std::string bssid;    // "aa:bb:cc:dd:ee:ff"
  std::string ssid;     // hex of the first SSID, "" also for a wildcard SSID
  std::string channel;  // first DS Parameter Set channel
};

// All occurrences of a field arrive joined by commas. Without a comma find returns npos, and
// substr then gives the whole field.
std::string First(const std::string& field) { return field.substr(0, field.find(',')); }

std::map<int, SharkRow> RunTshark(const std::string& path) {
  std::map<int, SharkRow> rows;
  for (const std::vector<std::string>& f :
       TsharkRows(path,
                  "-Y 'wlan.fc.type == 0' -T fields -E occurrence=a -e frame.number -e wlan.fc.type_subtype"
                  " -e wlan.bssid -e wlan.ssid -e wlan.ds.current_channel")) {
    // The five columns follow the order of the -e options. Rows without a frame number have no key
    // for the map and are dropped.
    if (f.size() < 5 || f[0].empty()) continue;
    SharkRow row;
    // tshark prints the combined type and subtype in hex. For type 0 it equals the subtype, so
    // 0x0008 is 8.
    row.subtype = f[1].empty() ? -1 : static_cast<int>(std::strtol(First(f[1]).c_str(), nullptr, 16));
    row.bssid = First(f[2]);
    row.ssid = First(f[3]);
    if (row.ssid == "<MISSING>") row.ssid.clear();  // how tshark shows a wildcard SSID
    row.channel = First(f[4]);
    rows[std::atoi(f[0].c_str())] = row;
  }
  return rows;
}

struct RawElement {
  int id;
  int length;
  std::size_t offset;  // of the information field
};

// The element list as the walker steps through it: while more than 2 bytes
// are left, ID, Length and Length bytes.
std::vector<RawElement> RawElements(const std::vector<uint8_t>& b, std::size_t start, std::size_t end) {
  std::vector<RawElement> out;
  // The test end > pos comes first because a Length may carry pos past the end, and the unsigned
  // difference would then wrap. Exactly two bytes left end the walk too: in 00 02 61 62 03 00 the
  // second element, with no content, is not listed. A listed element may reach beyond the end, so
  // users of offset and length must check bounds.
  for (std::size_t pos = start; end > pos && end - pos > 2;) {
    const RawElement e{b[pos], b[pos + 1], pos + 2};
    out.push_back(e);
    pos += 2 + static_cast<std::size_t>(e.length);
  }
  return out;
}

// Fixed body fields in front of the elements, by subtype; -1 for no elements.
int FixedBody(int subtype) {
  // The sums are: 4 for capability and listen interval; 6 for capability, status and association
  // ID; 10 with the six-byte AP address; 12 for timestamp, interval and capability; and 6 for the
  // three authentication fields. Subtypes 10 and 12 have a reason code but show no elements, so
  // they fall under -1.
  switch (subtype) {
    case 0: return 4;
    case 1:
    case 3: return 6;
    case 2: return 10;
    case 4: return 0;
    case 5:
    case 8: return 12;
    case 11: return 6;
    default: return -1;
  }
}

// Counts what was really compared, and why comparisons were left out, so that the printed summary
// shows how much a passing run covered.
struct Tally {
  int frames = 0;
  int bssid_checked = 0;
  int ssid_checked = 0;
  int channel_checked = 0;
  std::map<std::string, int> excluded;
};

class CorpusFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusFile, ManagementFramesMatchTshark) {
  const std::string path = CorpusPath(GetParam());
  const std::vector<CapturedFrame> frames = ReadCapture(path);
  const bool shark = HaveTshark();
  // tshark runs only for a capture that holds management frames.
  std::map<int, SharkRow> rows;
  bool rows_read = false;

  std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  Tally tally;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    int32_t flags = 0;
    std::vector<uint8_t> b;
    if (!AdaptFrame(frames[i], &flags, &b)) continue;
    const int kind = flags & WLANDEC_KIND_MASK;
    // Offset of the frame control field: behind a 32-byte PPI or 26-byte radiotap prefix, or at
    // the start for other kinds.
    const std::size_t fc_at = kind == WLANDEC_KIND_PPI ? 32 : kind == WLANDEC_KIND_RADIOTAP ? 26 : 0;
    // The size test must come first, as it makes the frame control byte readable. Bits 2 and 3 are
    // the frame type; 0 is management.
    if (b.size() < fc_at + 2 || ((b[fc_at] >> 2) & 3) != 0) continue;
    const int subtype = b[fc_at] >> 4;
    // Numbering starts at 1 and includes the frames skipped above, which keeps it in step with
    // tshark's frame numbers.
    const int number = static_cast<int>(i) + 1;
    SCOPED_TRACE("frame " + std::to_string(number) + " subtype " + std::to_string(subtype));
    ++tally.frames;

    text[0] = '\0';
    int32_t text_length = 0;
    MessageInfo mi{};
    ASSERT_EQ(1, GetMessageInfoAndXML(flags, static_cast<int32_t>(b.size()), b.data(), &text_length, text.data(), &mi));
    const std::string xml(text.data(), static_cast<std::size_t>(text_length));
    const bool reserved = subtype == 6 || subtype == 7;
    EXPECT_EQ(reserved, xml.find("<Unknown_Subtype>") != std::string::npos);

    if (!shark) continue;
    if (!rows_read) {
      rows = RunTshark(path);
      rows_read = true;
    }
    const auto row = rows.find(number);
    if (row == rows.end()) {
      ADD_FAILURE() << "tshark reports no management frame of that number";
      continue;
    }
    EXPECT_EQ(subtype, row->second.subtype) << "tshark and the test number frames differently";

    // The BSSID ends 22 bytes after the start of frame control: 2 + 2 + 3 * 6. Shorter frames hold
    // no complete one.
    if (!row->second.bssid.empty() && b.size() >= fc_at + 22) {
      EXPECT_EQ(row->second.bssid, HexOf(mi.Bssid, 6, Digits::kLower, ":"));
      ++tally.bssid_checked;
    }

    const int fixed = FixedBody(subtype);
    if (fixed < 0) continue;
    bool fcs_present = false;
    if (kind == WLANDEC_KIND_PPI) {
      // Byte 20 of the PPI prefix holds the FCS flags: bit 0 for captured, bit 2 for invalid.
      fcs_present = (b[20] & 1) != 0;
      if (b[20] & 4) {
        ++tally.excluded["FCS flagged invalid: the elements are not decoded"];
        continue;
      }
    }
    const std::size_t start = fc_at + 2 + 22 + static_cast<std::size_t>(fixed);
    const std::size_t end = b.size() - (fcs_present ? 4 : 0);
    const std::vector<RawElement> raw = RawElements(b, start, end);
    // Both lists are in frame order, so index k means the same element in each; shown may be
    // shorter if the library stops early.
    const std::vector<std::vector<std::string>> shown = ShownElements(xml);

    // The first SSID element.
    std::size_t k = 0;
    while (k < raw.size() && raw[k].id != 0) ++k;
    if (k < raw.size()) {
      const RawElement& e = raw[k];
      // Starts as zeros, and bytes beyond the captured frame stay zero when the element is cut
      // off.
      std::vector<uint8_t> ssid(static_cast<std::size_t>(e.length), 0);
      for (std::size_t j = 0; j < ssid.size() && e.offset + j < b.size(); ++j) ssid[j] = b[e.offset + j];
      if (HexOf(ssid.data(), ssid.size(), Digits::kLower) != row->second.ssid) {
        ++tally.excluded["tshark does not show this SSID element (malformed for it)"];
      } else if (shown.size() <= k) {
        ++tally.excluded["the walk stopped before the SSID by the library's rules"];
      } else {
        ASSERT_EQ("<SSID>", shown[k].front());
        std::string expected;
        if (e.length == 0) {
          expected = "wildcard SSID";
        } else if (e.length == 32) {
          expected = "Unknowned SSID";  // kept as the host has always received it
        } else {
          // The text ends at the first zero byte and is escaped.
          const std::size_t n = std::strlen(std::string(ssid.begin(), ssid.end()).c_str());
          std::vector<char> escaped(kMaxEscapedPerByte * n + 1);
          expected.assign(escaped.data(), EscapeText(ssid.data(), n, escaped.data()));
          // Pads or cuts to the 33 bytes compared with the record. It must follow the strlen and
          // escaping above, which need the original bytes.
          ssid.resize(33, 0);
          EXPECT_EQ(0, std::memcmp(ssid.data(), mi.Ssid, 33)) << "records keep the raw bytes";
        }
        EXPECT_EQ(expected, Field(xml, "SSID"));
        ++tally.ssid_checked;
      }
    }

    // The first DS Parameter Set element.
    if (!row->second.channel.empty()) {
      std::size_t j = 0;
      while (j < raw.size() && raw[j].id != 3) ++j;
      if (j == raw.size() || raw[j].length != 1) {
        ++tally.excluded["DS channel from an element the walk does not see as one"];
      } else if (shown.size() <= j) {
        ++tally.excluded["the walk stopped before the DS Parameter Set by the library's rules"];
      } else {
        EXPECT_EQ(row->second.channel, Field(xml, "CurrentChannel"));
        // The record keeps the last DS Parameter Set decoded.
        std::string last;
        // The opening tag has 16 characters and the closing one 17, hence 33: a line of 35
        // characters leaves two, such as "11".
        for (const std::string& line : Lines(xml))
          if (line.compare(0, 16, "<CurrentChannel>") == 0) last = line.substr(16, line.size() - 33);
        EXPECT_EQ(last, std::to_string(+mi.DsChannel));
        ++tally.channel_checked;
      }
    }
  }
  std::ostringstream summary;
  summary << GetParam() << ": " << tally.frames << " management frames; checked BSSID " << tally.bssid_checked
          << ", SSID " << tally.ssid_checked << ", DS channel " << tally.channel_checked;
  for (const auto& [reason, count] : tally.excluded) summary << "\n  excluded " << count << ": " << reason;
  std::printf("%s\n", summary.str().c_str());
  // Comes last, so every frame has already passed through the library's own checks when the test
  // is marked as skipped.
  if (!shark) GTEST_SKIP() << "tshark is not installed: only the library's own checks ran";
}

INSTANTIATE_TEST_SUITE_P(Captures, CorpusFile, ::testing::ValuesIn(kCaptures), CaptureTestName);

}  // namespace
}  // namespace wlandec::test
