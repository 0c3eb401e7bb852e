// The PPI FCS flags as every frame decoder sees them: where the FCS and the
// DataTextSize lines land, and what the end check makes of FcsStatus, for a
// management, a control and a data frame. Also a real PPI capture.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "frames.h"
#include "golden.h"
#include "test_support.h"

namespace wlandec::test {
namespace {

// Record fields are compared by value (+d.mi.Field): the records are packed,
// and a reference to a field at an odd offset would be misaligned.

int32_t Size(const std::string& hex) { return static_cast<int32_t>(Hex(hex).size()); }

// ---------------------------------------------------------------- management
// The beacon of the golden frames ppi-beacon-*: 51 bytes behind the PPI
// header, then its FCS (and under TrailerMode 2 a DataTextSize); their texts
// are golden_test.cpp's to check.

TEST(PpiBeacon, FcsPresentAndValidFollowsTheElements) {
  const Golden g = LoadGolden("capture", "ppi-beacon-fcs-valid");
  const Decoded d = Decode(g.flags, g.bytes);
  EXPECT_EQ(1, d.result);

  const auto captured = static_cast<int32_t>(g.bytes.size());
  EXPECT_EQ(87, captured);
  EXPECT_EQ(0, +d.mi.FcsStatus);
  EXPECT_EQ(0, +d.ai.FcsInvalid);
  EXPECT_EQ(0, +d.mi.FcsErrorBytes);
  EXPECT_EQ(captured, +d.mi.ManagementBytes);
  EXPECT_EQ(captured, +d.mi.BroadcastBytes);
  EXPECT_EQ(captured, +d.mi.TotalBytes);
  EXPECT_EQ(0, std::memcmp(d.mi.Ssid, "test\0", 5));
  EXPECT_EQ(4, +d.mi.RateCount);
  EXPECT_EQ(6, +d.mi.DsChannel);
  EXPECT_EQ(6, +d.mi.CaptureChannelNumber);
  EXPECT_EQ(-60, +d.mi.SignalDbm);
}

TEST(PpiBeacon, FcsInvalidWithTrailerShowsInvaildAndFailsTheEndCheck) {
  const Golden g = LoadGolden("capture", "ppi-beacon-fcs-invalid-trailer");
  const Decoded d = Decode(g.flags, g.bytes);
  // The walk stops in front of the trailer, short of the captured length.
  EXPECT_EQ(2, +d.mi.FcsStatus);
  EXPECT_EQ(1, +d.ai.FcsInvalid);
  const int32_t counted = static_cast<int32_t>(g.bytes.size()) + 200 - 4;
  EXPECT_EQ(counted, +d.mi.FcsErrorBytes);
  EXPECT_EQ(counted, +d.mi.ManagementBytes);
  EXPECT_EQ(counted, +d.mi.BroadcastBytes);
  EXPECT_EQ(counted, +d.mi.TotalBytes);
  // Elements of a frame with a bad FCS are not trusted: no SSID, no rates.
  const uint8_t zero_ssid[sizeof d.mi.Ssid] = {};
  EXPECT_EQ(0, std::memcmp(zero_ssid, d.mi.Ssid, sizeof zero_ssid));
  EXPECT_EQ(0, +d.mi.RateCount);
  EXPECT_EQ(0, +d.mi.DsChannel);
  EXPECT_EQ(1, +d.mi.EssBeaconFlag);
  EXPECT_EQ(100, +d.mi.BeaconInterval);
}

TEST(PpiBeacon, FcsInvalidWithoutTrailerShowsOnlyTheFcs) {
  const Golden g = LoadGolden("capture", "ppi-beacon-fcs-invalid");
  const Decoded d = Decode(g.flags, g.bytes);
  EXPECT_EQ(2, +d.mi.FcsStatus);
  EXPECT_EQ(static_cast<int32_t>(g.bytes.size()), +d.mi.FcsErrorBytes);
  EXPECT_EQ(static_cast<int32_t>(g.bytes.size()), +d.mi.TotalBytes);
}

// ---------------------------------------------------------------- control

struct ControlCase {
  const char* desc;
  uint16_t ppi_flags;
  std::string frame;
  const char* fcs;  // the FCS line's text, or "<missing>"
  int32_t fcs_status;
  int32_t valid_retry;
  int32_t uplink;
};
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.desc; }

class PpiControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(PpiControl, FcsLineAndStatus) {
  const ControlCase& c = GetParam();
  const std::string hex = PpiHeader(c.ppi_flags) + c.frame;
  const Decoded d = Decode(WLANDEC_KIND_PPI, hex);
  EXPECT_EQ(c.fcs, Field(d.text, "FCS"));
  EXPECT_EQ(c.fcs_status, +d.mi.FcsStatus);
  EXPECT_EQ(c.valid_retry, +d.mi.ValidRetryFlag);
  EXPECT_EQ(c.valid_retry ? Size(hex) : 0, +d.mi.ValidRetryBytes);
  EXPECT_EQ(c.uplink, +d.mi.UplinkFlag);
  EXPECT_EQ((c.ppi_flags & 4) ? Size(hex) : 0, +d.mi.FcsErrorBytes);
  EXPECT_EQ(1, +d.mi.ControlFlag);
}

// ACK to 001122334455 (retry bit set where named), PS-Poll with AID 0xC001
// from 00AABBCCDDEE, each with its CRC-32 behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PpiControl,
    ::testing::Values(
        ControlCase{"ack_fcs_valid", 0x0001, "D4 00 0000 001122334455 71EAF24B", "71EAF24B", 0, 0, 0},
        ControlCase{"ack_fcs_invalid_ends_at_the_end", 0x0005, "D4 00 0000 001122334455 71EAF24B", "71EAF24B", 1, 0, 0},
        ControlCase{"ack_fcs_invalid_bytes_left_over", 0x0005, "D4 00 0000 001122334455 71EAF24B 0102", "F24B0102", 2,
                    0, 0},
        ControlCase{"ack_fcs_invalid_not_captured", 0x0004, "D4 00 0000 001122334455", "<missing>", 1, 0, 0},
        ControlCase{"ack_no_fcs_flags", 0x0000, "D4 00 0000 001122334455 71EAF24B", "<missing>", 0, 0, 0},
        ControlCase{"retry_with_valid_fcs_is_a_valid_retry", 0x0001, "D4 08 0000 001122334455 71EAF24B", "71EAF24B", 0,
                    1, 0},
        ControlCase{"retry_with_invalid_fcs_is_not", 0x0005, "D4 08 0000 001122334455 71EAF24B", "71EAF24B", 1, 0, 0},
        ControlCase{"ps_poll_fcs_valid_is_uplink", 0x0001, "A4 00 01C0 001122334455 00AABBCCDDEE C2AF8307", "C2AF8307",
                    0, 0, 1},
        ControlCase{"ps_poll_fcs_invalid_is_not", 0x0005, "A4 00 01C0 001122334455 00AABBCCDDEE C2AF8307", "C2AF8307",
                    1, 0, 0}),
    CaseName<ControlCase>);

