// Whole management frames, line by line and field by field.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "mgmt_frames.h"

namespace wlandec::test {
namespace {

std::vector<std::string> FrameLines(const std::string& text) {
  return Section(text, "<Management_Frame>", "</Message>");
}

std::vector<std::string> HeaderLines(const char* da, const char* sa, const char* bssid, int duration, int seq) {
  return {"<Management_Frame>",
          "<Duration>" + std::to_string(duration) + "</Duration>",
          std::string("<Destination>") + da + "</Destination>",
          std::string("<Source>") + sa + "</Source>",
          std::string("<BSSID>") + bssid + "</BSSID>",
          "<SequenceControl>",
          "<FragmentNumber>0</FragmentNumber>",
          "<SequenceNumber>" + std::to_string(seq) + "</SequenceNumber>",
          "</SequenceControl>",
          "</Management_Frame>"};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Beacon of "HomeNet" on channel 6: ESS, privacy, short slot time; 802.11b/g
// rates, TIM, Country DE, ERP, extended rates and an old-style ERP element
// under ID 47 that the decoder does not know.
const char* const kBeacon =
    "80 00 0000 FFFFFFFFFFFF 0013A3C0FF01 0013A3C0FF01 D07A"
    " 4E8A1B0900000000 6400 1104"
    " 0007 486F6D654E6574"
    " 0108 82848B960C121824"
    " 0301 06"
    " 0504 00010000"
    " 0706 444520 010D14"
    " 2A01 02"
    " 3204 30486C60"
    " 2F01 02";

const std::vector<std::string> kBeaconLines = Join({
    HeaderLines("FFFFFFFFFFFF", "0013A3C0FF01", "0013A3C0FF01", 0, 1965),
    {"<Beacon_Frame>",
     "<TimeStamp>152799822 microseconds</TimeStamp>",
     "<BeaconInterval>100 ms</BeaconInterval>",
     "<Capability>",
     "<ESS>1</ESS>",
     "<IBSS>0</IBSS>",
     "<CF_Pollable>0</CF_Pollable>",
     "<CF_PollRequest>0</CF_PollRequest>",
     "<Privacy>1</Privacy>",
     "<Short_Preamble>0</Short_Preamble>",
     "<PBCC>0</PBCC>",
     "<ChannelAgility>0</ChannelAgility>",
     "<SpectrumManagement>0</SpectrumManagement>",
     "<ShortSlotTime>1</ShortSlotTime>",
     "<AutoPowerSaveDelivery>0</AutoPowerSaveDelivery>",
     "<DSSS_OFDM>0</DSSS_OFDM>",
     "<DelayedBlockAck>0</DelayedBlockAck>",
     "<ImmediateBlockAck>0</ImmediateBlockAck>",
     "</Capability>",
     "<InformationElements>",
     "<SSID>",
     "<Element_ID>SSID</Element_ID>",
     "<Length>7</Length>",
     "<SSID>HomeNet</SSID>",
     "</SSID>",
     "<SupportedRates>",
     "<Element_ID>SupportedRates</Element_ID>",
     "<Length>8</Length>",
     "<Rate>1.00 Mb/s</Rate>",
     "<Rate>2.00 Mb/s</Rate>",
     "<Rate>5.50 Mb/s</Rate>",
     "<Rate>11.00 Mb/s</Rate>",
     "<Rate>6.00 Mb/s</Rate>",
     "<Rate>9.00 Mb/s</Rate>",
     "<Rate>12.00 Mb/s</Rate>",
     "<Rate>18.00 Mb/s</Rate>",
     "</SupportedRates>",
     "<DS_PARAM_SET>",
     "<Element_ID>DS Parameter Set</Element_ID>",
     "<Length>1</Length>",
     "<CurrentChannel>6</CurrentChannel>",
     "</DS_PARAM_SET>",
     "<TIM>",
     "<Element_ID>TIM</Element_ID>",
     "<Length>4</Length>",
     "<DIM_Count>0</DIM_Count>",
     "<DIM_Period>1</DIM_Period>",
     "<BitmapControl>0</BitmapControl>",
     "<PartialVirtualBitmap>00</PartialVirtualBitmap>",
     "</TIM>",
     "<Country>",
     "<Element_ID>Country</Element_ID>",
     "<Length>6</Length>",
     "<CountryString>444520010D14</CountryString>",
     "</Country>",
     "<ERP_Information>",
     "<Element_ID>ERP Information</Element_ID>",
     "<Length>1</Length>",
     "<NonERPPresent>0</NonERPPresent>",
     "<UseProtection>1</UseProtection>",
     "<BarkerPreamble>0</BarkerPreamble>",
     "<r3>0</r3>",
     "<r4>0</r4>",
     "<r5>0</r5>",
     "<r6>0</r6>",
     "<r7>0</r7>",
     "</ERP_Information>",
     "<ExtendedSupportedRates>",
     "<Element_ID>ExtendedSupportedRates</Element_ID>",
     "<Length>4</Length>",
     "<Rate>24.00 Mb/s</Rate>",
     "<Rate>36.00 Mb/s</Rate>",
     "<Rate>54.00 Mb/s</Rate>",
     "<Rate>48.00 Mb/s</Rate>",
     "</ExtendedSupportedRates>",
     "<UnkownType>",
     "<Element_ID>UnkownType 47</Element_ID>",
     "<Length>1</Length>",
     "<text>02</text>",
     "</UnkownType>",
     "</InformationElements>",
     "</Beacon_Frame>",
     "</Message>"},
});

TEST(WholeFrames, Beacon) {
  const std::vector<uint8_t> frame = Hex(kBeacon);
  const Decoded d = Decode(kRaw, frame);
  EXPECT_EQ(1, d.result);
  EXPECT_EQ(kBeaconLines, FrameLines(d.text));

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
  // The same beacon behind a PPI header that says an FCS follows.
  const Decoded d = Decode(PpiFlags(0), PpiHeader(kFcsPresent) + kBeacon + " 1A2B3C4D");
  std::vector<std::string> expected = kBeaconLines;
  expected.insert(expected.end() - 2, "<FCS>1A2B3C4D</FCS>");
  EXPECT_EQ(expected, FrameLines(d.text));
  EXPECT_EQ(0, +d.mi.FcsStatus);
  EXPECT_EQ(12, +d.mi.RateCount);
}

TEST(WholeFrames, ProbeRequestWithWildcardSsid) {
  // Wildcard SSID, 802.11b rates, extended OFDM rates.
  const std::vector<uint8_t> frame =
      Hex("40 00 0000 FFFFFFFFFFFF 00904B112233 FFFFFFFFFFFF 3000 0000 0104 02040B16 3208 0C1218243048606C");
  const Decoded d = Decode(kRaw, frame);
  const std::vector<std::string> expected = Join({
      HeaderLines("FFFFFFFFFFFF", "00904B112233", "FFFFFFFFFFFF", 0, 3),
      {"<Probe_Request_Frame>",
       "<InformationElements>",
       "<SSID>",
       "<Element_ID>SSID</Element_ID>",
       "<Length>0</Length>",
       "<SSID>wildcard SSID</SSID>",
       "</SSID>",
       "<SupportedRates>",
       "<Element_ID>SupportedRates</Element_ID>",
       "<Length>4</Length>",
       "<Rate>1.00 Mb/s</Rate>",
       "<Rate>2.00 Mb/s</Rate>",
       "<Rate>5.50 Mb/s</Rate>",
       "<Rate>11.00 Mb/s</Rate>",
       "</SupportedRates>",
       "<ExtendedSupportedRates>",
       "<Element_ID>ExtendedSupportedRates</Element_ID>",
       "<Length>8</Length>",
       "<Rate>6.00 Mb/s</Rate>",
       "<Rate>9.00 Mb/s</Rate>",
       "<Rate>12.00 Mb/s</Rate>",
       "<Rate>18.00 Mb/s</Rate>",
       "<Rate>24.00 Mb/s</Rate>",
       "<Rate>36.00 Mb/s</Rate>",
       "<Rate>48.00 Mb/s</Rate>",
       "<Rate>54.00 Mb/s</Rate>",
       "</ExtendedSupportedRates>",
       "</InformationElements>",
       "</Probe_Request_Frame>",
       "</Message>"},
  });
  EXPECT_EQ(expected, FrameLines(d.text));
  EXPECT_STREQ("wildcard SSID", reinterpret_cast<const char*>(d.ai.Ssid));
  EXPECT_EQ(12, +d.mi.RateCount);
  EXPECT_EQ(static_cast<int32_t>(0x80040000u), +d.mi.TypeSubtypeCode);
  EXPECT_EQ(0, +d.mi.BeaconInterval);
  EXPECT_EQ(0, +d.mi.DsChannel);
  EXPECT_EQ(0, +d.mi.PrivacyFlag);
}

TEST(WholeFrames, SharedKeyAuthenticationWithChallengeText) {
  // Shared key, transaction 2, status 0, then the 128-byte challenge.
  std::string challenge;
  static const char* const kDigits = "0123456789ABCDEF";
  for (int i = 0; i < 128; ++i) {
    const int b = (i * 37 + 11) & 0xFF;
    challenge += kDigits[b >> 4];
    challenge += kDigits[b & 15];
  }
  const std::vector<uint8_t> frame =
      Hex("B0 00 3A01 00904B112233 0013A3C0FF01 0013A3C0FF01 1000 0100 0200 0000 1080 " + challenge);
  const Decoded d = Decode(kRaw, frame);
  const std::vector<std::string> expected = Join({
      HeaderLines("00904B112233", "0013A3C0FF01", "0013A3C0FF01", 314, 1),
      {"<Authentication_Frame>",
       "<AuthenticationAlgorithmNumber>Shared Key</AuthenticationAlgorithmNumber>",
       "<AuthenticationTransactionSequenceNumber>2</AuthenticationTransactionSequenceNumber>",
       "<StatusCode>Successful</StatusCode>",
       "<InformationElements>",
       "<ChallengeText>",
       "<Element_ID>ChallengeText</Element_ID>",
       "<Length>128</Length>",
       "<ChallengeText>" + challenge + "</ChallengeText>",
       "</ChallengeText>",
       "</InformationElements>",
       "</Authentication_Frame>",
       "</Message>"},
  });
  EXPECT_EQ(expected, FrameLines(d.text));
  EXPECT_EQ(1, +d.mi.UnicastFlag);
  EXPECT_EQ(static_cast<int32_t>(frame.size()), +d.mi.UnicastBytes);
  EXPECT_EQ(0, +d.mi.PrivacyFlag);
  EXPECT_EQ(static_cast<int32_t>(0x800B0000u), +d.mi.TypeSubtypeCode);
}

TEST(WholeFrames, Disassociation) {
  // From the station to its AP, reason 8; the two bytes behind the reason are not shown.
  const std::vector<uint8_t> frame = Hex("A0 00 3A01 0013A3C0FF01 00904B112233 0013A3C0FF01 2000 0800 DD00");
  const Decoded d = Decode(kRaw, frame);
  const std::vector<std::string> expected = Join({
      HeaderLines("0013A3C0FF01", "00904B112233", "0013A3C0FF01", 314, 2),
      {"<Disassociation_Frame>",
       "<ReasonCode>Disassociated because sending station is leaving(or has left)BSS</ReasonCode>",
       "</Disassociation_Frame>",
       "</Message>"},
  });
  EXPECT_EQ(expected, FrameLines(d.text));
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
  const std::vector<uint8_t> frame = Hex(kBeacon);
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
