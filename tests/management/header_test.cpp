// The management MAC header, the receiver classes, the subtype dispatch and
// where the FCS and the host's DataTextSize trailer are taken from.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "frames.h"

namespace wlandec::test {
namespace {

// Lines after the header: the body, the FCS and trailer lines, "</Message>".
std::vector<std::string> AfterHeader(const std::string& text) {
  // The flag is tested before it is set, so the closing line of the header is not part of the
  // result. A text without that line gives an empty list.
  std::vector<std::string> lines = Lines(text);
  std::vector<std::string> out;
  bool after = false;
  for (const std::string& line : lines) {
    if (after) out.push_back(line);
    if (line == "</Management_Frame>") after = true;
  }
  return out;
}

std::vector<uint8_t> Bytes6(const uint8_t* p) { return std::vector<uint8_t>(p, p + 6); }

// The header fields are checked in the text and in both records. Numbers are low byte first: 3A01
// is 0x013A, or 314, and 1345 is 0x4513, whose low four bits are fragment 3 and whose upper twelve
// are 0x451, or 1105. The addresses are kept in the order of their bytes.
TEST(ManagementHeader, LinesAndRecords) {
  // Probe request: Duration 0x013A, DA broadcast, SA 001122334455, BSSID 0A0B0C0D0E0F, seq 0x451 frag 3.
  const Decoded d = Decode(kRaw, "40 00 3A01 FFFFFFFFFFFF 001122334455 0A0B0C0D0E0F 1345");
  EXPECT_EQ(1, d.result);
  const std::vector<std::string> expected = {
      "<Management_Frame>",
      "<Duration>314</Duration>",
      "<Destination>FFFFFFFFFFFF</Destination>",
      "<Source>001122334455</Source>",
      "<BSSID>0A0B0C0D0E0F</BSSID>",
      "<SequenceControl>",
      "<FragmentNumber>3</FragmentNumber>",
      "<SequenceNumber>1105</SequenceNumber>",
      "</SequenceControl>",
      "</Management_Frame>",
  };
  EXPECT_EQ(expected, Section(d.text, "<Management_Frame>", "</Management_Frame>"));
  // The body follows the header as a sibling.
  EXPECT_EQ((std::vector<std::string>{"<Probe_Request_Frame>", "</Probe_Request_Frame>", "</Message>"}),
            AfterHeader(d.text));

  const std::vector<uint8_t> broadcast = Hex("FFFFFFFFFFFF");
  const std::vector<uint8_t> source = Hex("001122334455");
  const std::vector<uint8_t> bssid = Hex("0A0B0C0D0E0F");
  EXPECT_EQ(broadcast, Bytes6(d.mi.DestinationAddress));
  EXPECT_EQ(broadcast, Bytes6(d.ai.DestinationAddress));
  EXPECT_EQ(source, Bytes6(d.mi.SourceAddress));
  // The one source address of the header fills two fields of this record, source and transmitter.
  EXPECT_EQ(source, Bytes6(d.mi.TransmitterAddress));
  EXPECT_EQ(source, Bytes6(d.ai.SourceAddress));
  EXPECT_EQ(bssid, Bytes6(d.mi.Bssid));
  EXPECT_EQ(bssid, Bytes6(d.ai.Bssid));
  EXPECT_EQ(1105, At32(&d.ai, offsetof(AirpInfo, SequenceNumber)));
  EXPECT_EQ(3, At32(&d.ai, offsetof(AirpInfo, FragmentNumber)));
}

TEST(ManagementHeader, SequenceControlExtremes) {
  // Sequence control FF FF: fragment 15, sequence 4095.
  Decoded d = Decode(kRaw, "40 00 0000 FFFFFFFFFFFF 001122334455 0A0B0C0D0E0F FFFF");
  // 0xFFFF splits into 0xF and 0xFFF. Shifting it as a signed 16-bit value would give -1 for the
  // sequence number instead of 4095.
  EXPECT_EQ("15", Field(d.text, "FragmentNumber"));
  EXPECT_EQ("4095", Field(d.text, "SequenceNumber"));
  EXPECT_EQ(4095, At32(&d.ai, offsetof(AirpInfo, SequenceNumber)));
  EXPECT_EQ(15, At32(&d.ai, offsetof(AirpInfo, FragmentNumber)));
  // 10 00: fragment 0, sequence 1.
  d = Decode(kRaw, "40 00 0000 FFFFFFFFFFFF 001122334455 0A0B0C0D0E0F 1000");
  EXPECT_EQ("0", Field(d.text, "FragmentNumber"));
  EXPECT_EQ("1", Field(d.text, "SequenceNumber"));
}

// 0080 is 0x8000, the smallest value with the top bit set: 32768 if read unsigned, -32768 if not.
TEST(ManagementHeader, DurationIsUnsigned) {
  EXPECT_EQ("65535", Field(Decode(kRaw, "40 00 FFFF FFFFFFFFFFFF 001122334455 0A0B0C0D0E0F 1000").text, "Duration"));
  EXPECT_EQ("32768", Field(Decode(kRaw, "40 00 0080 FFFFFFFFFFFF 001122334455 0A0B0C0D0E0F 1000").text, "Duration"));
}

TEST(ManagementHeader, HeaderOfAShortFrameReadsZeros) {
  // Frame control and two address bytes only: the rest of the header reads as zeros.
  const Decoded d = Decode(kRaw, "40 00 0100 FFFF");
  EXPECT_EQ("FFFF00000000", Field(d.text, "Destination"));
  EXPECT_EQ("000000000000", Field(d.text, "BSSID"));
  // FF in the first octet: a group address, though not the broadcast one.
  EXPECT_EQ(1, +d.mi.MulticastFlag);
  // The count is the captured length, 2 + 2 + 2 bytes, not the 24 bytes of a full header. The
  // missing address bytes count as zeros in the class decision as well, which is why FFFF00000000
  // is not taken for broadcast.
  EXPECT_EQ(6, +d.mi.MulticastBytes);
}

// flag and bytes are offsets into MessageInfo, not values. They name the one flag and the one
// counter that the destination must set, so the test can loop over all three pairs and expect 0 in
// the others.
struct ReceiverCase {
  const char* desc;
  const char* destination;
  std::size_t flag;
  std::size_t bytes;
};

class ReceiverClass : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverClass, SetsOnlyItsFlagAndByteCount) {
  const ReceiverCase& c = GetParam();
  const std::vector<uint8_t> frame =
      Hex(std::string("40 00 0000 ") + c.destination + " 001122334455 0A0B0C0D0E0F 1000 0004 74657374");
  const Decoded d = Decode(kRaw, frame);
  // The expected count is the whole frame, header included: 24 bytes of header and 6 of SSID
  // element make 30.
  const auto size = static_cast<int32_t>(frame.size());
  for (const std::size_t flag :
       {offsetof(MessageInfo, UnicastFlag), offsetof(MessageInfo, MulticastFlag), offsetof(MessageInfo, BroadcastFlag)})
    EXPECT_EQ(flag == c.flag ? 1 : 0, At32(&d.mi, flag)) << "flag at " << flag;
  for (const std::size_t bytes : {offsetof(MessageInfo, UnicastBytes), offsetof(MessageInfo, MulticastBytes),
                                  offsetof(MessageInfo, BroadcastBytes)})
    EXPECT_EQ(bytes == c.bytes ? size : 0, At32(&d.mi, bytes)) << "count at " << bytes;
}

// The low bit of the first octet marks a group address: it is set in 01, 33 and FF and clear in 00
// and 02. Broadcast needs all 48 bits set, so FFFFFFFFFFFE is multicast. 02 sets only the next
// bit, for local administration, and stays unicast.
INSTANTIATE_TEST_SUITE_P(
    Destinations, ReceiverClass,
    ::testing::Values(ReceiverCase{"broadcast", "FFFFFFFFFFFF", offsetof(MessageInfo, BroadcastFlag),
                                   offsetof(MessageInfo, BroadcastBytes)},
                      ReceiverCase{"ipv4_multicast", "01005E000001", offsetof(MessageInfo, MulticastFlag),
                                   offsetof(MessageInfo, MulticastBytes)},
                      ReceiverCase{"ipv6_multicast", "333300000001", offsetof(MessageInfo, MulticastFlag),
                                   offsetof(MessageInfo, MulticastBytes)},
                      ReceiverCase{"group_bit_but_not_all_ones", "FFFFFFFFFFFE", offsetof(MessageInfo, MulticastFlag),
                                   offsetof(MessageInfo, MulticastBytes)},
                      ReceiverCase{"unicast", "00112233AABB", offsetof(MessageInfo, UnicastFlag),
                                   offsetof(MessageInfo, UnicastBytes)},
                      ReceiverCase{"locally_administered_unicast", "020000000001", offsetof(MessageInfo, UnicastFlag),
                                   offsetof(MessageInfo, UnicastBytes)}),
    [](const ::testing::TestParamInfo<ReceiverCase>& tp) { return std::string(tp.param.desc); });

// A frame under a PPI header with the given FCS flags and trailer mode.
struct TrailerCase {
  const char* desc;
  int ppi_flags;
  // Handed to PpiFlags. In these cases and the tests below, a trailer is read for modes 2 and 4
  // with an invalid FCS, and not for modes 0 and 1, nor for mode 3 with a valid FCS.
  int32_t trailer_mode;
  int subtype;
  const char* rest;  // everything after the 24-byte MAC header
  std::vector<std::string> after_header;
  int32_t counter_growth;  // DataTextSize - 4 added to the byte counters
  // 0 in the cases whose FCS is not flagged invalid. With the invalid flag it depends on where
  // decoding stopped: 1 if the cursor reached the captured length, 2 if it stopped short, as when
  // a probe request's walk ends in front of a captured FCS.
  int32_t fcs_status;
};

class FcsAndTrailer : public ::testing::TestWithParam<TrailerCase> {};

// Checks one frame for its lines, its byte counters and its FCS status. The destination is
// broadcast in every case, so the broadcast counter must equal the management and total counters
// while the unicast one stays 0.
TEST_P(FcsAndTrailer, LinesCountersAndEndCheck) {
  const TrailerCase& c = GetParam();
  const std::vector<uint8_t> frame = Hex(PpiHeader(c.ppi_flags) + ManagementHeader(c.subtype) + c.rest);
  const Decoded d = Decode(PpiFlags(c.trailer_mode), frame);
  EXPECT_EQ(1, d.result);
  EXPECT_EQ(c.after_header, AfterHeader(d.text));

  const auto size = static_cast<int32_t>(frame.size());
  EXPECT_EQ(size + c.counter_growth, +d.mi.ManagementBytes);
  EXPECT_EQ(size + c.counter_growth, +d.mi.TotalBytes);
  EXPECT_EQ(size + c.counter_growth, +d.mi.BroadcastBytes);
  // The invalid flag alone decides whether the frame counts as an error, even if no FCS was
  // captured. The amount is then the same as in the other counters, growth included.
  EXPECT_EQ((c.ppi_flags & kFcsInvalid) ? size + c.counter_growth : 0, +d.mi.FcsErrorBytes);
  EXPECT_EQ(0, +d.mi.UnicastBytes);
  EXPECT_EQ(c.fcs_status, +d.mi.FcsStatus);
}

// "SSID test" element, FCS DEADBEEF, DataTextSize 100.
constexpr const char* kSsidFcs = "0004 74657374 DEADBEEF";
// The size field lies behind the FCS, low byte first: 64000000 is 100. Less the 4 bytes of the
// field itself, that gives a counter growth of 96.
constexpr const char* kSsidFcsTrailer = "0004 74657374 DEADBEEF 64000000";

const std::vector<std::string> kSsidTestElement = {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>4</Length>",
                                                   "<SSID>test</SSID>", "</SSID>"};

// Takes the list by value and wraps it in place. The "Message" line is added because AfterHeader
// runs to the end of the text.
std::vector<std::string> ProbeBody(std::vector<std::string> inner) {
  inner.insert(inner.begin(), "<Probe_Request_Frame>");
  inner.push_back("</Probe_Request_Frame>");
  inner.push_back("</Message>");
  return inner;
}

// The lines in after go behind the closing list tag, since the FCS is a sibling of the list and
// not one of its elements.
std::vector<std::string> WithElements(std::vector<std::string> elements, std::vector<std::string> after) {
  elements.insert(elements.begin(), "<InformationElements>");
  elements.push_back("</InformationElements>");
  elements.insert(elements.end(), after.begin(), after.end());
  return elements;
}

// The subtype decides what is shown. Probe requests print their body with the FCS as its last
// line, subtypes 6 and 7 print one line naming the subtype, 9 and 13 to 15 print nothing but a
// captured FCS, and 12 prints its reason but no FCS. With an invalid FCS a probe request lists no
// elements, and the placeholder line appears only where the trailer is read. Its text "Invaild" is
// compared letter for letter with the decoder's output, so the spelling must stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, FcsAndTrailer,
    ::testing::Values(
        TrailerCase{"fcs_valid_is_the_last_four_bytes", kFcsPresent, 0, 4, kSsidFcs,
                    ProbeBody(WithElements(kSsidTestElement, {"<FCS>DEADBEEF</FCS>"})), 0, 0},
        TrailerCase{"fcs_valid_any_trailer_mode_reads_no_trailer", kFcsPresent, 3, 4, kSsidFcs,
                    ProbeBody(WithElements(kSsidTestElement, {"<FCS>DEADBEEF</FCS>"})), 0, 0},
        // The walk leaves the cursor in front of the FCS: not the captured length.
        TrailerCase{"fcs_invalid_trailer_mode_2_trailer_follows_fcs", kFcsPresent | kFcsInvalid, 2, 4, kSsidFcsTrailer,
                    ProbeBody({"<InformationElements>Invaild</InformationElements>", "<DataTextSize>100</DataTextSize>",
                               "<FCS>DEADBEEF</FCS>"}),
                    96, 2},
        TrailerCase{"fcs_invalid_trailer_mode_1_no_trailer", kFcsPresent | kFcsInvalid, 1, 4, kSsidFcs,
                    ProbeBody({"<FCS>DEADBEEF</FCS>"}), 0, 2},
        TrailerCase{"fcs_invalid_trailer_mode_0_fcs_is_last", kFcsPresent | kFcsInvalid, 0, 4, kSsidFcs,
                    ProbeBody({"<FCS>DEADBEEF</FCS>"}), 0, 2},
        // Without a captured FCS the walk passes every byte: the end check is met.
        TrailerCase{
            "fcs_invalid_not_captured_trailer_still_read", kFcsInvalid, 2, 4, kSsidFcsTrailer,
            ProbeBody({"<InformationElements>Invaild</InformationElements>", "<DataTextSize>100</DataTextSize>"}), 96,
            1},
        // Reserved subtypes: the trailer is shown but not counted; the cursor ends at the end.
        TrailerCase{"reserved_subtype_6_shows_trailer_without_counting_it",
                    kFcsPresent | kFcsInvalid,
                    2,
                    6,
                    kSsidFcsTrailer,
                    {"<Unknown_Subtype>the unknown management subtype 6</Unknown_Subtype>",
                     "<DataTextSize>100</DataTextSize>", "<FCS>DEADBEEF</FCS>", "</Message>"},
                    0,
                    1},
        TrailerCase{"reserved_subtype_7_with_fcs",
                    kFcsPresent,
                    0,
                    7,
                    kSsidFcs,
                    {"<Unknown_Subtype>the unknown management subtype 7</Unknown_Subtype>", "<FCS>DEADBEEF</FCS>",
                     "</Message>"},
                    0,
                    0},
        TrailerCase{"reserved_subtype_7_without_fcs",
                    0,
                    0,
                    7,
                    kSsidFcs,
                    {"<Unknown_Subtype>the unknown management subtype 7</Unknown_Subtype>", "</Message>"},
                    0,
                    0},
        TrailerCase{
            "atim_shows_only_its_fcs", kFcsPresent, 0, 9, "DEADBEEF", {"<FCS>DEADBEEF</FCS>", "</Message>"}, 0, 0},
        TrailerCase{"atim_without_fcs_shows_nothing", 0, 0, 9, "", {"</Message>"}, 0, 0},
        // The FCS-only decode passes the FCS, so the end check finds the captured length.
        TrailerCase{"atim_invalid_fcs_is_consumed",
                    kFcsPresent | kFcsInvalid,
                    0,
                    9,
                    "DEADBEEF",
                    {"<FCS>DEADBEEF</FCS>", "</Message>"},
                    0,
                    1},
        TrailerCase{"action_shows_only_its_fcs",
                    kFcsPresent,
                    0,
                    13,
                    "0701 02 DEADBEEF",
                    {"<FCS>DEADBEEF</FCS>", "</Message>"},
                    0,
                    0},
        TrailerCase{"action_no_ack_shows_only_its_fcs",
                    kFcsPresent,
                    0,
                    14,
                    "0701 02 DEADBEEF",
                    {"<FCS>DEADBEEF</FCS>", "</Message>"},
                    0,
                    0},
        TrailerCase{"subtype_15_shows_only_its_fcs",
                    kFcsPresent,
                    0,
                    15,
                    "DEADBEEF",
                    {"<FCS>DEADBEEF</FCS>", "</Message>"},
                    0,
                    0},
        TrailerCase{"deauthentication_shows_no_fcs",
                    kFcsPresent,
                    0,
                    12,
                    "0300 DEADBEEF",
                    {"<Deauthentication_Frame>",
                     "<ReasonCode>Deauthenticated because sending station is leaving(or has left)IBSS or "
                     "ESS</ReasonCode>",
                     "</Deauthentication_Frame>", "</Message>"},
                    0,
                    0}),
    [](const ::testing::TestParamInfo<TrailerCase>& tp) { return std::string(tp.param.desc); });

