// Status and reason code texts: their reserved ranges, the shared texts and
// the error texts of an unreadable field.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "frames.h"
#include "status_reason.h"

namespace wlandec::test {
namespace {

// Collects each code from 0 to 65535 whose text, compared by content, is not "Reserved". The
// bounds matter: the lookups answer -1 and 65536 with an error text, which would be counted here
// as a listed code. The 32-bit counter lets the loop include 65535 and still end.
std::set<int32_t> CodesWithText(std::string_view (*lookup)(int32_t)) {
  std::set<int32_t> codes;
  for (int32_t code = 0; code <= 65535; ++code)
    if (lookup(code) != "Reserved") codes.insert(code);
  return codes;
}

// Both ends are included, and the result is joined with more. That set is taken by value, so the
// caller's copy stays as it was and calls can be chained. With first above last, more comes back
// unchanged.
std::set<int32_t> Range(int32_t first, int32_t last, std::set<int32_t> more = {}) {
  for (int32_t c = first; c <= last; ++c) more.insert(c);
  return more;
}

// Comparing whole sets catches a listed code without a text as well as a text in a gap. The
// expected set has 2 + 17 + 4 + 15 = 38 codes, so 2 to 9, 27 to 31, 36 and everything from 52 up
// must be "Reserved".
TEST(StatusCodeText, ExactlyTheListedCodesHaveTexts) {
  // 0, 1, 10 to 26, 32 to 35, 37 to 51.
  std::set<int32_t> expected = Range(10, 26, {0, 1});
  // The set built so far goes in as the seed; leaving it out would drop the earlier ranges.
  expected = Range(32, 35, expected);
  expected = Range(37, 51, expected);
  EXPECT_EQ(expected, CodesWithText(&StatusCodeText));
}

// Code 45 stands alone and is seeded through the third argument. The total is 11 + 1 + 12 + 8 = 32
// codes, which leaves 0, 12, 25 to 31, 40 to 44 and everything from 46 up reserved.
TEST(ReasonCodeText, ExactlyTheListedCodesHaveTexts) {
  // 1 to 11, 13 to 24, 32 to 39, 45.
  std::set<int32_t> expected = Range(1, 11, {45});
  expected = Range(13, 24, expected);
  expected = Range(32, 39, expected);
  EXPECT_EQ(expected, CodesWithText(&ReasonCodeText));
}

// A failed insert means that an earlier code of the same table already has this text, and the
// message prints the later code. "Reserved" would repeat, but CodesWithText has left it out. The
// set stores views, so the looked-up texts must outlive the calls.
TEST(StatusCodeText, TextsAreDistinct) {
  std::set<std::string_view> texts;
  for (int32_t code : CodesWithText(&StatusCodeText)) EXPECT_TRUE(texts.insert(StatusCodeText(code)).second) << code;
  // The two tables do share texts, for example status 40 and reason 13, so the set has to be
  // emptied before the reason codes go in.
  texts.clear();
  for (int32_t code : CodesWithText(&ReasonCodeText)) EXPECT_TRUE(texts.insert(ReasonCodeText(code)).second) << code;
}

// The shared texts sit at different numbers: reason 13 pairs with status 40, and reasons 18 to 22
// pair with statuses 41 to 45 (i = 4 compares 22 with 45).
TEST(StatusCodeText, SharedWithReasonCodes) {
  EXPECT_EQ(ReasonCodeText(13), StatusCodeText(40));
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ReasonCodeText(18 + i), StatusCodeText(41 + i)) << i;
  // Status 46 and reason 24 differ by one word.
  EXPECT_EQ("Cipher suite rejected because of security policy", StatusCodeText(46));
  EXPECT_EQ("Cipher suite rejected because of the security policy", ReasonCodeText(24));
}

// One row of the table below. Holding the lookup as a function pointer lets one test body serve
// both code tables.
struct CodeCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores.
  const char* desc;
  std::string_view (*lookup)(int32_t);
  // Wider than the 16-bit field, so that rows can also pass -1, 65536 and INT32_MIN.
  int32_t code;
  const char* text;
};

// Needs no state of its own. The instantiated tests run under Codes/CodeText, apart from the plain
// CodeText test at the end.
class CodeText : public ::testing::TestWithParam<CodeCase> {};

// The lookup returns a string_view, so this compares characters and not pointers.
TEST_P(CodeText, Text) { EXPECT_EQ(GetParam().text, GetParam().lookup(GetParam().code)); }