TEST(PpiControl, AckLinesWithFcs) {
  const Decoded d = Decode(WLANDEC_KIND_PPI, PpiHeader(0x0001) + "D4 00 0000 001122334455 71EAF24B");
  const std::vector<std::string> expected = {
      "<Control_Frame>",     "<ACK_Frame>",  "<Duration>0</Duration>", "<RA>001122334455</RA>",
      "<FCS>71EAF24B</FCS>", "</ACK_Frame>", "</Control_Frame>",
  };
  EXPECT_EQ(expected, Section(d.text, "<Control_Frame>", "</Control_Frame>"));
}

// ---------------------------------------------------------------- data

// Data frame to the DS (ToDS 1): BSSID 001122334455, SA 00AABBCCDDEE,
// DA 66778899AABB, sequence 2, then LLC/SNAP and 4 payload bytes; 34 bytes,
// its CRC-32, and a DataTextSize of 1500.
const std::string kData = "08 01 2C00 001122334455 00AABBCCDDEE 66778899AABB 2000 AAAA03000000 0800 4500";
const std::string kDataTrailer = "5899BD57 DC050000";

const std::vector<std::string> kDataLines = {
    "<Data_Frame>",
    "<Duration>44</Duration>",
    "<BSSID>001122334455</BSSID>",
    "<SA>00AABBCCDDEE</SA>",
    "<DA>66778899AABB</DA>",
    "<SequenceControl>",
    "<FragmentNumber>0</FragmentNumber>",
    "<SequenceNumber>2</SequenceNumber>",
    "</SequenceControl>",
    "<Reserved>AAAA03000000</Reserved>",
    "</Data_Frame>",
    "<FCS>5899BD57</FCS>",
    "<DataTextSize>1500</DataTextSize>",
    "</Message>",
};

TEST(PpiData, FcsInvalidKeepsStatusOne) {
  // PPI flags 0x0005: the data decoder always ends at the end of the
  // captured data, and the end check leaves data frames alone anyway
  const std::string hex = PpiHeader(0x0005) + kData + kDataTrailer;
  const Decoded d = Decode(WLANDEC_KIND_PPI, hex);
  EXPECT_EQ(kDataLines, Section(d.text, "<Data_Frame>", "</Message>"));
  EXPECT_EQ(1, +d.mi.FcsStatus);
  EXPECT_EQ(1, +d.ai.FcsInvalid);
  const int32_t counted = Size(hex) + 1500 - 4;
  EXPECT_EQ(counted, +d.mi.FcsErrorBytes);
  EXPECT_EQ(counted, +d.mi.DataBytes);
  EXPECT_EQ(counted, +d.mi.UnicastBytes);
  EXPECT_EQ(counted, +d.mi.TotalBytes);
  EXPECT_EQ(1500, +d.ai.DataTextSize);
  // An uplink frame counts only when its FCS is not known to be bad.
  EXPECT_EQ(0, +d.mi.UplinkFlag);
}

