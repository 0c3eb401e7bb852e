// The basic elements: SSID, rates, parameter sets, TIM, Country, hopping
// pattern elements, Request and ERP, their lines, Length tests and records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frames.h"

namespace wlandec::test {
namespace {

// One row of the Lines table. The unnamed namespace keeps this type apart from the ElementCase in
// element_frames.h, which shares the outer namespace but has other members.
struct ElementCase {
  const char* desc;
  // Hex text of whole elements: ID, Length, then the information bytes, with spaces where they
  // help reading. "0004 74657374" is ID 0, Length 4 and the bytes of "test". A row may carry a
  // second element behind the first, and its lines then belong in the row too.
  const char* element;
  std::vector<std::string> lines;  // the element's lines, opening to closing tag
};

class BasicElement : public ::testing::TestWithParam<ElementCase> {};

// Puts the row's bytes in a probe request, decodes it and compares the complete
// InformationElements group. Because whole lists are compared, an extra, missing or reordered line
// fails the row just as a wrong value does.
TEST_P(BasicElement, Lines) {
  const ElementCase& c = GetParam();
  const Decoded d = Decode(kRaw, ProbeRequest(c.element));
  // GetParam gives a const reference to a row that belongs to the test suite, so the group tags
  // are added to a copy.
  std::vector<std::string> expected = c.lines;
  expected.insert(expected.begin(), "<InformationElements>");
  expected.push_back("</InformationElements>");
  EXPECT_EQ(expected, Elements(d.text));
}

// The desc becomes the test name, so it must be unique here and hold just letters, digits and
// underscores. Two-byte fields are little-endian: 0A01 is 0x010A, shown as 266. Rates count half
// megabits with the top bit dropped: 0x8B gives 11, shown as 5.50. ERP bits run from the lowest:
// 05 sets bits 0 and 2. In the short TIM row the fields take 02 03 01, yet the walk moves on by
// the Length of 1, so the same 03 01 also opens the DS Parameter Set.
INSTANTIATE_TEST_SUITE_P(
    Elements, BasicElement,
    ::testing::Values(
        ElementCase{"ssid_text",
                    "0004 74657374",
                    {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>4</Length>", "<SSID>test</SSID>", "</SSID>"}},
        // A wildcard SSID that does not end the body is shown.
        ElementCase{"ssid_wildcard",
                    "0000 2A0100",
                    {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>0</Length>", "<SSID>wildcard SSID</SSID>",
                     "</SSID>", "<ERP_Information>", "<Element_ID>ERP Information</Element_ID>", "<Length>1</Length>",
                     "<NonERPPresent>0</NonERPPresent>", "<UseProtection>0</UseProtection>",
                     "<BarkerPreamble>0</BarkerPreamble>", "<r3>0</r3>", "<r4>0</r4>", "<r5>0</r5>", "<r6>0</r6>",
                     "<r7>0</r7>", "</ERP_Information>"}},
        ElementCase{"ssid_of_32_bytes_is_not_shown",
                    "0020 6161616161616161616161616161616161616161616161616161616161616161",
                    {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>32</Length>", "<SSID>Unknowned SSID</SSID>",
                     "</SSID>"}},
        ElementCase{"ssid_text_ends_at_a_zero_byte",
                    "0005 6162006364",
                    {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>5</Length>", "<SSID>ab</SSID>", "</SSID>"}},
        ElementCase{"ssid_of_zeros_is_empty",
                    "0003 000000",
                    {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>3</Length>", "<SSID></SSID>", "</SSID>"}},
        // "a<&b", a lone 0xE9, a control byte 0x01 and a well-formed U+00E9.
        ElementCase{"ssid_is_escaped",
                    "0009 613C2662 E9 01 C3A9 3E",
                    {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>9</Length>",
                     "<SSID>a&lt;&amp;b\\xE9\\x01\xC3\xA9&gt;</SSID>", "</SSID>"}},
        ElementCase{"ssid_longer_than_32_bytes_is_shown_whole",
                    "0028 30313233343536373839303132333435363738393031323334353637383930313233343536373839",
                    {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>40</Length>",
                     "<SSID>0123456789012345678901234567890123456789</SSID>", "</SSID>"}},
        ElementCase{"supported_rates",
                    "0108 82848B960C121824",
                    {"<SupportedRates>", "<Element_ID>SupportedRates</Element_ID>", "<Length>8</Length>",
                     "<Rate>1.00 Mb/s</Rate>", "<Rate>2.00 Mb/s</Rate>", "<Rate>5.50 Mb/s</Rate>",
                     "<Rate>11.00 Mb/s</Rate>", "<Rate>6.00 Mb/s</Rate>", "<Rate>9.00 Mb/s</Rate>",
                     "<Rate>12.00 Mb/s</Rate>", "<Rate>18.00 Mb/s</Rate>", "</SupportedRates>"}},
        // 0x80 keeps its top bit, 0x81 loses it, 0xFF is 63.5 Mbit/s.
        ElementCase{"extended_supported_rates_edges",
                    "3204 80 81 FF 00",
                    {"<ExtendedSupportedRates>", "<Element_ID>ExtendedSupportedRates</Element_ID>",
                     "<Length>4</Length>", "<Rate>64.00 Mb/s</Rate>", "<Rate>0.50 Mb/s</Rate>",
                     "<Rate>63.50 Mb/s</Rate>", "<Rate>0.00 Mb/s</Rate>", "</ExtendedSupportedRates>"}},
        // Dwell time 0x0400, hop set 1, pattern 2, index 3.
        ElementCase{"fh_parameter_set",
                    "0205 0004 01 02 03",
                    {"<FH_PARAM_SET>", "<Element_ID>FH Parameter Set element</Element_ID>", "<Length>5</Length>",
                     "<Dwell_Time>1024</Dwell_Time>", "<Hop_set>1</Hop_set>", "<Hop_Pattem>2</Hop_Pattem>",
                     "<Hop_Index>3</Hop_Index>", "</FH_PARAM_SET>"}},
        ElementCase{"ds_parameter_set",
                    "0301 0B",
                    {"<DS_PARAM_SET>", "<Element_ID>DS Parameter Set</Element_ID>", "<Length>1</Length>",
                     "<CurrentChannel>11</CurrentChannel>", "</DS_PARAM_SET>"}},
        // Count 1, period 2, max duration 0x1234, remaining 0xFFFF.
        ElementCase{
            "cf_parameter_set",
            "0406 01 02 3412 FFFF",
            {"<CF_PARAM_SET>", "<Element_ID>CF Parameter Set element</Element_ID>", "<Length>6</Length>",
             "<CFP_Count>1</CFP_Count>", "<CFP_Period>2</CFP_Period>", "<CFP_MaxDuration>4660</CFP_MaxDuration>",
             "<CFP_DurRemaining>65535</CFP_DurRemaining>", "</CF_PARAM_SET>"}},
        ElementCase{"tim_without_bitmap",
                    "0503 01 03 81",
                    {"<TIM>", "<Element_ID>TIM</Element_ID>", "<Length>3</Length>", "<DIM_Count>1</DIM_Count>",
                     "<DIM_Period>3</DIM_Period>", "<BitmapControl>129</BitmapControl>", "</TIM>"}},
        ElementCase{"tim_with_bitmap",
                    "0506 00 01 00 02 00 FF",
                    {"<TIM>", "<Element_ID>TIM</Element_ID>", "<Length>6</Length>", "<DIM_Count>0</DIM_Count>",
                     "<DIM_Period>1</DIM_Period>", "<BitmapControl>0</BitmapControl>",
                     "<PartialVirtualBitmap>0200FF</PartialVirtualBitmap>", "</TIM>"}},
        ElementCase{"ibss_parameter_set",
                    "0602 0A01",
                    {"<IBSS_PARAM_SET>", "<Element_ID>IBSS Parameter Set</Element_ID>", "<Length>2</Length>",
                     "<ATIM_Window>266</ATIM_Window>", "</IBSS_PARAM_SET>"}},
        // "US " then channels 1 to 11 at 30 dBm.
        ElementCase{"country",
                    "0706 555320 010B1E",
                    {"<Country>", "<Element_ID>Country</Element_ID>", "<Length>6</Length>",
                     "<CountryString>555320010B1E</CountryString>", "</Country>"}},
        ElementCase{
            "hopping_pattern_parameters",
            "0802 05 4F",
            {"<HoppingPatternParamters>", "<Element_ID>HoppingPatternParamters</Element_ID>", "<Length>2</Length>",
             "<PrimeRadix>5</PrimeRadix>", "<NumberOfChannels>79</NumberOfChannels>", "</HoppingPatternParamters>"}},
        ElementCase{"hopping_pattern_table_with_random_table",
                    "0906 01020304 AABB",
                    {"<HoppingPatternTable>", "<Element_ID>HoppingPatternTable</Element_ID>", "<Length>6</Length>",
                     "<Flag>1</Flag>", "<NumberOfSets>2</NumberOfSets>", "<Modulus>3</Modulus>", "<Offset>4</Offset>",
                     "<RandomTable>AABB</RandomTable>", "</HoppingPatternTable>"}},
        ElementCase{"hopping_pattern_table_flag_0_has_no_random_table",
                    "0906 00020304 AABB",
                    {"<HoppingPatternTable>", "<Element_ID>HoppingPatternTable</Element_ID>", "<Length>6</Length>",
                     "<Flag>0</Flag>", "<NumberOfSets>2</NumberOfSets>", "<Modulus>3</Modulus>", "<Offset>4</Offset>",
                     "</HoppingPatternTable>"}},
        ElementCase{"hopping_pattern_table_of_4_bytes_has_an_empty_random_table",
                    "0904 07020304",
                    {"<HoppingPatternTable>", "<Element_ID>HoppingPatternTable</Element_ID>", "<Length>4</Length>",
                     "<Flag>7</Flag>", "<NumberOfSets>2</NumberOfSets>", "<Modulus>3</Modulus>", "<Offset>4</Offset>",
                     "<RandomTable></RandomTable>", "</HoppingPatternTable>"}},
        ElementCase{"request",
                    "0A04 00013230",
                    {"<Request>", "<Element_ID>Request</Element_ID>", "<Length>4</Length>",
                     "<RequestedElementID>00013230</RequestedElementID>", "</Request>"}},
        ElementCase{"erp_information",
                    "2A01 05",
                    {"<ERP_Information>", "<Element_ID>ERP Information</Element_ID>", "<Length>1</Length>",
                     "<NonERPPresent>1</NonERPPresent>", "<UseProtection>0</UseProtection>",
                     "<BarkerPreamble>1</BarkerPreamble>", "<r3>0</r3>", "<r4>0</r4>", "<r5>0</r5>", "<r6>0</r6>",
                     "<r7>0</r7>", "</ERP_Information>"}},
        ElementCase{"erp_information_reserved_bits",
                    "2A01 FA",
                    {"<ERP_Information>", "<Element_ID>ERP Information</Element_ID>", "<Length>1</Length>",
                     "<NonERPPresent>0</NonERPPresent>", "<UseProtection>1</UseProtection>",
                     "<BarkerPreamble>0</BarkerPreamble>", "<r3>1</r3>", "<r4>1</r4>", "<r5>1</r5>", "<r6>1</r6>",
                     "<r7>1</r7>", "</ERP_Information>"}},
        // Elements without a Length test read their fixed fields from what follows.
        ElementCase{"tim_shorter_than_its_fields_reads_on",
                    "0501 02 0301 06",
                    {"<TIM>", "<Element_ID>TIM</Element_ID>", "<Length>1</Length>", "<DIM_Count>2</DIM_Count>",
                     "<DIM_Period>3</DIM_Period>", "<BitmapControl>1</BitmapControl>", "</TIM>", "<DS_PARAM_SET>",
                     "<Element_ID>DS Parameter Set</Element_ID>", "<Length>1</Length>",
                     "<CurrentChannel>6</CurrentChannel>", "</DS_PARAM_SET>"}}),
    [](const ::testing::TestParamInfo<ElementCase>& tp) { return std::string(tp.param.desc); });

// A row for an element whose Length must be refused. The information field holds exactly as many
// bytes as that Length says, so a walk that went on would land on the next element's ID and show
// it.
struct LengthCase {
  const char* desc;
  const char* element;
};

class RejectedLength : public ::testing::TestWithParam<LengthCase> {};

// A fixed-size element of another Length writes nothing and ends the walk:
// the DS Parameter Set (or ERP) behind it is not decoded.
TEST_P(RejectedLength, EndsTheWalk) {
  const LengthCase& c = GetParam();
  // Two valid elements follow the rejected one: DS Parameter Set with channel 6, then ERP. Had the
  // walk resumed, the first would put lines in the text and a 6 in DsChannel.
  const Decoded d = Decode(kRaw, ProbeRequest(std::string(c.element) + " 0301 06 2A01 01"));
  EXPECT_EQ((std::vector<std::string>{"<InformationElements>", "</InformationElements>"}), Elements(d.text));
  // Zero here covers two things: the DS element behind was not reached, and in the ds_2 row the
  // rejected element stored nothing itself. The unary plus makes a temporary copy, because
  // EXPECT_EQ takes references and MessageInfo is packed, so a field may sit at an odd address.
  EXPECT_EQ(0, +d.mi.DsChannel);
  // Matters for cf_5 and cf_7, where a decoder that set the flag before testing the Length would
  // leave a 1.
  EXPECT_EQ(0, +d.mi.CfParameterSetFlag);
}

// Each accepted size is tried one byte short and one byte long: 5 for FH, 1 for DS, 6 for CF, 2
// for IBSS, 2 for the hopping parameters and 1 for ERP.
INSTANTIATE_TEST_SUITE_P(FixedSizes, RejectedLength,
                         ::testing::Values(LengthCase{"fh_4", "0204 00040102"}, LengthCase{"fh_6", "0206 000401020304"},
                                           LengthCase{"ds_0", "0300"}, LengthCase{"ds_2", "0302 0601"},
                                           LengthCase{"cf_5", "0405 0102030405"},
                                           LengthCase{"cf_7", "0407 01020304050607"}, LengthCase{"ibss_1", "0601 0A"},
                                           LengthCase{"ibss_3", "0603 0A0000"},
                                           LengthCase{"hopping_parameters_1", "0801 05"},
                                           LengthCase{"hopping_parameters_3", "0803 054F00"},
                                           LengthCase{"erp_0", "2A00"}, LengthCase{"erp_2", "2A02 0100"}),
                         [](const ::testing::TestParamInfo<LengthCase>& tp) { return std::string(tp.param.desc); });

// Copies exactly n bytes, zeros included, so that comparisons cover a whole field and its padding.
// The caller must pass a pointer with at least n readable bytes.
std::string Bytes(const uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The shown SSID stops at a zero byte and is escaped, while the Ssid fields take the bytes as they
// came. Code that reads these fields must bound itself to 33 bytes, since a long SSID leaves no
// terminator.
TEST(SsidRecords, HoldTheFirst33BytesAsRead) {
  // "ab", a zero byte, "cd": the records keep the bytes behind the zero too.
  Decoded d = Decode(kRaw, ProbeRequest("0005 6162006364"));
  // The count of 5 is given because a string built from the bare literal would end at its zero
  // byte. 5 bytes and 28 zeros make up the 33 of the field.
  EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>("ab\0cd"), 5) + std::string(28, '\0'), Bytes(d.mi.Ssid, 33));
  EXPECT_EQ(Bytes(d.mi.Ssid, 33), Bytes(d.ai.Ssid, 33));

  // The records keep the raw bytes, not the escaped text.
  d = Decode(kRaw, ProbeRequest("0003 3C26E9"));
  EXPECT_EQ("<&\xE9" + std::string(30, '\0'), Bytes(d.mi.Ssid, 33));

  // 40 bytes: the first 33 fill the fields, with no terminating zero.
  d = Decode(kRaw,
             ProbeRequest("0028 30313233343536373839303132333435363738393031323334353637383930313233343536373839"));
  // The expected text is 33 characters, ending in the 2 of the fourth run of digits. The last 7 of
  // the 40 bytes are dropped here, although the text output shows them all.
  EXPECT_EQ("012345678901234567890123456789012", Bytes(d.mi.Ssid, 33));
  EXPECT_EQ(Bytes(d.mi.Ssid, 33), Bytes(d.ai.Ssid, 33));
}

// For an SSID of 32 bytes and for a wildcard, the records receive the replacement text in place of
// the frame's bytes. The zero padding again brings the length to 33: 14 + 19 and 13 + 20.
TEST(SsidRecords, FixedTextsAreWhatTheRecordsReceive) {
  Decoded d = Decode(kRaw, ProbeRequest("0020 6161616161616161616161616161616161616161616161616161616161616161"));
  EXPECT_EQ("Unknowned SSID" + std::string(19, '\0'), Bytes(d.mi.Ssid, 33));
  EXPECT_EQ(Bytes(d.mi.Ssid, 33), Bytes(d.ai.Ssid, 33));
  // The ERP element is there to keep the wildcard from ending the body, as otherwise it would not
  // be decoded.
  d = Decode(kRaw, ProbeRequest("0000 2A0100"));
  EXPECT_EQ("wildcard SSID" + std::string(20, '\0'), Bytes(d.ai.Ssid, 33));
  // A wildcard SSID that ends the body is never decoded: the records stay zero.
  d = Decode(kRaw, ProbeRequest("0000"));
  EXPECT_EQ(std::string(33, '\0'), Bytes(d.mi.Ssid, 33));
}

// Extended rates are appended behind the supported ones, in frame order: 8 + 4 = 12. The list
// holds the half-megabit numbers with the top bit cleared, so 82 becomes 02, but a byte of exactly
// 80 stays 80.
TEST(RateRecords, BothElementsFillOneList) {
  const Decoded d = Decode(kRaw, ProbeRequest("0108 82848B960C121824 3204 30486C80"));
  EXPECT_EQ(12, +d.mi.RateCount);
  EXPECT_EQ(Hex("02040B160C12182430486C80"), std::vector<uint8_t>(d.mi.Rates, d.mi.Rates + 12));
  // The slot behind the last rate is still zero, so nothing was written past the count.
  EXPECT_EQ(0, d.mi.Rates[12]);
}

// The limit applies to the record and not to the text: all 24 rates are shown, while the last two,
// 0x5C and 0x60, are not stored.
TEST(RateRecords, At22RatesTheListIsFull) {
  // 8 + 16 rates, 2 Mbit/s to 48 Mbit/s in steps of 2 Mbit/s.
  const Decoded d = Decode(kRaw, ProbeRequest("0108 0408 0C10 1418 1C20 3210 2428 2C30 3438 3C40 4448 4C50 5458 5C60"));
  // The section spans both elements with their tags. The 8 taken off are the opening tag,
  // Element_ID, Length and closing tag of the two, which leaves the Rate lines.
  EXPECT_EQ(24u, Section(d.text, "<SupportedRates>", "</ExtendedSupportedRates>").size() - 8);
  // The last entry is the closing tag, so the one before it is the final rate: 0x60 is 96 halves,
  // or 48.00.
  EXPECT_EQ("<Rate>48.00 Mb/s</Rate>",
            Section(d.text, "<ExtendedSupportedRates>", "</ExtendedSupportedRates>").end()[-2]);
  EXPECT_EQ(22, +d.mi.RateCount);
  // The stored values run from 4 to 88, so the first 22 rates are kept and later ones do not
  // overwrite them.
  for (int i = 0; i < 22; ++i) EXPECT_EQ(4 * (i + 1), d.mi.Rates[i]) << i;
}

// A channel number as sent in the DS Parameter Set, and the frequency in MHz that the record must
// hold for it.
struct ChannelCase {
  int channel;
  int32_t frequency;
};

class DsChannel : public ::testing::TestWithParam<ChannelCase> {};

// The channel is shown and stored unchanged even when it has no known frequency; just the
// frequency then falls back to 2412.
TEST_P(DsChannel, StoresChannelAndFrequency) {
  const ChannelCase& c = GetParam();
  const std::vector<uint8_t> frame = Hex(ProbeRequest("0301 00"));
  std::vector<uint8_t> with_channel = frame;
  // Overwrites the 00 given as the channel. This relies on ProbeRequest ending with the element's
  // bytes: anything appended behind them would be changed instead.
  with_channel.back() = static_cast<uint8_t>(c.channel);
  const Decoded d = Decode(kRaw, with_channel);
  EXPECT_EQ(std::to_string(c.channel), Field(d.text, "CurrentChannel"));
  EXPECT_EQ(c.channel, +d.mi.DsChannel);
  EXPECT_EQ(c.frequency, +d.mi.DsChannelFrequency);
}

// Builds a row for each value the channel byte can take, 0 to 255, so gaps between the known
// channels are tested as well as the channels themselves.
std::vector<ChannelCase> AllChannels() {
  std::vector<ChannelCase> cases;
  const int k5Ghz[] = {34,  36,  38,  40,  42,  44,  46,  48,  52,  56,  60,  64,  100, 104,
                       108, 112, 116, 120, 124, 128, 132, 136, 140, 149, 153, 157, 161, 165};
  // The counter is an int because a uint8_t would wrap to 0 after 255 and the loop would not end.
  for (int channel = 0; channel <= 255; ++channel) {
    // Channel 1 also has 2412, so the frequency by itself does not tell a known channel from an
    // unknown one.
    int32_t frequency = 2412;  // every channel the table does not know
    // Steps of 5 MHz: channel 1 gives 2412 and channel 13 gives 2472. Channel 14 is off this grid,
    // where the formula would give 2477, and is set apart below.
    if (channel >= 1 && channel <= 13) frequency = 2407 + 5 * channel;
    if (channel == 14) frequency = 2484;
    // Membership in the list decides, not the range: 36 gives 5180, but 37 and 144 are absent and
    // keep 2412.
    for (int c : k5Ghz)
      if (channel == c) frequency = 5000 + 5 * channel;
    cases.push_back({channel, frequency});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Channels, DsChannel, ::testing::ValuesIn(AllChannels()),
                         [](const ::testing::TestParamInfo<ChannelCase>& tp) {
                           return "channel_" + std::to_string(tp.param.channel);
                         });

// Frequencies written out as literals, so that a slip in the formulas of AllChannels cannot hide
// the same slip in the decoder. 0x24 is channel 36 and 0xA5 is 165; 0x0F and 0x90, channels 15 and
// 144, take the fallback.
TEST(DsChannelSpotChecks, KnownFrequencies) {
  const struct {
    const char* hex;
    int32_t frequency;
  } cases[] = {{"01", 2412}, {"06", 2437}, {"0E", 2484}, {"0F", 2412}, {"24", 5180}, {"A5", 5825}, {"90", 2412}};
  for (const auto& c : cases) {
    // Adds the channel byte to a failure message, since the rows of this loop share one test name.
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(c.frequency, +Decode(kRaw, ProbeRequest(std::string("0301 ") + c.hex)).mi.DsChannelFrequency);
  }
}

// The information bytes are all zero in both frames, so the flag has to come from accepting the
// element and not from a value inside it. With 5 bytes in place of 6 the element is refused and
// the flag stays 0.
TEST(CfRecords, FlagSetByAnAcceptedElementOnly) {
  EXPECT_EQ(1, +Decode(kRaw, ProbeRequest("0406 000000000000")).mi.CfParameterSetFlag);
  EXPECT_EQ(0, +Decode(kRaw, ProbeRequest("0405 0000000000")).mi.CfParameterSetFlag);
}

}  // namespace
}  // namespace wlandec::test
