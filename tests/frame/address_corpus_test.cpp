// The control and data frames of the capture corpus against tshark: every
// RA, TA, DA, SA and BSSID line the library writes must be the address
// tshark reports under the same name, and the address slots of MessageInfo
// must hold the addresses the library's rules put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tshark.h"

namespace wlandec::test {
namespace {

// Frames read per capture: enough for every control and data subtype of the
// large captures, few enough to keep the test quick.
constexpr int kFramesPerCapture = 4000;

const char* const kAddressNames[] = {"RA", "TA", "DA", "SA", "BSSID"};

struct TsharkFrame {
  int type_subtype = -1;
  std::map<std::string, std::string> addresses;  // name -> 12 upper-case hex digits
};

// "aa:bb:cc:dd:ee:ff" as the library writes it.
std::string Normalise(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == ':') continue;
    out += static_cast<char>(ch >= 'a' && ch <= 'f' ? ch - 'a' + 'A' : ch);
  }
  return out;
}

std::map<int, TsharkFrame> RunTshark(const std::string& path) {
  std::map<int, TsharkFrame> frames;
  for (std::vector<std::string> cols :
       TsharkRows(path, "-c " + std::to_string(kFramesPerCapture) +
                            " -Y 'wlan.fc.type == 1 || wlan.fc.type == 2' -T fields -e frame.number"
                            " -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta -e wlan.da -e wlan.sa -e wlan.bssid")) {
    cols.resize(7);
    if (cols[0].empty() || cols[1].empty()) continue;
    TsharkFrame f;
    f.type_subtype = static_cast<int>(std::stol(cols[1], nullptr, 0));
    for (int i = 0; i < 5; ++i)
      if (!cols[static_cast<std::size_t>(i + 2)].empty())
        f.addresses[kAddressNames[i]] = Normalise(cols[static_cast<std::size_t>(i + 2)]);
    frames[std::stoi(cols[0])] = f;
  }
  return frames;
}

struct LibraryAddress {
  std::string name;
  std::string value;
  std::size_t end;  // offset after the address, from frame control
};

// The address lines of the frame element, in frame order, with where each
// address ends in the frame.
std::vector<LibraryAddress> LibraryAddresses(const std::string& text) {
  std::vector<LibraryAddress> out;
  bool in_frame = false;
  std::size_t pos = 4;  // frame control and Duration or AID
  for (const std::string& line : Lines(text)) {
    if (line == "<Control_Frame>" || line == "<Data_Frame>") in_frame = true;
    if (!in_frame) continue;
    if (line == "<SequenceControl>") pos += 2;
    for (const char* name : kAddressNames) {
      const std::string open = std::string("<") + name + ">";
      if (line.compare(0, open.size(), open) == 0) {
        pos += 6;
        out.push_back({name, line.substr(open.size(), 12), pos});
      }
    }
    if (line.compare(0, 10, "<Reserved>") == 0) pos += 6;
  }
  return out;
}

// Length of the capture header the library was handed.
std::size_t HeaderSize(int32_t flags) {
  switch (flags & WLANDEC_KIND_MASK) {
    case WLANDEC_KIND_PPI: return 32;
    case WLANDEC_KIND_METADATA: return 32;
    case WLANDEC_KIND_RADIOTAP: return 26;
    default: return 0;
  }
}

// Which tshark address each record slot holds, by the library's rules for
// the frame kind. Some differ from what the slot's name suggests on purpose:
// an RTS keeps its RA as the transmitter and a CTS its RA as the source
// (the station that sent the RTS); PS-Poll and CF-End put their BSSID into
// the destination or source slot. A slot tshark has no address for is zero.
struct SlotRule {
  const char* slot;
  std::size_t offset;
  const char* tshark;
};

std::vector<SlotRule> SlotRules(int type_subtype, int ds) {
  constexpr std::size_t kSrc = offsetof(MessageInfo, SourceAddress);
  constexpr std::size_t kDst = offsetof(MessageInfo, DestinationAddress);
  constexpr std::size_t kBss = offsetof(MessageInfo, Bssid);
  constexpr std::size_t kTx = offsetof(MessageInfo, TransmitterAddress);
  if ((type_subtype >> 4) == 2) {
    // The station slot: SA, or DA for a frame from the AP, or TA between
    // DSs. ds is the second frame-control byte's bits: To DS 1, From DS 2.
    static const char* const kStation[4] = {"SA", "SA", "DA", "TA"};
    return {{"Source", kSrc, "SA"},
            {"Destination", kDst, "DA"},
            {"Bssid", kBss, "BSSID"},
            {"Transmitter", kTx, kStation[ds & 3]}};
  }
  switch (type_subtype) {
    case 0x18:  // Block Ack Request
    case 0x19:  // Block Ack
      return {{"Source", kSrc, "TA"}, {"Destination", kDst, "RA"}, {"Transmitter", kTx, "TA"}};
    case 0x1A:  // PS-Poll
      return {
          {"Source", kSrc, "TA"}, {"Destination", kDst, "BSSID"}, {"Bssid", kBss, "BSSID"}, {"Transmitter", kTx, "TA"}};
    case 0x1B:  // RTS
      return {{"Source", kSrc, "TA"}, {"Destination", kDst, "RA"}, {"Transmitter", kTx, "RA"}};
    case 0x1C:  // CTS
      return {{"Source", kSrc, "RA"}};
    case 0x1D:  // ACK
      return {{"Destination", kDst, "RA"}};
    case 0x1E:  // CF-End
    case 0x1F:  // CF-End + CF-Ack
      return {{"Source", kSrc, "BSSID"}, {"Destination", kDst, "RA"}, {"Bssid", kBss, "BSSID"}};
    default: return {};
  }
}