// Many rows sit on either side of a range's edge, such as status 26 and 27 or 51 and 52. The last
// code of the field, 65535, is still "Reserved", while values that 16 bits cannot hold get the
// error text naming that lookup's own field.
INSTANTIATE_TEST_SUITE_P(
    Codes, CodeText,
    ::testing::Values(
        CodeCase{"status_0", &StatusCodeText, 0, "Successful"},
        CodeCase{"status_1", &StatusCodeText, 1, "Unspecified failure"},
        CodeCase{"status_9_reserved", &StatusCodeText, 9, "Reserved"},
        CodeCase{"status_10", &StatusCodeText, 10,
                 "Cannot support all requested capabilities in the Capability Information field"},
        CodeCase{"status_14", &StatusCodeText, 14,
                 "Received an Authentication frame with authentication transaction sequence number out of expected "
                 "sequence"},
        CodeCase{"status_18_keeps_its_typo", &StatusCodeText, 18,
                 "Association denied due to requesting station not supporting all of the data rates int the "
                 "BSSBasicRateSet parameter"},
        CodeCase{"status_26", &StatusCodeText, 26,
                 "Association denied due to requesting STA not supporting the DSSS-OFDM option"},
        CodeCase{"status_27_reserved", &StatusCodeText, 27, "Reserved"},
        CodeCase{"status_32", &StatusCodeText, 32, "Unspecified, QoS-related failure"},
        CodeCase{"status_36_reserved", &StatusCodeText, 36, "Reserved"},
        CodeCase{"status_39", &StatusCodeText, 39,
                 "The TS has not been created because the request cannot be honored; however, a suggested TSPEC is "
                 "provided so that the initiating STA may attempt to set another TS with the suggested changes to "
                 "the TSPEC"},
        CodeCase{"status_40", &StatusCodeText, 40,
                 "Invalid information element, i.e., an information element defined in this standard for which "
                 "the content does not meet the specifications in Clause 7"},
        CodeCase{"status_47", &StatusCodeText, 47,
                 "The TS has not been created; however, the HC may be capable of creating a TS, in response to a "
                 "request, after the time indicated in the TS Delay element"},
        CodeCase{"status_51", &StatusCodeText, 51, "Association denied because the ListenInterval is too large"},
        CodeCase{"status_52_reserved", &StatusCodeText, 52, "Reserved"},
        CodeCase{"status_65535_reserved", &StatusCodeText, 65535, "Reserved"},
        CodeCase{"status_minus_1_unreadable", &StatusCodeText, -1, "the error StatusCode"},
        CodeCase{"status_65536_out_of_range", &StatusCodeText, 65536, "the error StatusCode"},
        CodeCase{"reason_0_reserved", &ReasonCodeText, 0, "Reserved"},
        CodeCase{"reason_1", &ReasonCodeText, 1, "Unspecified reason"},
        CodeCase{"reason_3", &ReasonCodeText, 3,
                 "Deauthenticated because sending station is leaving(or has left)IBSS or ESS"},
        CodeCase{"reason_9", &ReasonCodeText, 9,
                 "Station request(re)association is not authenticated with responding station"},
        CodeCase{"reason_12_reserved", &ReasonCodeText, 12, "Reserved"},
        CodeCase{"reason_17", &ReasonCodeText, 17,
                 "Information element in 4-Way Handshake different from (Re)Association Request/Probe "
                 "Response/Beacon frame"},
        CodeCase{"reason_25_reserved", &ReasonCodeText, 25, "Reserved"},
        CodeCase{"reason_34", &ReasonCodeText, 34,
                 "Disassociated because excessive number of frames need to be acknowledged, but are not "
                 "acknowledged due to AP transmissions and/or poor channel conditions"},
        CodeCase{"reason_39", &ReasonCodeText, 39, "Requested from peer STA due to timeout"},
        CodeCase{"reason_40_reserved", &ReasonCodeText, 40, "Reserved"},
        CodeCase{"reason_45", &ReasonCodeText, 45, "Peer STA does not support the requested cipher suite"},
        CodeCase{"reason_46_reserved", &ReasonCodeText, 46, "Reserved"},
        CodeCase{"reason_65535_reserved", &ReasonCodeText, 65535, "Reserved"},
        CodeCase{"reason_minus_1_unreadable", &ReasonCodeText, -1, "the error ReasonCode"},
        CodeCase{"reason_int_min", &ReasonCodeText, INT32_MIN, "the error ReasonCode"}),
    [](const ::testing::TestParamInfo<CodeCase>& tp) { return std::string(tp.param.desc); });

// Checks the lookups through the decoder. In the authentication body the status follows two 2-byte
// fields, so FFFF is read after 0000 and 0200, and the largest code must not be taken for an
// unreadable field.
TEST(CodeText, FramesShowTheTextOfTheirCode) {
  // Authentication, status 0xFFFF; deauthentication, reason 45.
  EXPECT_EQ("Reserved", Field(Decode(kRaw, ManagementHeader(11) + "0000 0200 FFFF").text, "StatusCode"));
  // The reason is the first field of the body and is little-endian: 2D 00 is 0x002D, or 45.
  EXPECT_EQ("Peer STA does not support the requested cipher suite",
            Field(Decode(kRaw, ManagementHeader(12) + "2D00").text, "ReasonCode"));
}

}  // namespace
}  // namespace wlandec::test
