/*
 * Decodes hand-built data frames from hex and checks the XML text together with the two binary
 * records filled from the same bytes. DataFrame supplies the common 32 bytes; the tests put a
 * capture header in front where FCS flags matter and append the trailer. The parameterized suites
 * cover how the two DS bits assign address roles, how the destination and FCS state set the flags,
 * and how DataTextSize enters the byte counters. The single tests cover QoS frames, trailer order,
 * and frames whose FCS or trailer is absent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frames.h"
#include "test_support.h"

namespace wlandec::test {
namespace {

// The last byte tells which frame position an address came from, so a swapped slot shows up in the
// failure output. The first byte 02 has its lowest bit clear, which makes all four unicast; kGroup
// starts with 01 and has that bit set.
const std::string kA1 = "020000000001";
const std::string kA2 = "020000000002";
const std::string kA3 = "020000000003";
const std::string kA4 = "020000000004";
const std::string kBroadcast = "FFFFFFFFFFFF";
const std::string kGroup = "01005E000001";
const std::string kZero = "000000000000";
// No capture header: the first byte of the hex is already the frame control.
const int32_t kRaw = Flags(WLANDEC_KIND_NONE, 0);

// Data frame with the given second frame-control byte: Duration 300, four
// 6-byte address fields around sequence control 0x1234 (fragment 4, number
// 291), 2 bytes of body.
std::string DataFrame(const std::string& fc_flags, const std::string& a1 = kA1) {
  // 2 + 2 + 18 + 2 + 6 + 2 = 32 bytes, with neither FCS nor DataTextSize, so callers append those.
  // kA4 is a real address only when fc_flags has both DS bits set; otherwise the same six bytes
  // are the start of the body and show up as "Reserved".
  return "08" + fc_flags + " 2C01 " + a1 + kA2 + kA3 + " 3412 " + kA4 + " AABB";
}

// ---------------------------------------------------------------------------
// The four addressing cases.

struct AddressingCase {
  // Used as the test name by the lambda of the instantiation, so it must be unique in the suite
  // and hold only letters, digits and underscores.
  const char* desc;
  std::string fc_flags;
  std::vector<std::string> names;  // the four address items, in frame order
  std::string source, destination, bssid, station;
};

class DataAddressing : public ::testing::TestWithParam<AddressingCase> {};

TEST_P(DataAddressing, ItemsAndSlots) {
  const AddressingCase& c = GetParam();
  // The appended 10000000 is DataTextSize 16. Without it the decoder would take the last four
  // bytes of the frame itself as the size.
  const Decoded d = Decode(kRaw, DataFrame(c.fc_flags) + " 10000000");
  // The whole element is compared in order, so an extra, missing or moved line fails as well as a
  // wrong value.
  const std::vector<std::string> expected = {"<Data_Frame>",
                                             Line("Duration", "300"),
                                             Line(c.names[0], kA1),
                                             Line(c.names[1], kA2),
                                             Line(c.names[2], kA3),
                                             "<SequenceControl>",
                                             Line("FragmentNumber", "4"),
                                             Line("SequenceNumber", "291"),
                                             "</SequenceControl>",
                                             Line(c.names[3], kA4),
                                             "</Data_Frame>"};
  EXPECT_EQ(expected, Section(d.text, "<Data_Frame>", "</Data_Frame>")) << d.text;
  // Both records are checked against the same expected role, which keeps MessageInfo and AirpInfo
  // in step.
  EXPECT_EQ(c.source, SlotHex(&d.mi, offsetof(MessageInfo, SourceAddress)));
  EXPECT_EQ(c.source, SlotHex(&d.ai, offsetof(AirpInfo, SourceAddress)));
  EXPECT_EQ(c.destination, SlotHex(&d.mi, offsetof(MessageInfo, DestinationAddress)));
  EXPECT_EQ(c.destination, SlotHex(&d.ai, offsetof(AirpInfo, DestinationAddress)));
  EXPECT_EQ(c.bssid, SlotHex(&d.mi, offsetof(MessageInfo, Bssid)));
  EXPECT_EQ(c.bssid, SlotHex(&d.ai, offsetof(AirpInfo, Bssid)));
  // This slot follows the station rather than the sender on air: with only From DS set it holds
  // the first address (kA1), and in the other cases the second (kA2).
  EXPECT_EQ(c.station, SlotHex(&d.mi, offsetof(MessageInfo, TransmitterAddress)));
  // Unary plus yields a promoted temporary, so the macro binds no reference to the record field
  // itself. Sequence control 0x1234 splits into 0x123 = 291 and the low four bits, 4.
  EXPECT_EQ(291, +d.ai.SequenceNumber);
  EXPECT_EQ(4, +d.ai.FragmentNumber);
  EXPECT_EQ(1, d.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataAddressing,
    ::testing::Values(
        AddressingCase{"to_ds_0_from_ds_0", "00", {"DA", "SA", "BSSID", "Reserved"}, kA2, kA1, kA3, kA2},
        AddressingCase{"to_ds_0_from_ds_1", "02", {"DA", "BSSID", "SA", "Reserved"}, kA3, kA1, kA2, kA1},
        AddressingCase{"to_ds_1_from_ds_0", "01", {"BSSID", "SA", "DA", "Reserved"}, kA2, kA3, kA1, kA2},
        // Between two DSs: no "Reserved", the fourth address is the SA and
        // the BSSID slots stay empty.
        AddressingCase{"to_ds_1_from_ds_1", "03", {"RA", "TA", "DA", "SA"}, kA4, kA3, kZero, kA2},
        // The other flag bits change nothing.
        AddressingCase{
            "to_ds_0_from_ds_0_all_other_flags", "FC", {"DA", "SA", "BSSID", "Reserved"}, kA2, kA1, kA3, kA2}),
    [](const ::testing::TestParamInfo<AddressingCase>& p) { return std::string(p.param.desc); });

TEST(DataFrame, QosControlIsTheStartOfReserved) {
  // QoS Data, no DS bits: the QoS control 0x0007 and 4 body bytes fill "Reserved".
  const Decoded d = Decode(kRaw, "8800 2C01 " + kA1 + kA2 + kA3 + " 3412 0700 AABBCCDD EEFF 10000000");
  EXPECT_EQ("0700AABBCCDD", Field(d.text, "Reserved"));
  EXPECT_EQ(kA3, Field(d.text, "BSSID"));
  // The upper four bits of frame control byte 0x88.
  EXPECT_EQ(8, +d.mi.DataSubtype);
}

// With both DS bits set the QoS control comes after the fourth address, so "SA" must still be read
// directly behind the sequence control, and no "Reserved" item is written.
TEST(DataFrame, FourAddressQosFrame) {
  const Decoded d = Decode(kRaw, "8803 2C01 " + kA1 + kA2 + kA3 + " 3412 " + kA4 + " 0700 10000000");
  EXPECT_EQ(kA4, Field(d.text, "SA"));
  EXPECT_EQ("<missing>", Field(d.text, "Reserved"));
  EXPECT_EQ(1, +d.mi.WdsFlag);
}

// ---------------------------------------------------------------------------
// Destination classification and UplinkFlag.

struct ReceiverCase {
  // Also the test name, with the same limits as in AddressingCase. The four expected values below
  // are flags of 0 or 1, and each case sets exactly one of the three receiver classes.
  const char* desc;
  int32_t flags;
  std::string hex;
  int32_t unicast, multicast, broadcast, uplink;
};

class DataReceiver : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(DataReceiver, FlagsAndUplink) {
  const ReceiverCase& c = GetParam();
  const Decoded d = Decode(c.flags, c.hex);
  EXPECT_EQ(c.unicast, +d.mi.UnicastFlag);
  EXPECT_EQ(c.multicast, +d.mi.MulticastFlag);
  EXPECT_EQ(c.broadcast, +d.mi.BroadcastFlag);
  // Set for To DS alone: both DS bits together do not count as uplink, and neither does a frame
  // whose header marks the FCS as bad. A raw frame without FCS information still counts.
  EXPECT_EQ(c.uplink, +d.mi.UplinkFlag);
}

const std::string kTail = " 04000000";  // DataTextSize 4: counts unchanged

INSTANTIATE_TEST_SUITE_P(
    Cases, DataReceiver,
    ::testing::Values(ReceiverCase{"broadcast_da", kRaw, DataFrame("00", kBroadcast) + kTail, 0, 0, 1, 0},
                      ReceiverCase{"group_da_from_ap", kRaw, DataFrame("02", kGroup) + kTail, 0, 1, 0, 0},
                      ReceiverCase{"unicast_da_between_dss", kRaw, DataFrame("03") + kTail, 1, 0, 0, 0},
                      // To DS: the DA is the third address, the first (BSSID) is not looked at.
                      ReceiverCase{"to_ap_classifies_third_address", kRaw,
                                   "0801 0000 " + kBroadcast + kA2 + kGroup + " 0000 " + kA4 + kTail, 0, 1, 0, 1},
                      ReceiverCase{"to_ap_is_uplink", kRaw, DataFrame("01") + kTail, 1, 0, 0, 1},
                      ReceiverCase{"to_ap_good_fcs_is_uplink", Flags(WLANDEC_KIND_PPI, 0),
                                   PpiHeader(kFcsPresent) + DataFrame("01") + " 11223344" + kTail, 1, 0, 0, 1},
                      ReceiverCase{"to_ap_bad_fcs_is_not_uplink", Flags(WLANDEC_KIND_PPI, 0),
                                   PpiHeader(kFcsPresent | kFcsInvalid) + DataFrame("01") + " 11223344" + kTail, 1, 0,
                                   0, 0},
                      ReceiverCase{"from_ap_is_not_uplink", kRaw, DataFrame("02") + kTail, 1, 0, 0, 0},
                      ReceiverCase{"wds_is_not_uplink", kRaw, DataFrame("03") + kTail, 1, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ReceiverCase>& p) { return std::string(p.param.desc); });

// ---------------------------------------------------------------------------
// Trailer: FCS from end - 8, DataTextSize from the last 4 bytes, counters
// adjusted by DataTextSize - 4.

struct CounterCase {
  const char* desc;
  std::string da;
  std::string data_text_size_hex;
  int32_t data_text_size;
  bool fcs_invalid;
};

class DataCounters : public ::testing::TestWithParam<CounterCase> {};

// The capture is 32 header + 32 frame + 4 FCS + 4 size = 72 bytes. DataTextSize 0 therefore gives
// 68, 4 leaves 72, and 1500 gives 72 + 1500 - 4 = 1568.
TEST_P(DataCounters, Adjusted) {
  const CounterCase& c = GetParam();
  const std::string hex = PpiHeader(kFcsPresent | (c.fcs_invalid ? kFcsInvalid : 0)) + DataFrame("00", c.da) +
                          " 11223344 " + c.data_text_size_hex;
  const Decoded d = Decode(Flags(WLANDEC_KIND_PPI, 0), hex);
  const auto captured = static_cast<int32_t>(Hex(hex).size());
  const int32_t adjusted = captured + c.data_text_size - 4;
  EXPECT_EQ(std::to_string(c.data_text_size), Field(d.text, "DataTextSize"));
  EXPECT_EQ("11223344", Field(d.text, "FCS"));
  EXPECT_EQ(adjusted, +d.mi.DataBytes);
  EXPECT_EQ(adjusted, +d.mi.TotalBytes);
  // Exactly one class counter gets the whole amount and the other two stay 0. The comparison is by
  // string, so a new case must use kA1, kGroup or kBroadcast as its da, or all three expectations
  // become 0.
  EXPECT_EQ(c.da == kA1 ? adjusted : 0, +d.mi.UnicastBytes);
  EXPECT_EQ(c.da == kGroup ? adjusted : 0, +d.mi.MulticastBytes);
  EXPECT_EQ(c.da == kBroadcast ? adjusted : 0, +d.mi.BroadcastBytes);
  // A bad FCS adds to this counter without taking the frame out of the others:
  // group_size_0_bad_fcs expects 68 both here and in MulticastBytes.
  EXPECT_EQ(c.fcs_invalid ? adjusted : 0, +d.mi.FcsErrorBytes);
  EXPECT_EQ(0, +d.mi.ControlBytes);
  EXPECT_EQ(c.data_text_size, +d.ai.DataTextSize);
  // The end check is not made for data frames: a bad FCS keeps status 1.
  EXPECT_EQ(c.fcs_invalid ? 1 : 0, +d.mi.FcsStatus);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DataCounters,
                         ::testing::Values(CounterCase{"unicast_size_0", kA1, "00000000", 0, false},
                                           CounterCase{"unicast_size_4", kA1, "04000000", 4, false},
                                           CounterCase{"unicast_size_1500", kA1, "DC050000", 1500, false},
                                           CounterCase{"broadcast_size_1500", kBroadcast, "DC050000", 1500, false},
                                           CounterCase{"group_size_0_bad_fcs", kGroup, "00000000", 0, true},
                                           CounterCase{"unicast_size_1500_bad_fcs", kA1, "DC050000", 1500, true}),
                         [](const ::testing::TestParamInfo<CounterCase>& p) { return std::string(p.param.desc); });

TEST(DataFrame, TrailerLinesFollowTheFrameElement) {
  const Decoded d = Decode(Flags(WLANDEC_KIND_PPI, 0), PpiHeader(kFcsPresent) + DataFrame("00") + " 11223344 DC050000");
  const std::vector<std::string> lines = Lines(d.text);
  // Stops the test before end() - 4 could reach in front of the first line.
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> tail(lines.end() - 4, lines.end());
  EXPECT_EQ(
      (std::vector<std::string>{"</Data_Frame>", Line("FCS", "11223344"), Line("DataTextSize", "1500"), "</Message>"}),
      tail);
}

// The raw kind reports no FCS, so only the last four bytes are cut off as trailer: DC050000 is
// 0x05DC = 1500.
TEST(DataFrame, WithoutFcsTheDataTextSizeIsStillRead) {
  const Decoded d = Decode(kRaw, DataFrame("00") + " DC050000");
  EXPECT_EQ("<missing>", Field(d.text, "FCS"));
  EXPECT_EQ("1500", Field(d.text, "DataTextSize"));
  EXPECT_EQ(1500, +d.ai.DataTextSize);
}

TEST(DataFrame, TrailerModeDoesNotMatter) {
  // A data frame always ends in its DataTextSize, whatever TrailerMode says.
  const std::string hex = DataFrame("01") + " DC050000";
  // The baseline uses trailer mode 0, which is part of kRaw.
  const Decoded plain = Decode(kRaw, hex);
  for (int32_t mode : {3, 4, 255}) {
    SCOPED_TRACE(mode);
    const Decoded d = Decode(Flags(WLANDEC_KIND_NONE, mode), hex);
    EXPECT_EQ(plain.text, d.text);
    // Compares every byte of the records, so a field no other test names must be independent of
    // the mode too.
    EXPECT_EQ(0, std::memcmp(&plain.mi, &d.mi, sizeof d.mi));
    EXPECT_EQ(0, std::memcmp(&plain.ai, &d.ai, sizeof d.ai));
  }
}

TEST(DataFrame, HostWithoutTrailerShowsTheLastBytesAsDataTextSize) {
  // No trailer appended: the last 4 bytes (body AABB and 2 more) are taken
  // as DataTextSize all the same, here 0x0201BBAA.
  const std::string hex = DataFrame("00") + " 0102";
  const Decoded d = Decode(kRaw, hex);
  EXPECT_EQ(std::to_string(0x0201BBAA), Field(d.text, "DataTextSize"));
  // 34 captured bytes + 33668010 - 4 = 33668040: the size enters the counter unchecked, however
  // far it exceeds the capture.
  EXPECT_EQ(static_cast<int32_t>(Hex(hex).size()) + 0x0201BBAA - 4, +d.mi.DataBytes);
}

}  // namespace
}  // namespace wlandec::test