// Bytes from frame control to the end of the last address the library reads.
std::size_t AddressedLength(int type_subtype, int ds) {
  if ((type_subtype >> 4) == 2) return ds == 3 ? 30 : 22;
  return type_subtype == 0x1C || type_subtype == 0x1D ? 10 : 16;
}

class CorpusAddresses : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusAddresses, MatchTshark) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const std::string path = CorpusPath(GetParam());
  const std::vector<CapturedFrame> captured = ReadCapture(path);
  ASSERT_FALSE(captured.empty()) << path;
  const std::map<int, TsharkFrame> reference = RunTshark(path);
  ASSERT_FALSE(reference.empty()) << "tshark reported no control or data frame in " << path;

  std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  std::map<std::string, int> excluded;
  std::map<std::string, std::pair<int, std::string>> mismatches;  // count, first example
  int compared = 0;
  for (const auto& [number, t] : reference) {
    if (number < 1 || static_cast<std::size_t>(number) > captured.size()) continue;
    int32_t flags = 0;
    std::vector<uint8_t> frame;
    if (!AdaptFrame(captured[static_cast<std::size_t>(number - 1)], &flags, &frame) || frame.empty()) continue;
    text[0] = '\0';
    int32_t length = 0;
    MessageInfo mi{};
    ASSERT_EQ(1,
              GetMessageInfoAndXML(flags, static_cast<int32_t>(frame.size()), frame.data(), &length, text.data(), &mi));
    const int32_t code = (mi.TypeSubtypeCode >> 16) & 0xFFF;
    ASSERT_EQ(t.type_subtype, ((code >> 8) << 4) | (code & 0xF)) << "frame " << number;
    const std::size_t frame_length = frame.size() - std::min(frame.size(), HeaderSize(flags));
    auto check = [&](const std::string& what, const std::string& ours, const std::string& theirs) {
      ++compared;
      if (theirs == ours) return;
      std::ostringstream key;
      key << "type/subtype 0x" << std::hex << t.type_subtype << " " << what;
      std::ostringstream example;
      example << "frame " << number << ": library " << ours << ", tshark " << theirs;
      auto& m = mismatches[key.str()];
      if (m.first++ == 0) m.second = example.str();
    };
    auto tshark = [&](const std::string& name, const std::string& none) {
      const auto it = t.addresses.find(name);
      return it == t.addresses.end() ? none : it->second;
    };
    // Address lines: what tshark shows under the same name.
    for (const LibraryAddress& a : LibraryAddresses(text.data())) {
      if (a.end > frame_length) {
        ++excluded["the capture cut the frame before the address"];
        continue;
      }
      check(a.name + " line", a.value, tshark(a.name, "none"));
    }
    // Record slots.
    const int ds = frame_length >= 2 ? frame[HeaderSize(flags) + 1] & 3 : 0;
    if (frame_length < AddressedLength(t.type_subtype, ds)) {
      ++excluded["the capture cut the frame before its last address"];
      continue;
    }
    for (const SlotRule& rule : SlotRules(t.type_subtype, ds))
      check(std::string(rule.slot) + " slot", SlotHex(&mi, rule.offset), tshark(rule.tshark, "000000000000"));
  }
  EXPECT_GT(compared, 0);
  std::cout << "  compared " << compared << " addresses of " << reference.size() << " frames\n";
  for (const auto& [key, m] : mismatches)
    ADD_FAILURE() << key << ": " << m.first << " frames differ, first " << m.second;
  for (const auto& [reason, count] : excluded) std::cout << "  excluded " << count << ": " << reason << "\n";
}

INSTANTIATE_TEST_SUITE_P(Captures, CorpusAddresses,
                         ::testing::Values("ac-pmkid-big-truncated.pcap", "ac-test1-radiotap-fcs.pcap", "ac-wds.pcap",
                                           "ac-wep-64-ptw-01.pcap", "ac-wep-shared-key-auth.pcap", "ac-wpa3-sae.pcap",
                                           "pyrit-virgin-broadband.pcap", "td-htc-5ghz.pcap", "td-radiotap-exthdr.pcap",
                                           "wifite-handshake-1234.pcap", "wiki-avs-testing.pcap", "wiki-http-ppi.pcap",
                                           "wiki-mesh-80211s.pcap", "wiki-nokia-join.pcap", "wiki-tdls-data.pcap",
                                           "wiki-wpa-eap-tls.pcap", "wiki-wpa2-linkup-5ghz.pcap", "wiki-wpsdata.pcap"),
                         CaptureTestName);

}  // namespace
}  // namespace wlandec::test
