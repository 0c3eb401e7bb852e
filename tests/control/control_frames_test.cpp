#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames.h"
#include "golden.h"
#include "test_support.h"

namespace wlandec::test {
namespace {

// Addresses of the fixtures: two stations, a BSSID, broadcast and a group.
const std::string kSta1 = "020000000001";
const std::string kSta2 = "020000000002";
const std::string kBss = "020000000003";
const std::string kBroadcast = "FFFFFFFFFFFF";
const std::string kGroup = "01005E000001";

const int32_t kRaw = Flags(WLANDEC_KIND_NONE, 0);
const std::string kPpiFcs = PpiHeader(kFcsPresent);

// ---------------------------------------------------------------------------
// The "Control_Frame" group, line by line.

struct LinesCase {
  const char* desc;
  int32_t flags;
  std::string hex;
  std::vector<std::string> lines;  // from <Control_Frame> to </Control_Frame>
};

class ControlLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ControlLines, GroupAsExpected) {
  const LinesCase& c = GetParam();
  const Decoded d = Decode(c.flags, c.hex);
  EXPECT_EQ(c.lines, Section(d.text, "<Control_Frame>", "</Control_Frame>")) << d.text;
  EXPECT_EQ(1, d.result);
}

// ACK: Duration 314, RA station 1.
const std::string kAck = "D400 3A01 " + kSta1;
const std::vector<std::string> kAckLines = {"<Control_Frame>", "<ACK_Frame>",  Line("Duration", "314"),
                                            Line("RA", kSta1), "</ACK_Frame>", "</Control_Frame>"};
std::vector<std::string> AckWithFcs(const std::string& fcs) {
  return {"<Control_Frame>", "<ACK_Frame>",  Line("Duration", "314"), Line("RA", kSta1),
          Line("FCS", fcs),  "</ACK_Frame>", "</Control_Frame>"};
}

// CTS: Duration 0x0102, RA station 2.
const std::string kCts = "C400 0201 " + kSta2;
std::vector<std::string> CtsLines(const std::vector<std::string>& tail) {
  std::vector<std::string> v = {"<Control_Frame>", "<Clear_To_Send_Frame>", Line("Duration", "258"), Line("RA", kSta2)};
  v.insert(v.end(), tail.begin(), tail.end());
  v.push_back("</Control_Frame>");
  return v;
}

// CF-End + CF-Ack: Duration 0, RA station 1, BSSID.
const std::string kCfEndAck = "F400 0000 " + kSta1 + kBss;
std::vector<std::string> CfEndAckLines(const std::vector<std::string>& tail) {
  std::vector<std::string> v = {"<Control_Frame>", "<CF_End_And_CF_ACK_Frame>", Line("Duration", "0"),
                                Line("RA", kSta1), Line("BSSID", kBss)};
  v.insert(v.end(), tail.begin(), tail.end());
  v.push_back("</Control_Frame>");
  return v;
}

// FCS 11223344 then a DataTextSize of 16 (0x10) appended by the host.
const std::string kFcsAndTrailer = " 11223344 10000000";

INSTANTIATE_TEST_SUITE_P(
    Subtypes, ControlLines,
    ::testing::Values(
        LinesCase{"ack_without_fcs", kRaw, kAck, kAckLines},
        // No FCS-present flag: no FCS line, and an ACK never has a trailer.
        LinesCase{"ack_without_fcs_mode3", Flags(WLANDEC_KIND_NONE, 3), kAck, kAckLines},
        LinesCase{"ack_without_fcs_mode4", Flags(WLANDEC_KIND_NONE, 4), kAck + kFcsAndTrailer, kAckLines},
        LinesCase{"ack_with_fcs", PpiFlags(0), kPpiFcs + kAck + "DEADBEEF", AckWithFcs("DEADBEEF")},
        // An ACK never carries a trailer: its FCS is the last 4 bytes.
        LinesCase{"ack_with_fcs_mode4", PpiFlags(4), kPpiFcs + kAck + kFcsAndTrailer, AckWithFcs("10000000")},
        LinesCase{"ack_with_fcs_mode3", PpiFlags(3), kPpiFcs + kAck + kFcsAndTrailer, AckWithFcs("10000000")},
        // RTS: Duration 500, RA station 1, TA station 2.
        LinesCase{"rts_with_fcs",
                  PpiFlags(0),
                  kPpiFcs + "B400 F401 " + kSta1 + kSta2 + "A1B2C3D4",
                  {"<Control_Frame>", "<Request_To_Send_Frame>", Line("Duration", "500"), Line("RA", kSta1),
                   Line("TA", kSta2), Line("FCS", "A1B2C3D4"), "</Request_To_Send_Frame>", "</Control_Frame>"}},
        LinesCase{"rts_mode4_has_no_trailer",
                  PpiFlags(4),
                  kPpiFcs + "B400 F401 " + kSta1 + kSta2 + kFcsAndTrailer,
                  {"<Control_Frame>", "<Request_To_Send_Frame>", Line("Duration", "500"), Line("RA", kSta1),
                   Line("TA", kSta2), Line("FCS", "10000000"), "</Request_To_Send_Frame>", "</Control_Frame>"}},
        LinesCase{"cts_mode0", PpiFlags(0), kPpiFcs + kCts + "11223344",
                  CtsLines({Line("FCS", "11223344"), "</Clear_To_Send_Frame>"})},
        // TrailerMode 3 is not the CTS's: FCS from the last 4 bytes, no trailer.
        LinesCase{"cts_mode3", PpiFlags(3), kPpiFcs + kCts + kFcsAndTrailer,
                  CtsLines({Line("FCS", "10000000"), "</Clear_To_Send_Frame>"})},
        LinesCase{"cts_mode4", PpiFlags(4), kPpiFcs + kCts + kFcsAndTrailer,
                  CtsLines({Line("FCS", "11223344"), "</Clear_To_Send_Frame>", Line("DataTextSize", "16")})},
        // The trailer does not depend on a captured FCS.
        LinesCase{"cts_mode4_without_fcs", Flags(WLANDEC_KIND_NONE, 4), kCts + " 10000000",
                  CtsLines({"</Clear_To_Send_Frame>", Line("DataTextSize", "16")})},
        // PS-Poll: AID 0xC001, BSSID, TA station 1.
        LinesCase{"ps_poll_mode4",
                  PpiFlags(4),
                  kPpiFcs + "A400 01C0 " + kBss + kSta1 + kFcsAndTrailer,
                  {"<Control_Frame>", "<PS_Poll_Frame>", Line("AID", "49153"), Line("BSSID", kBss), Line("TA", kSta1),
                   Line("FCS", "11223344"), "</PS_Poll_Frame>", Line("DataTextSize", "16"), "</Control_Frame>"}},
        LinesCase{"ps_poll_mode0",
                  PpiFlags(0),
                  kPpiFcs + "A400 01C0 " + kBss + kSta1 + "11223344",
                  {"<Control_Frame>", "<PS_Poll_Frame>", Line("AID", "49153"), Line("BSSID", kBss), Line("TA", kSta1),
                   Line("FCS", "11223344"), "</PS_Poll_Frame>", "</Control_Frame>"}},
        // CF-End: Duration 0, RA broadcast, BSSID.
        LinesCase{
            "cf_end_mode4",
            PpiFlags(4),
            kPpiFcs + "E400 0000 " + kBroadcast + kBss + kFcsAndTrailer,
            {"<Control_Frame>", "<CF_End_Frame>", Line("Duration", "0"), Line("RA", kBroadcast), Line("BSSID", kBss),
             Line("FCS", "11223344"), "</CF_End_Frame>", Line("DataTextSize", "16"), "</Control_Frame>"}},
        LinesCase{"cf_end_ack_mode3", PpiFlags(3), kPpiFcs + kCfEndAck + kFcsAndTrailer,
                  CfEndAckLines({Line("FCS", "11223344"), "</CF_End_And_CF_ACK_Frame>", Line("DataTextSize", "16")})},
        LinesCase{"cf_end_ack_mode4", PpiFlags(4), kPpiFcs + kCfEndAck + kFcsAndTrailer,
                  CfEndAckLines({Line("FCS", "10000000"), "</CF_End_And_CF_ACK_Frame>"})},
        // Control Wrapper: the FCS line alone, or nothing at all.
        LinesCase{"wrapper_with_fcs",
                  PpiFlags(0),
                  kPpiFcs + "7400 0000 " + kSta1 + "C400 5566778899AA 0BADF00D",
                  {"<Control_Frame>", Line("FCS", "0BADF00D"), "</Control_Frame>"}},
        LinesCase{"wrapper_without_fcs", kRaw, "7400 0000 " + kSta1 + "C400", {"<Control_Frame>", "</Control_Frame>"}},
        LinesCase{"subtype_3_unknown",
                  kRaw,
                  "3400 0000 " + kSta1,
                  {"<Control_Frame>", Line("Unknown_Subtype", "the unknown control subtype 3"), "</Control_Frame>"}},
        // An unknown subtype writes no FCS line even when one is captured.
        LinesCase{"subtype_0_unknown_with_fcs",
                  PpiFlags(0),
                  kPpiFcs + "0400 0000 " + kSta1 + "11223344",
                  {"<Control_Frame>", Line("Unknown_Subtype", "the unknown control subtype 0"), "</Control_Frame>"}},
        LinesCase{"subtype_6_unknown",
                  kRaw,
                  "6400",
                  {"<Control_Frame>", Line("Unknown_Subtype", "the unknown control subtype 6"), "</Control_Frame>"}}),
    [](const ::testing::TestParamInfo<LinesCase>& p) { return std::string(p.param.desc); });

TEST(ControlFrame, UnknownSubtypeIsReportedToTheDriverOnly) {
  // WLAN_Decode still reports the frame as decoded: the frame decoder's
  // result is not passed on. Every reserved subtype is named in its line.
  for (int subtype = 0; subtype <= 6; ++subtype) {
    SCOPED_TRACE(subtype);
    static const char kDigits[] = "0123456789";
    const std::string hex = std::string{kDigits[subtype], '4', '0', '0'} + " 0000 " + kSta1;
    const Decoded d = Decode(kRaw, hex);
    EXPECT_EQ(1, d.result);
    EXPECT_EQ("the unknown control subtype " + std::to_string(subtype), Field(d.text, "Unknown_Subtype"));
    EXPECT_EQ(0, +d.mi.UnicastFlag) << "an unknown subtype classifies nothing";
  }
}

TEST(ControlFrame, WholeMessageOfAnAck) {
  // golden/ack: its text is golden_test.cpp's to check; its length is the text's.
  const Golden g = LoadGolden("control", "ack");
  const Decoded d = Decode(g.flags, g.bytes);
  EXPECT_EQ(static_cast<int32_t>(d.text.size()), d.text_length);
}

// ---------------------------------------------------------------------------
// Record slots of every subtype with addresses: station 1 first, station 2
// (or the BSSID) second.

struct SlotCase {
  const char* desc;
  std::string hex;
  std::string source, destination, bssid, transmitter;  // empty: untouched
};

class ControlSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(ControlSlots, AddressesReachTheirSlots) {
  const SlotCase& c = GetParam();
  const Decoded d = Decode(kRaw, c.hex);
  const std::string zero = "000000000000";
  auto want = [&](const std::string& s) { return s.empty() ? zero : s; };
  EXPECT_EQ(want(c.source), SlotHex(&d.mi, offsetof(MessageInfo, SourceAddress)));
  EXPECT_EQ(want(c.source), SlotHex(&d.ai, offsetof(AirpInfo, SourceAddress)));
  EXPECT_EQ(want(c.destination), SlotHex(&d.mi, offsetof(MessageInfo, DestinationAddress)));
  EXPECT_EQ(want(c.destination), SlotHex(&d.ai, offsetof(AirpInfo, DestinationAddress)));
  EXPECT_EQ(want(c.bssid), SlotHex(&d.mi, offsetof(MessageInfo, Bssid)));
  EXPECT_EQ(want(c.bssid), SlotHex(&d.ai, offsetof(AirpInfo, Bssid)));
  EXPECT_EQ(want(c.transmitter), SlotHex(&d.mi, offsetof(MessageInfo, TransmitterAddress)));
  // Control frames carry no sequence number and no DataTextSize of their own.
  EXPECT_EQ(0, +d.ai.SequenceNumber);
  EXPECT_EQ(0, +d.ai.DataTextSize);
}

INSTANTIATE_TEST_SUITE_P(
    Subtypes, ControlSlots,
    ::testing::Values(SlotCase{"ps_poll", "A400 0100 " + kSta1 + kSta2, kSta2, kSta1, kSta1, kSta2},
                      SlotCase{"rts", "B400 0100 " + kSta1 + kSta2, kSta2, kSta1, "", kSta1},
                      SlotCase{"cts", "C400 0100 " + kSta1, kSta1, "", "", ""},
                      SlotCase{"ack", "D400 0100 " + kSta1, "", kSta1, "", ""},
                      SlotCase{"cf_end", "E400 0100 " + kSta1 + kSta2, kSta2, kSta1, kSta2, ""},
                      SlotCase{"cf_end_ack", "F400 0100 " + kSta1 + kSta2, kSta2, kSta1, kSta2, ""},
                      SlotCase{"block_ack_request", "8400 0100 " + kSta1 + kSta2 + "0400 1000", kSta2, kSta1, "",
                               kSta2},
                      SlotCase{"block_ack", "9400 0100 " + kSta1 + kSta2 + "0500 1000", kSta2, kSta1, "", kSta2},
                      SlotCase{"wrapper", "7400 0100 " + kSta1 + kSta2, "", "", "", ""},
                      SlotCase{"unknown", "2400 0100 " + kSta1 + kSta2, "", "", "", ""}),
    [](const ::testing::TestParamInfo<SlotCase>& p) { return std::string(p.param.desc); });

// ---------------------------------------------------------------------------
// Receiver classification and UplinkFlag.

struct ReceiverCase {
  const char* desc;
  int32_t flags;
  std::string hex;
  int32_t unicast, multicast, broadcast, uplink;
};

class ControlReceiver : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(ControlReceiver, FlagsAndCounts) {
  const ReceiverCase& c = GetParam();
  const Decoded d = Decode(c.flags, c.hex);
  const auto captured = static_cast<int32_t>(Hex(c.hex).size());
  EXPECT_EQ(c.unicast, +d.mi.UnicastFlag);
  EXPECT_EQ(c.multicast, +d.mi.MulticastFlag);
  EXPECT_EQ(c.broadcast, +d.mi.BroadcastFlag);
  EXPECT_EQ(c.unicast ? captured : 0, +d.mi.UnicastBytes);
  EXPECT_EQ(c.multicast ? captured : 0, +d.mi.MulticastBytes);
  EXPECT_EQ(c.broadcast ? captured : 0, +d.mi.BroadcastBytes);
  EXPECT_EQ(c.uplink, +d.mi.UplinkFlag);
}

const std::string kPpiBad = PpiHeader(kFcsInvalid);

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlReceiver,
    ::testing::Values(
        ReceiverCase{"rts_to_broadcast", kRaw, "B400 0000 " + kBroadcast + kSta2, 0, 0, 1, 0},
        ReceiverCase{"rts_to_group", kRaw, "B400 0000 " + kGroup + kSta2, 0, 1, 0, 0},
        ReceiverCase{"rts_to_station", kRaw, "B400 0000 " + kSta1 + kGroup, 1, 0, 0, 0},
        ReceiverCase{"cts_to_group", kRaw, "C400 0000 " + kGroup, 0, 1, 0, 0},
        ReceiverCase{"ack_to_broadcast", kRaw, "D400 0000 " + kBroadcast, 0, 0, 1, 0},
        // PS-Poll classifies its BSSID, the TA is not looked at.
        ReceiverCase{"ps_poll_classifies_bssid", kRaw, "A400 0000 " + kBroadcast + kSta1, 0, 0, 1, 1},
        ReceiverCase{"ps_poll_is_uplink", kRaw, "A400 0000 " + kBss + kSta1, 1, 0, 0, 1},
        ReceiverCase{"ps_poll_with_bad_fcs_is_not_uplink", PpiFlags(0), kPpiBad + "A400 0000 " + kBss + kSta1, 1, 0, 0,
                     0},
        ReceiverCase{"cf_end_to_station", kRaw, "E400 0000 " + kSta1 + kBroadcast, 1, 0, 0, 0},
        ReceiverCase{"cf_end_ack_to_station_is_uplink", kRaw, kCfEndAck, 1, 0, 0, 1},
        ReceiverCase{"cf_end_ack_to_group_is_uplink", kRaw, "F400 0000 " + kGroup + kBss, 0, 1, 0, 1},
        ReceiverCase{"cf_end_ack_to_broadcast_is_not", kRaw, "F400 0000 " + kBroadcast + kBss, 0, 0, 1, 0},
        // Unlike PS-Poll, the FCS state does not matter here.
        ReceiverCase{"cf_end_ack_with_bad_fcs_is_uplink", PpiFlags(0), kPpiBad + kCfEndAck, 1, 0, 0, 1},
        ReceiverCase{"bar_to_broadcast", kRaw, "8400 0000 " + kBroadcast + kSta2 + "0400 1000", 0, 0, 1, 0},
        ReceiverCase{"ba_to_station", kRaw, "9400 0000 " + kSta1 + kSta2 + "0400 1000", 1, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ReceiverCase>& p) { return std::string(p.param.desc); });

// ---------------------------------------------------------------------------
// Trailer arithmetic: DataTextSize - 4 is added to the receiver class's
// count, ControlBytes, TotalBytes and, with a bad FCS, FcsErrorBytes.

struct TrailerCase {
  const char* desc;
  std::string data_text_size_hex;
  int32_t data_text_size;
  bool fcs_invalid;
};

class ControlTrailer : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(ControlTrailer, CountersAdjusted) {
  const TrailerCase& c = GetParam();
  // CTS to a group address under TrailerMode 4, FCS and trailer captured.
  const std::string hex = PpiHeader(kFcsPresent | (c.fcs_invalid ? kFcsInvalid : 0)) + "C400 0000 " + kGroup +
                          "11223344" + c.data_text_size_hex;
  const Decoded d = Decode(PpiFlags(4), hex);
  const auto captured = static_cast<int32_t>(Hex(hex).size());
  const int32_t adjusted = captured + c.data_text_size - 4;
  EXPECT_EQ(std::to_string(c.data_text_size), Field(d.text, "DataTextSize"));
  EXPECT_EQ(adjusted, +d.mi.MulticastBytes);
  EXPECT_EQ(adjusted, +d.mi.ControlBytes);
  EXPECT_EQ(adjusted, +d.mi.TotalBytes);
  EXPECT_EQ(c.fcs_invalid ? adjusted : 0, +d.mi.FcsErrorBytes);
  EXPECT_EQ(0, +d.mi.UnicastBytes);
  EXPECT_EQ(0, +d.mi.BroadcastBytes);
  EXPECT_EQ(0, +d.mi.DataBytes);
  EXPECT_EQ(0, +d.mi.ManagementBytes);
  EXPECT_EQ(0, +d.ai.DataTextSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ControlTrailer,
                         ::testing::Values(TrailerCase{"size_0_lowers_by_4", "00000000", 0, false},
                                           TrailerCase{"size_4_leaves_all", "04000000", 4, false},
                                           TrailerCase{"size_1500", "DC050000", 1500, false},
                                           TrailerCase{"size_1500_bad_fcs", "DC050000", 1500, true},
                                           TrailerCase{"size_0_bad_fcs", "00000000", 0, true}),
                         [](const ::testing::TestParamInfo<TrailerCase>& p) { return std::string(p.param.desc); });

TEST(ControlTrailer, NoTrailerLeavesCountersAtCapturedLength) {
  // CTS under TrailerMode 3: the last four bytes are the FCS, nothing added.
  const std::string hex = kPpiFcs + kCts + "DC050000";
  const Decoded d = Decode(PpiFlags(3), hex);
  const auto captured = static_cast<int32_t>(Hex(hex).size());
  EXPECT_EQ("<missing>", Field(d.text, "DataTextSize"));
  EXPECT_EQ(captured, +d.mi.ControlBytes);
  EXPECT_EQ(captured, +d.mi.TotalBytes);
  EXPECT_EQ(captured, +d.mi.UnicastBytes);
}

TEST(ControlTrailer, LargestDataTextSizeWrapsTheCounters) {
  // A Block Ack Request under TrailerMode 3 with DataTextSize 0x7FFFFFFF: the
  // counters wrap as 32-bit values, nothing traps, AirpInfo keeps 0.
  const std::string hex = "8400 0000 " + kSta1 + kSta2 + "0400 1000 FFFFFF7F";
  const Decoded d = Decode(Flags(WLANDEC_KIND_NONE, 3), hex);
  const auto captured = static_cast<uint32_t>(Hex(hex).size());
  EXPECT_EQ("2147483647", Field(d.text, "DataTextSize"));
  EXPECT_EQ(static_cast<int32_t>(captured + 0x7FFFFFFBu), +d.mi.TotalBytes);
  EXPECT_EQ(static_cast<int32_t>(captured + 0x7FFFFFFBu), +d.mi.ControlBytes);
  EXPECT_EQ(0, +d.ai.DataTextSize);
}

// ---------------------------------------------------------------------------
// The driver's end check on control frames flagged with a bad FCS: FcsStatus
// rises to 2 when the decode did not end at the captured length.

struct EndCheckCase {
  const char* desc;
  int32_t flags;
  std::string hex;
  int32_t fcs_status;
};

class ControlEndCheck : public ::testing::TestWithParam<EndCheckCase> {};

TEST_P(ControlEndCheck, FcsStatus) {
  const EndCheckCase& c = GetParam();
  const Decoded d = Decode(c.flags, c.hex);
  EXPECT_EQ(c.fcs_status, +d.mi.FcsStatus);
  EXPECT_EQ(c.fcs_status == 0 ? 0 : 1, +d.ai.FcsInvalid);
}

const std::string kPpiFcsBad = PpiHeader(kFcsPresent | kFcsInvalid);

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlEndCheck,
    ::testing::Values(EndCheckCase{"ack_ends_at_its_fcs", PpiFlags(0), kPpiFcsBad + kAck + "11223344", 1},
                      EndCheckCase{"ack_with_a_spare_byte", PpiFlags(0), kPpiFcsBad + kAck + "11223344 00", 2},
                      EndCheckCase{"ack_short_of_its_fcs", PpiFlags(0), kPpiFcsBad + kAck + "1122", 2},
                      // The FCS-invalid bit alone: no FCS captured, none passed.
                      EndCheckCase{"ack_without_fcs_ends_at_ra", PpiFlags(0), kPpiBad + kAck, 1},
                      // The trailer is read where it lies, the cursor stops in front of it.
                      EndCheckCase{"cts_with_trailer", PpiFlags(4), kPpiFcsBad + kCts + kFcsAndTrailer, 2},
                      EndCheckCase{"cts_without_trailer", PpiFlags(0), kPpiFcsBad + kCts + "11223344", 1},
                      // The unknown subtype moves the cursor to the end of the frame.
                      EndCheckCase{"unknown_subtype", PpiFlags(0),
                                   kPpiFcsBad + "1400 0000 " + kSta1 + "AABBCCDDEEFF 11223344", 1},
                      EndCheckCase{"wrapper_fcs_only", PpiFlags(0), kPpiFcsBad + "7400 11223344", 1},
                      EndCheckCase{"wrapper_with_body", PpiFlags(0), kPpiFcsBad + "7400 0000 " + kSta1 + "11223344", 2},
                      EndCheckCase{"bar_single_tid", PpiFlags(0),
                                   kPpiFcsBad + "8400 0000 " + kSta1 + kSta2 + "0400 1000 11223344", 1},
                      // The second TID is skipped: its 4 bytes are not passed.
                      EndCheckCase{"bar_multi_tid_skips_one", PpiFlags(0),
                                   kPpiFcsBad + "8400 0000 " + kSta1 + kSta2 + "0610 0000 1000 0010 2000 11223344", 2},
                      // A good FCS is never raised to 2.
                      EndCheckCase{"good_fcs_with_spare_bytes", PpiFlags(0), kPpiFcs + kAck + "11223344 0000", 0}),
    [](const ::testing::TestParamInfo<EndCheckCase>& p) { return std::string(p.param.desc); });

}  // namespace
}  // namespace wlandec::test
