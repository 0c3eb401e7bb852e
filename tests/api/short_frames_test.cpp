// Frames too short for their fields, behind every capture header kind, each
// decoded from a heap block of exactly its captured size: fields past the end
// read as zeros, FCS and DataTextSize reads that would start in front of the
// body are not made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames.h"
#include "test_support.h"

namespace wlandec::test {
namespace {

struct HeaderKind {
  const char* desc;
  int32_t kind;
  std::string header;
};

// The PPI header claims an FCS (and a bad one) that is not there.
const HeaderKind kKinds[] = {
    {"ppi", WLANDEC_KIND_PPI, PpiHeader(kFcsPresent | kFcsInvalid)},
    {"metadata", WLANDEC_KIND_METADATA, MetadataHeader()},
    {"radiotap", WLANDEC_KIND_RADIOTAP, RadiotapHeader()},
    {"none", WLANDEC_KIND_NONE, ""},
};

class ShortFrames : public ::testing::TestWithParam<HeaderKind> {};

TEST_P(ShortFrames, AckOfTwoBytes) {
  const HeaderKind& k = GetParam();
  const Decoded d = DecodeExact(Flags(k.kind, 4), k.header + "D400");
  EXPECT_EQ((std::vector<std::string>{"<Control_Frame>", "<ACK_Frame>", Line("Duration", "0"),
                                      Line("RA", "000000000000"), "</ACK_Frame>", "</Control_Frame>"}),
            Section(d.text, "<Control_Frame>", "</Control_Frame>"))
      << d.text;
  EXPECT_EQ(1, d.result);
  const auto captured = static_cast<int32_t>(Hex(k.header).size()) + 2;
  EXPECT_EQ(captured, +d.mi.ControlBytes);
  EXPECT_EQ(captured, +d.mi.TotalBytes);
  // The cursor passed fields and FCS that are not there: a bad FCS becomes 2.
  EXPECT_EQ(k.kind == WLANDEC_KIND_PPI ? 2 : 0, +d.mi.FcsStatus);
}

TEST_P(ShortFrames, CtsOfTwoBytesUnderItsTrailerMode) {
  // End - 8 and end - 4 both lie in front of the body: no FCS, no trailer,
  // counters as frame control set them.
  const HeaderKind& k = GetParam();
  const Decoded d = DecodeExact(Flags(k.kind, 4), k.header + "C400");
  EXPECT_EQ("<missing>", Field(d.text, "FCS"));
  EXPECT_EQ("<missing>", Field(d.text, "DataTextSize"));
  const auto captured = static_cast<int32_t>(Hex(k.header).size()) + 2;
  EXPECT_EQ(captured, +d.mi.ControlBytes);
  EXPECT_EQ(captured, +d.mi.TotalBytes);
  EXPECT_EQ(captured, +d.mi.UnicastBytes);
}

TEST_P(ShortFrames, DataFrameOfSixBytes) {
  // Frame control and 4 bytes: the FCS position (end - 8) lies in front of
  // the body, so there is no FCS line; the DataTextSize position (end - 4)
  // is the body start itself, so the 4 bytes are read: 0x0201BBAA.
  const HeaderKind& k = GetParam();
  const Decoded d = DecodeExact(Flags(k.kind, 0), k.header + "0800 AABB 0102");
  EXPECT_EQ("<missing>", Field(d.text, "FCS"));
  EXPECT_EQ(std::to_string(0x0201BBAA), Field(d.text, "DataTextSize"));
  EXPECT_EQ(0x0201BBAA, +d.ai.DataTextSize);
  EXPECT_EQ("000000000000", Field(d.text, "BSSID"));
}

TEST_P(ShortFrames, DataFrameOfFiveBytes) {
  // Frame control and 3 bytes: neither read is made and no counter moves.
  const HeaderKind& k = GetParam();
  const Decoded d = DecodeExact(Flags(k.kind, 0), k.header + "0800 AABB02");
  EXPECT_EQ("<missing>", Field(d.text, "FCS"));
  EXPECT_EQ("<missing>", Field(d.text, "DataTextSize"));
  EXPECT_EQ("</Data_Frame>", Lines(d.text).end()[-2]);
  const auto captured = static_cast<int32_t>(Hex(k.header).size()) + 5;
  EXPECT_EQ(captured, +d.mi.DataBytes);
  EXPECT_EQ(captured, +d.mi.TotalBytes);
  EXPECT_EQ(captured, +d.mi.UnicastBytes);
  EXPECT_EQ(0, +d.ai.DataTextSize);
  // Duration AABB is there, the rest of the header reads as zeros.
  EXPECT_EQ(std::to_string(0xBBAA), Field(d.text, "Duration"));
  EXPECT_EQ("020000000000", Field(d.text, "DA"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShortFrames, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<HeaderKind>& p) { return std::string(p.param.desc); });

TEST(ShortFrames, CaptureShorterThanItsPpiHeader) {
  // 17 bytes under kind 1: every position the frame decoders compute lies
  // before the body start (34), and nothing is read outside the 17 bytes.
  const std::vector<uint8_t> header = Hex(PpiHeader(kFcsPresent | kFcsInvalid));
  const Decoded d = DecodeExact(Flags(WLANDEC_KIND_PPI, 4), std::vector<uint8_t>(header.begin(), header.begin() + 17));
  EXPECT_EQ("</Message>", Lines(d.text).back());
}

// ---------------------------------------------------------------------------
// Every prefix of a set of whole frames, behind a PPI header that captures
// an FCS: the FCS line appears exactly when its position lies in the body,
// and so does the DataTextSize line.

struct SweepCase {
  const char* desc;
  int32_t trailer_mode;
  std::string frame;                // from frame control on, FCS and trailer included
  int32_t fcs_from_end;             // 4 or 8
  int32_t data_text_size_from_end;  // 4, or 0 when no trailer is read
};

class PrefixSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(PrefixSweep, ReadsOnlyInsideTheBody) {
  const SweepCase& c = GetParam();
  const std::vector<uint8_t> header = Hex(PpiHeader(kFcsPresent));
  const std::vector<uint8_t> frame = Hex(c.frame);
  for (std::size_t n = 2; n <= frame.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> bytes = header;
    bytes.insert(bytes.end(), frame.begin(), frame.begin() + static_cast<long>(n));
    const Decoded d = DecodeExact(Flags(WLANDEC_KIND_PPI, c.trailer_mode), bytes);
    ASSERT_EQ("</Message>", Lines(d.text).back());
    const auto after_fc = static_cast<int32_t>(n) - 2;
    EXPECT_EQ(after_fc >= c.fcs_from_end, Field(d.text, "FCS") != "<missing>");
    const bool trailer = c.data_text_size_from_end != 0 && after_fc >= c.data_text_size_from_end;
    EXPECT_EQ(trailer, Field(d.text, "DataTextSize") != "<missing>");
    const auto captured = static_cast<int32_t>(bytes.size());
    if (!trailer) {
      EXPECT_EQ(captured, +d.mi.TotalBytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PrefixSweep,
    ::testing::Values(
        SweepCase{"ack", 0, "D400 3A01 020000000001 11223344", 4, 0},
        SweepCase{"rts", 0, "B400 3A01 020000000001 020000000002 11223344", 4, 0},
        SweepCase{"cts_with_trailer", 4, "C400 3A01 020000000001 11223344 10000000", 8, 4},
        SweepCase{"ps_poll_with_trailer", 4, "A400 01C0 020000000003 020000000001 11223344 10000000", 8, 4},
        SweepCase{"cf_end_ack_with_trailer", 3, "F400 0000 020000000001 020000000003 11223344 10000000", 8, 4},
        SweepCase{"bar_two_tids_with_trailer", 3,
                  "8400 0000 020000000001 020000000002 0210 0050 1000 0070 2300 11223344 10000000", 8, 4},
        SweepCase{"ba_two_tids", 0, "9400 0000 020000000001 020000000002 0210 0050 1000 0070 2300 11223344", 4, 0},
        SweepCase{"wrapper", 0, "7400 0000 020000000001 11223344", 4, 0},
        SweepCase{"data_wds", 0,
                  "0803 2C01 020000000001 020000000002 020000000003 3412 020000000004 AABB 11223344 10000000", 8, 4},
        SweepCase{"qos_data", 0,
                  "8801 2C01 020000000001 020000000002 020000000003 3412 0700 AABBCCDD 11223344 10000000", 8, 4}),
    [](const ::testing::TestParamInfo<SweepCase>& p) { return std::string(p.param.desc); });

}  // namespace
}  // namespace wlandec::test