// Frames too short to hold an FCS or a trailer in front of their header:
// those reads are not made, the lines they feed are left out and nothing is
// counted.
TEST(FcsAndTrailer, TooShortForFcsOrTrailer) {
  // PPI, then frame control and the Duration only: the end lies 2 bytes after frame control.
  for (const int subtype : {4, 7}) {
    SCOPED_TRACE(subtype);
    // Two bytes follow frame control, while an FCS takes four and the trailer behind it four more.
    // Counted back from the end, the FCS would begin at frame control itself. Flags and mode are
    // those that make a longer frame show both fields, and the two subtypes cover the normal body
    // and the reserved path.
    const std::vector<uint8_t> frame = Hex(PpiHeader(kFcsPresent | kFcsInvalid) + ManagementFc(subtype) + "3A01");
    const Decoded d = Decode(PpiFlags(2), frame);
    const auto size = static_cast<int32_t>(frame.size());
    // The counters hold the plain frame size: with no trailer read, there is no growth to add.
    EXPECT_EQ(size, +d.mi.ManagementBytes);
    EXPECT_EQ(size, +d.mi.TotalBytes);
    EXPECT_EQ(size, +d.mi.FcsErrorBytes);
    // Field returns "<missing>" when the text has no such line, which tells an absent line from an
    // empty one.
    EXPECT_EQ("<missing>", Field(d.text, "DataTextSize"));
    EXPECT_EQ("<missing>", Field(d.text, "FCS"));
  }
  // Frame control and 3 more bytes with a captured FCS: the FCS would start in front of the body.
  const Decoded atim = Decode(PpiFlags(0), Hex(PpiHeader(kFcsPresent) + "90 00 3A01 FF"));
  EXPECT_EQ((std::vector<std::string>{"</Message>"}), AfterHeader(atim.text));
}

