// Beacons and probe responses of the capture corpus against tshark: the RSN
// suite types and HT capability bits the decoder shows must be the ones
// tshark reads from the same frames.
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "element_frames.h"
#include "tshark.h"

namespace wlandec::test {
namespace {

// Frames of the corpus files that carry RSN or HT Capabilities elements.
const char* const kFiles[] = {
    "ac-pmkid-big-truncated.pcap",
    "ac-test1-radiotap-fcs.pcap",
    "ac-wds.pcap",
    "ac-wpa3-sae.pcap",
    "scapy-bad-rsn-truncated.pcap",
    "td-radiotap-exthdr.pcap",
    "wifite-handshake-1234.pcap",
    "wiki-wpa2-linkup-5ghz.pcap",
    "wiki-wpsdata.pcap",
    "wiki-win10-radiotap.pcapng",
};

// HT capability lines beside the tshark fields that hold the same bits.
struct HtField {
  const char* line;
  const char* tshark;
};
const HtField kHtFields[] = {
    {"LDPCcodingCapability", "wlan.ht.capabilities.ldpccoding"},
    {"SupportedChannelWidthSet", "wlan.ht.capabilities.width"},
    {"SM_PowerSave", "wlan.ht.capabilities.sm"},
    {"ShortGIfor20MHz", "wlan.ht.capabilities.short20"},
    {"ShortGIfor40MHz", "wlan.ht.capabilities.short40"},
    {"TxSTBC", "wlan.ht.capabilities.txstbc"},
    {"RxSTBC", "wlan.ht.capabilities.rxstbc"},
    {"HT_delayedBlockAck", "wlan.ht.capabilities.delayedblockack"},
    {"MaximumAMSDUlength", "wlan.ht.capabilities.amsdu"},
    {"DSSS_CCKModeIn40MHZ", "wlan.ht.capabilities.dsscck"},
    {"PSMPSupport", "wlan.ht.capabilities.psmp"},
    {"FortyMHZIntolerant", "wlan.ht.capabilities.40mhzintolerant"},
    {"L_SIG_TXOPProtectionSupport", "wlan.ht.capabilities.lsig"},
    {"MaximumRxA_MPDUFactor", "wlan.ht.ampduparam.maxlength"},
    {"MinmumMPDUStartSpacing", "wlan.ht.ampduparam.mpdudensity"},
};

// Columns of the tshark output in front of the HT fields.
enum Column { kFrame, kTags, kGroup, kPairwiseCount, kPairwise, kAkmCount, kAkm, kFirstHt };

// Names the decoder gives the type byte of a cipher and of an AKM suite.
std::string CipherName(long type) {
  switch (type) {
    case 0: return "UseGroupCipherSuite";
    case 1: return "WEP-40";
    case 2: return "TKIP";
    case 4: return "CCMP-default in an RSNA";
    case 5: return "WEP-104";
    default: return "Reserved";
  }
}
std::string AkmName(long type) { return type == 1 ? "RSNA" : type == 2 ? "PSK" : "Reserved"; }

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

std::vector<long> Numbers(const std::string& s) {
  std::vector<long> out;
  for (const std::string& part : Split(s, ',')) out.push_back(std::strtol(part.c_str(), nullptr, 0));
  return out;
}

// tshark's rows for the beacons and probe responses of a file with RSN or HT.
std::vector<std::vector<std::string>> ElementRows(const std::string& path) {
  std::string arguments =
      "-Y '(wlan.fc.type_subtype == 8 || wlan.fc.type_subtype == 5) && (wlan.rsn.version || wlan.ht.capabilities)'"
      " -T fields -E occurrence=a -E aggregator=, -e frame.number -e wlan.tag.number -e wlan.rsn.gcs.type"
      " -e wlan.rsn.pcs.count -e wlan.rsn.pcs.type -e wlan.rsn.akms.count -e wlan.rsn.akms.type";
  for (const HtField& f : kHtFields) arguments += std::string(" -e ") + f.tshark;
  std::vector<std::vector<std::string>> rows = TsharkRows(path, arguments);
  for (std::vector<std::string>& cells : rows) cells.resize(kFirstHt + std::size(kHtFields));
  return rows;
}

std::string FieldOf(const std::vector<std::string>& element, const std::string& name) {
  std::string text;
  for (const std::string& line : element) text += line + "\n";
  return Field(text, name);
}

std::vector<std::string> FieldsOf(const std::vector<std::string>& element, const std::string& name) {
  std::vector<std::string> values;
  const std::string open = "<" + name + ">";
  for (const std::string& line : element)
    if (line.compare(0, open.size(), open) == 0)
      values.push_back(line.substr(open.size(), line.size() - 2 * open.size() - 1));
  return values;
}

// Elements whose decoder may end the walk: those of one fixed Length, a
// second SSID, and RSN and WAPI with a suite count above 4.
bool MayEndWalk(long id) {
  switch (id) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 11:
    case 12:
    case 13:
    case 15:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 40:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 48:
    case 61:
    case 62:
    case 68: return true;
    default: return false;
  }
}

class CorpusElements : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusElements, RsnSuitesAndHtBitsMatchTshark) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const std::string path = CorpusPath(GetParam());
  const std::vector<CapturedFrame> frames = ReadCapture(path);
  ASSERT_FALSE(frames.empty()) << path;
  const auto rows = ElementRows(path);
  ASSERT_FALSE(rows.empty()) << "tshark found no RSN or HT frame in " << path;

  int compared = 0;
  int excluded = 0;
  for (const auto& row : rows) {
    const long number = std::strtol(row[kFrame].c_str(), nullptr, 10);
    // A record cut off at the end of a truncated file is not in the corpus reader's list.
    if (number < 1 || static_cast<std::size_t>(number) > frames.size()) continue;
    SCOPED_TRACE(std::string(GetParam()) + " frame " + row[kFrame]);
    int32_t flags = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(AdaptFrame(frames[static_cast<std::size_t>(number - 1)], &flags, &bytes));
    const Decoded d = Decode(flags, bytes);

    const std::vector<long> tags = Numbers(row[kTags]);
    const auto shown = ShownElements(d.text);
    std::vector<std::vector<std::string>> rsn;
    const std::vector<std::string>* ht = nullptr;
    for (const auto& element : shown) {
      if (element.front() == "<RSN>") rsn.push_back(element);
      if (element.front() == "<HT_Capabilities>" && ht == nullptr) ht = &element;
    }

    const std::vector<long> groups = Numbers(row[kGroup]);
    const bool wants_ht = !row[kFirstHt].empty();
    if (rsn.size() < groups.size() || (wants_ht && ht == nullptr)) {
      // On purpose: the walk ended before the element, at an element whose
      // decoder ends walks. Anything else is a fault.
      ASSERT_LT(shown.size(), tags.size()) << "element missing although the walk ran on\n" << d.text;
      const long stopper = tags[shown.size()];
      EXPECT_TRUE(MayEndWalk(stopper)) << "walk ended at element " << stopper << "\n" << d.text;
      std::cout << "excluded " << GetParam() << " frame " << number << ": the walk ends at element ID " << stopper
                << " (element " << shown.size() + 1 << " of " << tags.size() << ")\n";
      ++excluded;
      continue;
    }
    ++compared;

    // RSN: every element's suites in order, the security type from the last one.
    const std::vector<long> pairwise_counts = Numbers(row[kPairwiseCount]);
    const std::vector<long> pairwise = Numbers(row[kPairwise]);
    const std::vector<long> akm_counts = Numbers(row[kAkmCount]);
    const std::vector<long> akms = Numbers(row[kAkm]);
    ASSERT_EQ(groups.size(), rsn.size()) << d.text;
    std::size_t next_pairwise = 0;
    std::size_t next_akm = 0;
    int32_t security = 0;
    for (std::size_t i = 0; i < rsn.size(); ++i) {
      EXPECT_EQ(CipherName(groups[i]), FieldOf(rsn[i], "GroupCipherSuite"));
      std::vector<std::string> want_pairwise, want_akms;
      for (long n = 0; i < pairwise_counts.size() && n < pairwise_counts[i]; ++n)
        want_pairwise.push_back(CipherName(pairwise.at(next_pairwise++)));
      security = 1;
      for (long n = 0; i < akm_counts.size() && n < akm_counts[i]; ++n) {
        const long type = akms.at(next_akm++);
        want_akms.push_back(AkmName(type));
        if (type == 1 || type == 2) security = 2;
      }
      EXPECT_EQ(want_pairwise, FieldsOf(rsn[i], "UnicastCipherSuite"));
      EXPECT_EQ(want_akms, FieldsOf(rsn[i], "AuthKeyManagementSuite"));
    }
    EXPECT_EQ(security, int32_t{d.mi.SecurityType});

    // HT: the first element's bits, line by line and in the records.
    if (!wants_ht) continue;
    for (std::size_t i = 0; i < std::size(kHtFields); ++i) {
      const long want = Numbers(row[kFirstHt + i]).at(0);
      EXPECT_EQ(std::to_string(want), FieldOf(*ht, kHtFields[i].line)) << kHtFields[i].tshark;
    }
    EXPECT_EQ(8u, d.mi.PhyFlags & 8u);
    EXPECT_EQ(Numbers(row[kFirstHt + 1]).at(0), int32_t{d.mi.HtChannelWidth});
    EXPECT_EQ(Numbers(row[kFirstHt + 3]).at(0), int32_t{d.mi.HtShortGi20});
    EXPECT_EQ(Numbers(row[kFirstHt + 4]).at(0), int32_t{d.mi.HtShortGi40});
    EXPECT_EQ(Numbers(row[kFirstHt + 13]).at(0), int32_t{d.mi.HtMaxAmpduFactor});
    EXPECT_EQ(Numbers(row[kFirstHt + 14]).at(0) + 1, int32_t{d.mi.HtMinMpduSpacing});
  }
  std::cout << GetParam() << ": " << compared << " frames compared with tshark, " << excluded << " excluded\n";
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Captures, CorpusElements, ::testing::ValuesIn(kFiles), CaptureTestName);

}  // namespace
}  // namespace wlandec::test
