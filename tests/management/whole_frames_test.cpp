// Whole management frames, field by field: the records of the golden frames
// (golden/, whose texts golden_test.cpp checks line by line).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "frames.h"
#include "golden.h"

namespace wlandec::test {
namespace {

// Decodes the golden frame; its text is golden_test.cpp's to check.
Decoded DecodeGolden(const std::string& name) {
  const Golden g = LoadGolden("management", name);
  return Decode(g.flags, g.bytes);
}

TEST(WholeFrames, Beacon) {
  const std::vector<uint8_t> frame = LoadGolden("management", "beacon").bytes;
  const Decoded d = Decode(kRaw, frame);
  EXPECT_EQ(1, d.result);

  const auto size = static_cast<int32_t>(frame.size());
  EXPECT_EQ(static_cast<int32_t>(0x80080000u), +d.mi.TypeSubtypeCode);
  EXPECT_EQ(1, +d.mi.ManagementFlag);
  EXPECT_EQ(size, +d.mi.ManagementBytes);
  EXPECT_EQ(size, +d.mi.TotalBytes);
  EXPECT_EQ(1, +d.mi.BroadcastFlag);
  EXPECT_EQ(size, +d.mi.BroadcastBytes);
  EXPECT_EQ(0, +d.mi.UnicastFlag);
  EXPECT_STREQ("HomeNet", reinterpret_cast<const char*>(d.mi.Ssid));
  EXPECT_EQ(0, std::memcmp(d.mi.Ssid, d.ai.Ssid, sizeof d.mi.Ssid));
  EXPECT_EQ(6, +d.mi.DsChannel);
  EXPECT_EQ(2437, +d.mi.DsChannelFrequency);
  EXPECT_EQ(12, +d.mi.RateCount);
  EXPECT_EQ(Hex("02040B160C12182430486C60"), std::vector<uint8_t>(d.mi.Rates, d.mi.Rates + 12));
  EXPECT_EQ(100, +d.mi.BeaconInterval);
  EXPECT_EQ(100, At32(&d.ai, offsetof(AirpInfo, BeaconInterval)));
  EXPECT_EQ(0, +d.mi.NetworkType);
  EXPECT_EQ(1, +d.mi.EssBeaconFlag);
  EXPECT_EQ(0, +d.mi.IbssBeaconFlag);
  EXPECT_EQ(1, +d.mi.PrivacyFlag);
  EXPECT_EQ(0, +d.mi.ShortPreambleFlag);
  EXPECT_EQ(0, +d.mi.CfParameterSetFlag);
  EXPECT_EQ(0, +d.mi.ReasonCode);
  EXPECT_EQ(1965, At32(&d.ai, offsetof(AirpInfo, SequenceNumber)));
  EXPECT_EQ(Hex("0013A3C0FF01"), std::vector<uint8_t>(d.ai.Bssid, d.ai.Bssid + 6));
}

TEST(WholeFrames, BeaconWithCapturedFcs) {
  // The same beacon behind a PPI header that says an FCS follows: the FCS
  // line is the frame's last, and the elements fill the records as before.
  const Decoded d = DecodeGolden("beacon-behind-ppi-with-fcs");
  EXPECT_NE(std::string::npos, d.text.find("</InformationElements>\n<FCS>1A2B3C4D</FCS>\n</Beacon_Frame>\n"));
  EXPECT_EQ(0, +d.mi.FcsStatus);
  EXPECT_EQ(12, +d.mi.RateCount);
}

TEST(WholeFrames, ProbeRequestWithWildcardSsid) {
  const Decoded d = DecodeGolden("probe-request-wildcard-ssid");
  EXPECT_STREQ("wildcard SSID", reinterpret_cast<const char*>(d.ai.Ssid));
  EXPECT_EQ(12, +d.mi.RateCount);
  EXPECT_EQ(static_cast<int32_t>(0x80040000u), +d.mi.TypeSubtypeCode);
  EXPECT_EQ(0, +d.mi.BeaconInterval);
  EXPECT_EQ(0, +d.mi.DsChannel);
  EXPECT_EQ(0, +d.mi.PrivacyFlag);
}

TEST(WholeFrames, SharedKeyAuthenticationWithChallengeText) {
  const Golden g = LoadGolden("management", "shared-key-authentication");
  const Decoded d = Decode(g.flags, g.bytes);
  EXPECT_EQ(1, +d.mi.UnicastFlag);
  EXPECT_EQ(static_cast<int32_t>(g.bytes.size()), +d.mi.UnicastBytes);
  EXPECT_EQ(0, +d.mi.PrivacyFlag);
  EXPECT_EQ(static_cast<int32_t>(0x800B0000u), +d.mi.TypeSubtypeCode);
}

TEST(WholeFrames, Disassociation) {
  const Decoded d = DecodeGolden("disassociation");
  EXPECT_EQ(8, +d.mi.ReasonCode);
  EXPECT_EQ(1, +d.mi.UnicastFlag);
  EXPECT_EQ(Hex("00904B112233"), std::vector<uint8_t>(d.mi.SourceAddress, d.mi.SourceAddress + 6));
  EXPECT_EQ(Hex("00904B112233"), std::vector<uint8_t>(d.mi.TransmitterAddress, d.mi.TransmitterAddress + 6));
  EXPECT_EQ(Hex("0013A3C0FF01"), std::vector<uint8_t>(d.ai.DestinationAddress, d.ai.DestinationAddress + 6));
  EXPECT_EQ(2, At32(&d.ai, offsetof(AirpInfo, SequenceNumber)));
}

// Every prefix of the beacon decodes, and the records of a prefix hold no
// more than the full frame's.
TEST(WholeFrames, EveryPrefixOfTheBeaconDecodes) {
  const std::vector<uint8_t> frame = LoadGolden("management", "beacon").bytes;
  for (std::size_t n = 0; n <= frame.size(); ++n) {
    SCOPED_TRACE(n);
    const Decoded d = Decode(kRaw, std::vector<uint8_t>(frame.begin(), frame.begin() + static_cast<long>(n)));
    if (n < 2) continue;
    EXPECT_EQ("</Message>", Lines(d.text).back());
    EXPECT_LE(+d.mi.RateCount, 12);
  }
}

}  // namespace
}  // namespace wlandec::test
