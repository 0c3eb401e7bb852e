// The fixed fields of the management bodies and the capability field.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "frames.h"

namespace wlandec::test {
namespace {

// One management body and the lines it must produce. The body is hex text put behind the MAC
// header, with numbers low byte first: "0A00" is 10. An empty body is a valid case. The desc
// becomes the test name, so it must be unique within the suite and hold only letters, digits and
// underscores.
struct BodyCase {
  const char* desc;
  int subtype;
  const char* body;
  std::vector<std::string> lines;  // the body's element, first line to last
};

class Body : public ::testing::TestWithParam<BodyCase> {};

// Checks the body twice: its lines as a block, then its place at the very end of the text. The 12
// in the last check is the length of the closing part, one newline, the ten characters of
// "</Message>" and one more newline, so the substring starts exactly at the body's last line.
TEST_P(Body, Lines) {
  const BodyCase& c = GetParam();
  const Decoded d = Decode(kRaw, ManagementHeader(c.subtype) + c.body);
  EXPECT_EQ(1, d.result);
  // Must be an ASSERT: front() and back() below are undefined on an empty vector, so the test has
  // to stop here.
  ASSERT_FALSE(c.lines.empty());
  EXPECT_EQ(c.lines, Section(d.text, c.lines.front(), c.lines.back()));
  // Nothing but the closing "Message" line follows the body.
  EXPECT_EQ(c.lines.back() + "\n</Message>\n", d.text.substr(d.text.size() - c.lines.back().size() - 12));
}

// Capability 0x0431 shown bit by bit: ESS, Privacy, Short_Preamble, ShortSlotTime.
const std::vector<std::string> kCapability0431 = {
    "<Capability>",
    "<ESS>1</ESS>",
    "<IBSS>0</IBSS>",
    "<CF_Pollable>0</CF_Pollable>",
    "<CF_PollRequest>0</CF_PollRequest>",
    "<Privacy>1</Privacy>",
    "<Short_Preamble>1</Short_Preamble>",
    "<PBCC>0</PBCC>",
    "<ChannelAgility>0</ChannelAgility>",
    "<SpectrumManagement>0</SpectrumManagement>",
    "<ShortSlotTime>1</ShortSlotTime>",
    "<AutoPowerSaveDelivery>0</AutoPowerSaveDelivery>",
    "<DSSS_OFDM>0</DSSS_OFDM>",
    "<DelayedBlockAck>0</DelayedBlockAck>",
    "<ImmediateBlockAck>0</ImmediateBlockAck>",
    "</Capability>",
};

// The lines for the element bytes 00 02 61 62: ID 0, length 2, then "ab". "<SSID>" occurs both as
// the element's own tag and as the tag of the text inside it.
const std::vector<std::string> kSsidAbElements = {
    "<InformationElements>", "<SSID>",  "<Element_ID>SSID</Element_ID>", "<Length>2</Length>",
    "<SSID>ab</SSID>",       "</SSID>", "</InformationElements>"};

// Concatenates the parts in order and keeps duplicates, which lets the cases mix one-line lists
// with the shared capability and SSID blocks.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The fixed fields are packed without padding and read low byte first: "3104" is 0x0431 and "01C0"
// is 0xC001, shown as 49153. The all-ones timestamp must come out as 18446744073709551615, so it
// has to be treated as unsigned 64-bit. Where nothing follows the fixed fields, as in the beacon
// case, no element list is expected at all. In the cut response the lone byte 1E gives status
// 0x001E, or 30, because the missing high byte reads as zero, and the association ID becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Subtypes, Body,
    ::testing::Values(
        // Capability 0x0431, listen interval 10, SSID "ab".
        BodyCase{"association_request", 0, "3104 0A00 0002 6162",
                 Join({{"<Association_Request_Frame>"},
                       kCapability0431,
                       {"<Listen_Interval>10</Listen_Interval>"},
                       kSsidAbElements,
                       {"</Association_Request_Frame>"}})},
        // Status 0, association ID 0xC001 with its two top bits kept.
        BodyCase{"association_response", 1, "3104 0000 01C0 0002 6162",
                 Join({{"<Association_Response_Frame>"},
                       kCapability0431,
                       {"<StatusCode>Successful</StatusCode>", "<Association_ID>49153</Association_ID>"},
                       kSsidAbElements,
                       {"</Association_Response_Frame>"}})},
        // Listen interval 3, current AP 0A0B0C0D0E0F.
        BodyCase{
            "reassociation_request", 2, "3104 0300 0A0B0C0D0E0F 0002 6162",
            Join({{"<Reassociation_Request_Frame>"},
                  kCapability0431,
                  {"<Listen_interval>3</Listen_interval>", "<Current_AP_Address>0A0B0C0D0E0F</Current_AP_Address>"},
                  kSsidAbElements,
                  {"</Reassociation_Request_Frame>"}})},
        // Status 17, association ID 1.
        BodyCase{"reassociation_response", 3, "3104 1100 0100 0002 6162",
                 Join({{"<Reassociation_Response_Frame>"},
                       kCapability0431,
                       {"<StatusCode>Association denied because AP is unable to handle additional associated "
                        "stations</StatusCode>",
                        "<Association_ID>1</Association_ID>"},
                       kSsidAbElements,
                       {"</Reassociation_Response_Frame>"}})},
        BodyCase{"probe_request_without_elements", 4, "", {"<Probe_Request_Frame>", "</Probe_Request_Frame>"}},
        // Timestamp 0x8000000000000001, interval 100.
        BodyCase{"probe_response", 5, "0100000000000080 6400 3104 0002 6162",
                 Join({{"<Probe_Response_Frame>", "<TimeStamp>9223372036854775809 microseconds</TimeStamp>",
                        "<BeaconInterval>100 ms</BeaconInterval>"},
                       kCapability0431,
                       kSsidAbElements,
                       {"</Probe_Response_Frame>"}})},
        BodyCase{"beacon_largest_timestamp_and_interval", 8, "FFFFFFFFFFFFFFFF FFFF 3104",
                 Join({{"<Beacon_Frame>", "<TimeStamp>18446744073709551615 microseconds</TimeStamp>",
                        "<BeaconInterval>65535 ms</BeaconInterval>"},
                       kCapability0431,
                       {"</Beacon_Frame>"}})},
        // Reason 8; the SSID element behind it is not shown.
        BodyCase{"disassociation_shows_no_elements",
                 10,
                 "0800 0002 6162",
                 {"<Disassociation_Frame>",
                  "<ReasonCode>Disassociated because sending station is leaving(or has left)BSS</ReasonCode>",
                  "</Disassociation_Frame>"}},
        BodyCase{
            "authentication_open_system",
            11,
            "0000 0100 0000",
            {"<Authentication_Frame>", "<AuthenticationAlgorithmNumber>Open System</AuthenticationAlgorithmNumber>",
             "<AuthenticationTransactionSequenceNumber>1</AuthenticationTransactionSequenceNumber>",
             "<StatusCode>Successful</StatusCode>", "</Authentication_Frame>"}},
        BodyCase{"authentication_shared_key",
                 11,
                 "0100 0400 0F00",
                 {"<Authentication_Frame>", "<AuthenticationAlgorithmNumber>Shared Key</AuthenticationAlgorithmNumber>",
                  "<AuthenticationTransactionSequenceNumber>4</AuthenticationTransactionSequenceNumber>",
                  "<StatusCode>Authentication rejected because of challenge failure</StatusCode>",
                  "</Authentication_Frame>"}},
        // Algorithm 3 (SAE) has no text: its line is left out.
        BodyCase{"authentication_other_algorithm_has_no_line",
                 11,
                 "0300 0100 0000",
                 {"<Authentication_Frame>",
                  "<AuthenticationTransactionSequenceNumber>1</AuthenticationTransactionSequenceNumber>",
                  "<StatusCode>Successful</StatusCode>", "</Authentication_Frame>"}},
        BodyCase{
            "deauthentication_shows_no_elements",
            12,
            "0700 0002 6162",
            {"<Deauthentication_Frame>", "<ReasonCode>Class 3 frame received from nonassociated station</ReasonCode>",
             "</Deauthentication_Frame>"}},
        // Only the status code's first byte is captured: the body reads on into zeros.
        BodyCase{"association_response_cut_in_its_fixed_fields", 1, "3104 1E",
                 Join({{"<Association_Response_Frame>"},
                       kCapability0431,
                       {"<StatusCode>Reserved</StatusCode>", "<Association_ID>0</Association_ID>",
                        "</Association_Response_Frame>"}})}),
    [](const ::testing::TestParamInfo<BodyCase>& tp) { return std::string(tp.param.desc); });

// The interval bytes 6400 are 0x0064, or 100, and have to arrive in both output records. The
// timestamp has a bit set in its lowest and in its highest byte, so storing either half of it in
// CaptureTimestamp would show up as a nonzero value.
TEST(Bodies, BeaconIntervalGoesToBothRecords) {
  const Decoded d = Decode(kRaw, ManagementHeader(8) + "0100000000000080 6400 0100");
  // EXPECT_EQ binds its arguments by reference. The unary plus passes a temporary copy of the
  // value instead of the record's field itself.
  EXPECT_EQ(100, +d.mi.BeaconInterval);
  EXPECT_EQ(100, At32(&d.ai, offsetof(AirpInfo, BeaconInterval)));
  // The timestamp is not stored anywhere.
  EXPECT_EQ(0u, +d.mi.CaptureTimestamp);
}

// Subtypes 10 and 12 get the same two bytes, yet only subtype 10 fills the record; for subtype 12
// the reason appears in the XML alone. FFFF must read as 65535, so the 16-bit code is widened
// without a sign.
TEST(Bodies, ReasonCodeIsStoredForDisassociationOnly) {
  EXPECT_EQ(8, +Decode(kRaw, ManagementHeader(10) + "0800").mi.ReasonCode);
  EXPECT_EQ(0, +Decode(kRaw, ManagementHeader(12) + "0800").mi.ReasonCode);
  EXPECT_EQ(65535, +Decode(kRaw, ManagementHeader(10) + "FFFF").mi.ReasonCode);
}

// The four bytes behind the header are the FCS, which leaves no element bytes. The list tags are
// still expected, with nothing between them, and the FCS line comes after them inside the body.
// Compare the case probe_request_without_elements, where no bytes follow the header and the tags
// are absent.
TEST(Bodies, ProbeRequestWithCapturedFcsShowsAnEmptyElementList) {
  const Decoded d = Decode(PpiFlags(0), PpiHeader(kFcsPresent) + ManagementHeader(4) + "01020304");
  EXPECT_EQ((std::vector<std::string>{"<Probe_Request_Frame>", "<InformationElements>", "</InformationElements>",
                                      "<FCS>01020304</FCS>", "</Probe_Request_Frame>"}),
            Section(d.text, "<Probe_Request_Frame>", "</Probe_Request_Frame>"));
}

// One capability field with its expected lines and record values. The hex is low byte first, so
// "0104" is 0x0401, bits 0 and 10. The five values after bits are compared with fields of
// MessageInfo.
struct CapabilityCase {
  const char* desc;
  int subtype;
  const char* capability;
  // Entries are not bit numbers from the tenth on, because bits 9 and 12 have no line. Entries 0
  // to 8 are bits 0 to 8, entries 9 and 10 are bits 10 and 11, and entries 11 to 13 are bits 13 to
  // 15.
  std::vector<int> bits;  // ESS .. ImmediateBlockAck in line order
  int32_t network_type;
  int32_t ess_beacon;
  int32_t ibss_beacon;
  int32_t privacy;
  int32_t short_preamble;
};

class Capability : public ::testing::TestWithParam<CapabilityCase> {};

// The capability field sits right behind the timestamp and interval of a
// beacon or probe response and at the start of the other bodies.
std::string BodyWithCapability(int subtype, const std::string& capability) {
  // Ten bytes come first here: eight of timestamp and two of interval. In the other bodies the
  // capability leads and "0000" fills the listen interval or status code behind it; later fixed
  // fields, such as an association ID, are not supplied.
  if (subtype == 5 || subtype == 8) return ManagementHeader(subtype) + "0000000000000000 6400 " + capability;
  return ManagementHeader(subtype) + capability + " 0000";
}

TEST_P(Capability, LinesAndRecords) {
  const CapabilityCase& c = GetParam();
  const Decoded d = Decode(kRaw, BodyWithCapability(c.subtype, c.capability));
  static const char* const kNames[] = {"ESS",
                                       "IBSS",
                                       "CF_Pollable",
                                       "CF_PollRequest",
                                       "Privacy",
                                       "Short_Preamble",
                                       "PBCC",
                                       "ChannelAgility",
                                       "SpectrumManagement",
                                       "ShortSlotTime",
                                       "AutoPowerSaveDelivery",
                                       "DSSS_OFDM",
                                       "DelayedBlockAck",
                                       "ImmediateBlockAck"};
  std::vector<std::string> expected = {"<Capability>"};
  // The index runs through bits and kNames together, so a case must not list more values than
  // there are names, and their order must match.
  for (std::size_t i = 0; i < c.bits.size(); ++i)
    expected.push_back("<" + std::string(kNames[i]) + ">" + std::to_string(c.bits[i]) + "</" + kNames[i] + ">");
  expected.push_back("</Capability>");
  ASSERT_EQ(14u, c.bits.size());
  EXPECT_EQ(expected, Section(d.text, "<Capability>", "</Capability>"));
  EXPECT_EQ(c.network_type, +d.mi.NetworkType);
  EXPECT_EQ(c.ess_beacon, +d.mi.EssBeaconFlag);
  EXPECT_EQ(c.ibss_beacon, +d.mi.IbssBeaconFlag);
  EXPECT_EQ(c.privacy, +d.mi.PrivacyFlag);
  EXPECT_EQ(c.short_preamble, +d.mi.ShortPreambleFlag);
}

// The beacon flags depend on the subtype as well as on the bits. ESS alone in a beacon sets
// EssBeaconFlag; IBSS alone in a probe response sets IbssBeaconFlag and network type 1; both
// together set neither; and IBSS in an association request leaves all three at 0. Privacy and
// short preamble are recorded for association frames too. The two cases for bits 9 and 12 expect
// 14 zero lines, which pins down the gaps in the line order.
INSTANTIATE_TEST_SUITE_P(
    Fields, Capability,
    ::testing::Values(
        CapabilityCase{"beacon_ess_short_slot", 8, "0104", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 1, 0, 0, 0},
        CapabilityCase{"probe_response_ibss", 5, "0200", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 1, 0, 0},
        CapabilityCase{"association_request_ibss_sets_no_network_type",
                       0,
                       "0200",
                       {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                       0,
                       0,
                       0,
                       0,
                       0},
        CapabilityCase{
            "beacon_ess_and_ibss_sets_neither", 8, "0300", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0},
        CapabilityCase{"privacy_in_a_reassociation_response",
                       3,
                       "1000",
                       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                       0,
                       0,
                       0,
                       1,
                       0},
        CapabilityCase{"short_preamble_in_an_association_response",
                       1,
                       "2000",
                       {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
                       0,
                       0,
                       0,
                       0,
                       1},
        CapabilityCase{"bit_9_is_not_shown", 8, "0002", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0},
        CapabilityCase{"bit_12_is_not_shown", 8, "0010", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0},
        // 0xEDFC: every shown bit but ESS and IBSS.
        CapabilityCase{"every_other_bit", 2, "FCED", {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 0, 1, 1},
        // 0x4055: bits 0, 2, 4, 6 and 14.
        CapabilityCase{
            "each_bit_on_its_own_line", 5, "5540", {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 0, 1, 0, 1, 0}),
    [](const ::testing::TestParamInfo<CapabilityCase>& tp) { return std::string(tp.param.desc); });

TEST(Capability, FailedFcsClearsTheSsidOfBeaconsOnly) {
  // A beacon with a bad FCS: the SSID record is cleared and no element is decoded.
  const Decoded beacon = Decode(PpiFlags(0), PpiHeader(kFcsPresent | kFcsInvalid) + ManagementHeader(8) +
                                                 "0000000000000000 6400 0100 0004 74657374 DEADBEEF");
  EXPECT_EQ(0, beacon.mi.Ssid[0]);
  // The fixed fields are decoded in spite of the bad FCS: capability "0100" is 0x0001, ESS alone,
  // so the beacon flag is set. Only the "test" element behind them is passed over.
  EXPECT_EQ(1, +beacon.mi.EssBeaconFlag);
  EXPECT_EQ(std::string::npos, beacon.text.find("<SSID>"));
}

}  // namespace
}  // namespace wlandec::test
