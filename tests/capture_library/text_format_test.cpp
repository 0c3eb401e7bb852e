// The text pieces the decoder and the capture library share, and the UTC
// text of the statistics and the report, against values written out by hand
// (calendar texts from `date -u -d @SECONDS`).
#include "text_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text_pieces.h"

namespace wlandec::capture {
namespace {

struct UtcCase {
  const char* desc;
  uint64_t seconds;
  uint32_t nanoseconds;
  BeyondCalendar beyond;
  const char* expected;
};

const UtcCase kUtcCases[] = {
    {"epoch", 0, 0, {true, {}}, "1970-01-01 00:00:00.000"},
    {"leap_day", 951782400, 999999999, {true, {}}, "2000-02-29 00:00:00.999"},
    {"last_four_digit_second", 253402300799u, 1000000, {false, " s"}, "9999-12-31 23:59:59.001"},
    {"first_second_past_9999", 253402300800u, 250000000, {true, {}}, "253402300800.250"},
    {"past_9999_with_unit", 253402300800u, 250000000, {false, " s after 1970"}, "253402300800.250 s after 1970"},
    // -3600 s and 0.25 s: 3599.75 s before the epoch.
    {"signed_before_1970", static_cast<uint64_t>(-3600), 250000000, {true, {}}, "-3599.750"},
    {"unsigned_top", UINT64_MAX, 999999999, {false, {}}, "18446744073709551615.999"},
    {"signed_top", UINT64_MAX, 0, {true, {}}, "-1.000"},
};

class Utc : public ::testing::TestWithParam<UtcCase> {};

TEST_P(Utc, ShowsTheCalendarOrTheSeconds) {
  const UtcCase& c = GetParam();
  EXPECT_EQ(UtcText(c.seconds, c.nanoseconds, c.beyond), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Times, Utc, ::testing::ValuesIn(kUtcCases),
                         [](const ::testing::TestParamInfo<UtcCase>& row) { return std::string(row.param.desc); });

TEST(TextPieces, PairTablesAreTheDigitsOfEveryValue) {
  for (unsigned b = 0; b < 256; ++b) {
    char upper[3];
    char lower[3];
    std::snprintf(upper, sizeof upper, "%02X", b);
    std::snprintf(lower, sizeof lower, "%02x", b);
    EXPECT_EQ(std::string(&text::kHexPairs[2 * b], 2), upper) << b;
    EXPECT_EQ(std::string(&text::kLowerHexPairs[2 * b], 2), lower) << b;
  }
  for (unsigned n = 0; n < 100; ++n) {
    char decimal[3];
    std::snprintf(decimal, sizeof decimal, "%02u", n);
    EXPECT_EQ(std::string(&text::kDecimalPairs[2 * n], 2), decimal) << n;
  }
}

// Every length across each copy's bounds, between guard bytes that must stay.
TEST(TextPieces, ShortCopyWritesExactlyItsBytes) {
  std::string source(80, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 26);
  for (std::size_t n = 0; n <= 70; ++n) {
    std::string out(n + 16, '#');
    char* end = text::CopyShort(&out[8], source.data(), n);
    EXPECT_EQ(end, &out[8] + n);
    EXPECT_EQ(out, std::string(8, '#') + source.substr(0, n) + std::string(8, '#')) << n;
  }
}

}  // namespace
}  // namespace wlandec::capture