TEST(FcsAndTrailer, TrailerGrowsTheUnicastCountOfAUnicastFrame) {
  // Probe request to 00112233AABB, FCS invalid, DataTextSize 0x00000200 (512).
  const std::vector<uint8_t> frame =
      Hex(PpiHeader(kFcsPresent | kFcsInvalid) + "40 00 0000 00112233AABB 001122334455 0A0B0C0D0E0F 1000 " +
          "DEADBEEF 00020000");
  const Decoded d = Decode(PpiFlags(4), frame);
  const auto size = static_cast<int32_t>(frame.size());
  // The growth is 512 - 4 = 508. It must go to the counter of the frame's own receiver class, here
  // unicast because the first octet 00 has no group bit, and to the management total alike.
  EXPECT_EQ(size + 508, +d.mi.UnicastBytes);
  EXPECT_EQ(0, +d.mi.BroadcastBytes);
  EXPECT_EQ(size + 508, +d.mi.ManagementBytes);
  EXPECT_EQ("512", Field(d.text, "DataTextSize"));
}

// A reserved subtype is not a decoding failure: the result is still 1, and a single line takes the
// place of the body. The bytes behind the header would be the SSID "test" in a probe request, so
// their absence from both text and record shows that no element walk took place.
TEST(SubtypeDispatch, UnknownSubtypeStillDecodes) {
  const Decoded d = Decode(kRaw, ManagementHeader(6) + "0004 74657374");
  EXPECT_EQ(1, d.result);
  EXPECT_EQ("the unknown management subtype 6", Field(d.text, "Unknown_Subtype"));
  // The elements behind a reserved subtype are not read.
  EXPECT_EQ(std::string::npos, d.text.find("<SSID>"));
  EXPECT_EQ(0, d.mi.Ssid[0]);
}

}  // namespace
}  // namespace wlandec::test
