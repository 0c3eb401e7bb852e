#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames.h"
#include "test_support.h"

namespace wlandec::test {
namespace {

const std::string kRa = "020000000001";
const std::string kTa = "020000000002";
const std::string kPpiFcs = PpiHeader(kFcsPresent);
const int32_t kRaw = Flags(WLANDEC_KIND_NONE, 0);

using Group = std::vector<std::string>;

Group operator+(Group a, const Group& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// "Control_Frame" and the frame element up to its TA.
Group Head(const std::string& element) {
  return {"<Control_Frame>", "<" + element + ">", Line("Duration", 0), Line("RA", kRa), Line("TA", kTa)};
}
Group Control(const std::string& tag, int ack_policy, int multi_tid, int compressed, const std::string& tid_line) {
  return {"<" + tag + ">",
          Line("BARAckPolicy", ack_policy),
          Line("Multi_TID", multi_tid),
          Line("CompressedBitmap", compressed),
          tid_line,
          "</" + tag + ">"};
}
Group Ssc(int fragment, int ssn) {
  return {"<BlockAckStartingSequeceControl>", Line("Fragment", fragment), Line("StartingSequenceNumber", ssn),
          "</BlockAckStartingSequeceControl>"};
}
Group Tid(int tid, int fragment, int ssn) {
  return Group{"<PerTIDInfo>", Line("MutilTIDValue", tid)} + Ssc(fragment, ssn) + Group{"</PerTIDInfo>"};
}

const std::string kBar = "Block_Ack_Request_Frame";
const std::string kBarControl = "BlockAckRequestControl";
const std::string kBa = "Block_Ack_Frame";
const std::string kBaControl = "BlockAckControl";

// Frame control, Duration 0, RA, TA of a request (8) or a Block Ack (9).
std::string BarHead() { return "8400 0000 " + kRa + kTa; }
std::string BaHead() { return "9400 0000 " + kRa + kTa; }

// Control 0x3005: ack policy 1, compressed bitmap, TID 3.
// Starting sequence control 0x029A: fragment 10, sequence number 41.
const std::string kSingle = " 0530 9A02";
// Control 0x1002: Multi-TID, TID information 1 (two TIDs). TID 5 with SSC
// 0x0010 (fragment 0, number 1), TID 7 with SSC 0x0023 (fragment 3, number 2).
const std::string kTwoTids = " 0210 0050 1000 0070 2300";

struct BlockAckCase {
  const char* desc;
  int32_t flags;
  std::string hex;
  Group lines;  // from <Control_Frame> to </Control_Frame>
};

class BlockAckLines : public ::testing::TestWithParam<BlockAckCase> {};

TEST_P(BlockAckLines, GroupAsExpected) {
  const BlockAckCase& c = GetParam();
  const Decoded d = Decode(c.flags, c.hex);
  EXPECT_EQ(c.lines, Section(d.text, "<Control_Frame>", "</Control_Frame>")) << d.text;
}

INSTANTIATE_TEST_SUITE_P(
    Walks, BlockAckLines,
    ::testing::Values(
        // With a 4-byte FCS 8 bytes follow the TA: the control field is shown.
        BlockAckCase{"request_single_tid_with_fcs", PpiFlags(0), kPpiFcs + BarHead() + kSingle + " 11223344",
                     Head(kBar) + Control(kBarControl, 1, 0, 1, Line("TIDForRequest", 3)) + Ssc(10, 41) +
                         Group{Line("FCS", "11223344"), "</" + kBar + ">", "</Control_Frame>"}},
        // Without it only 4 bytes follow: no control field at all.
        BlockAckCase{"request_single_tid_without_fcs", kRaw, BarHead() + kSingle,
                     Head(kBar) + Group{"</" + kBar + ">", "</Control_Frame>"}},
        // 7 bytes after the TA are enough, 6 are not.
        BlockAckCase{"request_seven_bytes_after_ta", kRaw, BarHead() + kSingle + " 000000",
                     Head(kBar) + Control(kBarControl, 1, 0, 1, Line("TIDForRequest", 3)) + Ssc(10, 41) +
                         Group{"</" + kBar + ">", "</Control_Frame>"}},
        BlockAckCase{"request_six_bytes_after_ta", kRaw, BarHead() + kSingle + " 0000",
                     Head(kBar) + Group{"</" + kBar + ">", "</Control_Frame>"}},
        // Two TIDs, FCS and no trailer: 8 bytes are left before the second,
        // which is skipped.
        BlockAckCase{"request_two_tids_fcs_only", PpiFlags(0), kPpiFcs + BarHead() + kTwoTids + " 11223344",
                     Head(kBar) + Control(kBarControl, 0, 1, 0, Line("Num_Of_TID", 2)) + Tid(5, 0, 1) +
                         Group{Line("FCS", "11223344"), "</" + kBar + ">", "</Control_Frame>"}},
        // With the trailer as well 12 bytes are left: both TIDs; the FCS sits
        // in front of the trailer and DataTextSize follows the frame element.
        BlockAckCase{
            "request_two_tids_with_trailer", PpiFlags(3), kPpiFcs + BarHead() + kTwoTids + " 11223344 20000000",
            Head(kBar) + Control(kBarControl, 0, 1, 0, Line("Num_Of_TID", 2)) + Tid(5, 0, 1) + Tid(7, 3, 2) +
                Group{Line("FCS", "11223344"), "</" + kBar + ">", Line("DataTextSize", 32), "</Control_Frame>"}},
        // TrailerMode 4 is not the request's: FCS from the last 4 bytes.
        BlockAckCase{"request_mode4_has_no_trailer", PpiFlags(4), kPpiFcs + BarHead() + kSingle + " 11223344 20000000",
                     Head(kBar) + Control(kBarControl, 1, 0, 1, Line("TIDForRequest", 3)) + Ssc(10, 41) +
                         Group{Line("FCS", "20000000"), "</" + kBar + ">", "</Control_Frame>"}},
        // Without a captured FCS the trailer is still read under mode 3.
        BlockAckCase{"request_trailer_without_fcs", Flags(WLANDEC_KIND_NONE, 3), BarHead() + kSingle + " 20000000",
                     Head(kBar) + Control(kBarControl, 1, 0, 1, Line("TIDForRequest", 3)) + Ssc(10, 41) +
                         Group{"</" + kBar + ">", Line("DataTextSize", 32), "</Control_Frame>"}},
        // TID information shown as it is, and plus 1 as the number of TIDs.
        BlockAckCase{"request_tid_15", kRaw, BarHead() + " 00F0 0000 00000000",
                     Head(kBar) + Control(kBarControl, 0, 0, 0, Line("TIDForRequest", 15)) + Ssc(0, 0) +
                         Group{"</" + kBar + ">", "</Control_Frame>"}},
        BlockAckCase{"request_sixteen_tids_three_fit", kRaw,
                     BarHead() + " 02F0 0010 1000 0020 2000 0030 3000 0000000000",
                     Head(kBar) + Control(kBarControl, 0, 1, 0, Line("Num_Of_TID", 16)) + Tid(1, 0, 1) + Tid(2, 0, 2) +
                         Tid(3, 0, 3) + Group{"</" + kBar + ">", "</Control_Frame>"}},
        BlockAckCase{"block_ack_single_tid", PpiFlags(0), kPpiFcs + BaHead() + kSingle + " 0102030405060708 11223344",
                     Head(kBa) + Control(kBaControl, 1, 0, 1, Line("TIDForRequest", 3)) + Ssc(10, 41) +
                         Group{Line("FCS", "11223344"), "</" + kBa + ">", "</Control_Frame>"}},
        // A Block Ack never has a trailer: FCS from the last 4 bytes.
        BlockAckCase{"block_ack_mode3", PpiFlags(3),
                     kPpiFcs + BaHead() + kSingle + " 0102030405060708 11223344 20000000",
                     Head(kBa) + Control(kBaControl, 1, 0, 1, Line("TIDForRequest", 3)) + Ssc(10, 41) +
                         Group{Line("FCS", "20000000"), "</" + kBa + ">", "</Control_Frame>"}},
        // The Multi-TID Block Ack walks 4 bytes per TID as the request does.
        BlockAckCase{"block_ack_two_tids", PpiFlags(0), kPpiFcs + BaHead() + kTwoTids + " 0000 11223344",
                     Head(kBa) + Control(kBaControl, 0, 1, 0, Line("Num_Of_TID", 2)) + Tid(5, 0, 1) + Tid(7, 3, 2) +
                         Group{Line("FCS", "11223344"), "</" + kBa + ">", "</Control_Frame>"}},
        BlockAckCase{"block_ack_cut_after_ta", PpiFlags(0), kPpiFcs + BaHead() + " 11223344",
                     Head(kBa) + Group{Line("FCS", "11223344"), "</" + kBa + ">", "</Control_Frame>"}}),
    [](const ::testing::TestParamInfo<BlockAckCase>& p) { return std::string(p.param.desc); });

TEST(BlockAck, RequestTrailerAdjustsControlBytes) {
  // DataTextSize 32 under mode 3: every count grows by 28, AirpInfo keeps 0.
  const std::string hex = kPpiFcs + BarHead() + kSingle + " 11223344 20000000";
  const Decoded d = Decode(PpiFlags(3), hex);
  const auto captured = static_cast<int32_t>(Hex(hex).size());
  EXPECT_EQ(captured + 28, +d.mi.ControlBytes);
  EXPECT_EQ(captured + 28, +d.mi.TotalBytes);
  EXPECT_EQ(captured + 28, +d.mi.UnicastBytes);
  EXPECT_EQ(0, +d.ai.DataTextSize);
}

TEST(BlockAck, BlockAckModeThreeLeavesCountersAlone) {
  const std::string hex = kPpiFcs + BaHead() + kSingle + " 11223344 20000000";
  const Decoded d = Decode(PpiFlags(3), hex);
  const auto captured = static_cast<int32_t>(Hex(hex).size());
  EXPECT_EQ(captured, +d.mi.ControlBytes);
  EXPECT_EQ(captured, +d.mi.TotalBytes);
}

}  // namespace
}  // namespace wlandec::test