TEST(PpiData, FcsValidIsUplink) {
  const std::string hex = PpiHeader(0x0001) + kData + kDataTrailer;
  const Decoded d = Decode(WLANDEC_FLAGS(WLANDEC_KIND_PPI, 3), hex);
  EXPECT_EQ(kDataLines, Section(d.text, "<Data_Frame>", "</Message>"));
  EXPECT_EQ(0, +d.mi.FcsStatus);
  EXPECT_EQ(0, +d.mi.FcsErrorBytes);
  EXPECT_EQ(1, +d.mi.UplinkFlag);
  EXPECT_EQ(Size(hex) + 1496, +d.mi.DataBytes);
}

TEST(CaptureHeaders, DataTrailerIsTheLastFourBytesBehindEveryHeader) {
  // The driver deducts the header's fixed size: the DataTextSize comes from
  // the last 4 captured bytes whatever the header's own length field says.
  PpiFields ppi;
  ppi.flags = 0x0000;
  ppi.header_length = 48;
  RadiotapFields radiotap;
  radiotap.length = 36;
  MetadataFields metadata;
  metadata.length = 16;
  const std::pair<int32_t, std::string> cases[] = {
      {WLANDEC_KIND_PPI, PpiHex(ppi)},
      {WLANDEC_KIND_RADIOTAP, RadiotapHex(radiotap)},
      {WLANDEC_KIND_METADATA, MetadataHex(metadata)},
  };
  for (const auto& [kind, header] : cases) {
    SCOPED_TRACE(kind);
    const Decoded d = Decode(kind, header + kData + kDataTrailer);
    EXPECT_EQ("1500", Field(d.text, "DataTextSize"));
    EXPECT_EQ(1500, +d.ai.DataTextSize);
    EXPECT_EQ("<missing>", Field(d.text, "FCS"));
    EXPECT_EQ("66778899AABB", Field(d.text, "DA"));
  }
}

// ---------------------------------------------------------------- a real capture

TEST(PpiCorpus, HttpOverPpiMatchesTshark) {
  // wiki-http-ppi.pcap: 802.11-Common on 2422 MHz (OFDM, 2 GHz), FCS present
  // and valid, noise -96 dBm on every frame; 113 of its 140 PPI headers have
  // the 32-byte form.
  const std::vector<CapturedFrame> frames = ReadCapture(CorpusPath("wiki-http-ppi.pcap"));
  ASSERT_EQ(140u, frames.size());
  int ppi_frames = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    int32_t flags = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(AdaptFrame(frames[i], &flags, &bytes));
    if (flags != WLANDEC_KIND_PPI) continue;
    ++ppi_frames;
    SCOPED_TRACE(i + 1);
    const Decoded d = Decode(flags, bytes);
    EXPECT_EQ(29u, Section(d.text, "<PPIHeader>", "</PPIHeader>").size());
    EXPECT_EQ("Present", Field(d.text, "FCSPresent"));
    EXPECT_EQ("valid", Field(d.text, "FCSValidity"));
    EXPECT_EQ("2422, ChannelNo 3", Field(d.text, "ChannelFrequency"));
    EXPECT_EQ("-96 dBm", Field(d.text, "AntennaNoise"));
    EXPECT_NE("<missing>", Field(d.text, "FCS"));
    EXPECT_EQ(4u, +d.mi.PhyFlags);
    EXPECT_EQ(3, +d.ai.ChannelNumber);
    EXPECT_EQ(0, +d.mi.FcsStatus);
  }
  EXPECT_EQ(113, ppi_frames);

  // Frames 2 and 4 are ACKs; tshark reads for them:
  struct Expected {
    std::size_t number;
    const char* tsft;
    const char* rate;
    int32_t signal;
    const char* ra;
    const char* fcs;  // tshark's wlan.fcs 0xc14359c2 in stored byte order
  };
  const Expected acks[] = {
      {2, "4090330774", "24.00 Mbps", -65, "0014A5CB6E1A", "C25943C1"},
      {4, "4090332212", "2.00 Mbps", -59, "0014A5CD747B", "658E564F"},
  };
  for (const Expected& e : acks) {
    SCOPED_TRACE(e.number);
    int32_t flags = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(AdaptFrame(frames[e.number - 1], &flags, &bytes));
    const Decoded d = Decode(flags, bytes);
    EXPECT_EQ(e.tsft, Field(d.text, "TSFT"));
    EXPECT_EQ(e.rate, Field(d.text, "Rate"));
    EXPECT_EQ(std::to_string(e.signal) + " dBm", Field(d.text, "AntennaSignal"));
    EXPECT_EQ(e.signal, +d.mi.SignalDbm);
    EXPECT_EQ(e.signal + 96, +d.mi.SignalToNoise);
    EXPECT_EQ(e.ra, Field(d.text, "RA"));
    EXPECT_EQ(e.fcs, Field(d.text, "FCS"));
  }
}

}  // namespace
}  // namespace wlandec::test
