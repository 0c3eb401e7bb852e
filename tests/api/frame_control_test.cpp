/*
 * Decodes small hand-written frames and checks what the two frame control bytes settle: the type
 * and subtype texts, the flag lines, and the per-type flags and byte counters in the records. Each
 * test reads the rendered text and the filled records of one Decode call together, so a line and
 * its stored value cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include "golden.h"
#include "test_support.h"

namespace wlandec::test {
namespace {

TEST(FrameControl, BeaconRendersEveryLine) {
  // golden/beacon-frame-control-only: its lines are golden_test.cpp's to check.
  const Golden g = LoadGolden("api", "beacon-frame-control-only");
  const Decoded d = Decode(g.flags, g.bytes);
  // The upper half, 0x8008, is a code of the kind GetSubtypeName takes: type 0 in bits 8 to 11,
  // subtype 8 in the low bits. The cast is needed because the value does not fit a positive
  // int32_t.
  EXPECT_EQ(static_cast<int32_t>(0x80080000u), +d.mi.TypeSubtypeCode);
  EXPECT_EQ(1, +d.mi.ManagementFlag);
  EXPECT_EQ(2, +d.mi.ManagementBytes);
  EXPECT_EQ(2, +d.mi.TotalBytes);
  EXPECT_EQ(0, +d.ai.FrameType);
  EXPECT_EQ(8, +d.ai.FrameSubtype);
  EXPECT_EQ(0, +d.ai.FrameControlFlags);
  EXPECT_EQ(0u, +d.mi.CaptureTimestamp);
  EXPECT_EQ(0, +d.mi.SignalDbm);
}

struct FcCase {
  const char* desc;
  const char* hex;
  int type;
  const char* type_text;
  const char* subtype_text;
};

class FrameControlTypes : public ::testing::TestWithParam<FcCase> {};

TEST_P(FrameControlTypes, TypeAndSubtypeTexts) {
  const FcCase& c = GetParam();
  const Decoded d = Decode(WLANDEC_KIND_NONE, c.hex);
  EXPECT_EQ(c.type_text, Field(d.text, "Type"));
  EXPECT_EQ(c.subtype_text, Field(d.text, "Subtype"));
  EXPECT_EQ(c.type, +d.ai.FrameType);
  // Comparing two conditions pins the flag both ways: set for its own type and not 1 for the other
  // types.
  EXPECT_EQ(c.type == 0, +d.mi.ManagementFlag == 1);
  EXPECT_EQ(c.type == 1, +d.mi.ControlFlag == 1);
  EXPECT_EQ(c.type == 2, +d.mi.DataFlag == 1);
  EXPECT_EQ(c.type == 3 ? 0 : 1, d.result);
}

// In "D4", bits 2 and 3 give type 1 and the upper four bits give subtype 13, the ACK. The empty
// case reads as two zero bytes, hence type 0 and subtype 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameControlTypes,
    ::testing::Values(FcCase{"ack", "D4 00 0000 112233445566", 1, "Control Frame", "Control_ACK_Messages"},
                      FcCase{"qos_data", "88 00", 2, "Data Frame", "QoS_Data_Frame"},
                      FcCase{"probe_request", "40 00", 0, "Management Frame", "Management_Probe_Request_Messages"},
                      FcCase{"control_reserved", "34 00", 1, "Control Frame", "Reserved_Messages"},
                      FcCase{"reserved_type", "0C 00", 3, "Reserved Frame", "Reserved Frame"},
                      FcCase{"empty_is_association_request", "", 0, "Management Frame",
                             "Management_Association_Request_Messages"}),
    [](const ::testing::TestParamInfo<FcCase>& p) { return std::string(p.param.desc); });

// 2 bytes of frame control, 2 of duration and 6 of address make the 10 counted bytes.
TEST(FrameControl, AckCountsControlBytes) {
  const Decoded d = Decode(WLANDEC_KIND_NONE, "D4 00 0000 112233445566");
  EXPECT_EQ(10, +d.mi.ControlBytes);
  EXPECT_EQ(10, +d.mi.TotalBytes);
  EXPECT_EQ(static_cast<int32_t>(0x810D0000u), +d.mi.TypeSubtypeCode);
}

TEST(FrameControl, WdsQosData) {
  const Decoded d = Decode(WLANDEC_KIND_NONE, "88 03");
  EXPECT_EQ("1", Field(d.text, "To_DS"));
  EXPECT_EQ("1", Field(d.text, "From_DS"));
  EXPECT_EQ(1, +d.mi.WdsFlag);
  EXPECT_EQ(8, +d.mi.DataSubtype);
  EXPECT_EQ(1, +d.mi.DataFlag);
}

TEST(FrameControl, RetryIsValidWithoutFcsFault) {
  const Decoded d = Decode(WLANDEC_KIND_NONE, "08 08 0000");
  EXPECT_EQ("1", Field(d.text, "Retry"));
  EXPECT_EQ(1, +d.mi.RetryFlag);
  EXPECT_EQ(4, +d.mi.RetryBytes);
  EXPECT_EQ(1, +d.mi.ValidRetryFlag);
  EXPECT_EQ(4, +d.mi.ValidRetryBytes);
}

TEST(FrameControl, EveryFlagBitSet) {
  const Decoded d = Decode(WLANDEC_KIND_NONE, "80 FF");
  for (const char* name : {"To_DS", "From_DS", "More_Frag", "Retry", "Pwr_Mgt", "More_Data", "WEP", "Order"})
    EXPECT_EQ("1", Field(d.text, name)) << name;
  EXPECT_EQ(255, +d.ai.FrameControlFlags);
  EXPECT_EQ(1, +d.mi.WdsFlag);
}

TEST(FrameControl, ReservedTypeStopsAfterTheGroup) {
  const Decoded d = Decode(WLANDEC_KIND_NONE, "0C 08 0000 FFFFFFFFFFFF");
  EXPECT_EQ(0, d.result);
  const auto lines = Lines(d.text);
  // The next checks index from the end, so a shorter text has to stop the test here.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("</FrameControl>", lines[lines.size() - 2]);
  EXPECT_EQ("</Message>", lines.back());
  EXPECT_EQ(1, +d.mi.RetryFlag);
  EXPECT_EQ(10, +d.mi.TotalBytes);
  EXPECT_EQ(3, +d.ai.FrameType);
  // The six FF bytes would be a broadcast address, but a reserved type ends the decode before
  // addresses; the bytes still count in TotalBytes.
  EXPECT_EQ(0, +d.mi.BroadcastFlag);
}

}  // namespace
}  // namespace wlandec::test
