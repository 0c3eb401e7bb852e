// Number texts as the C formats give them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "number_format.h"

namespace wlandec {
namespace {

// Compares the characters from out up to the returned end with literal texts, extremes included;
// half units print as half the value with two decimals, so 11 gives 5.50 and 65535 gives 32767.50.
TEST(NumberFormat, MatchesTheCFormats) {
  char out[32];
  EXPECT_EQ("-2147483648", std::string(out, FormatI32(out, INT32_MIN)));
  EXPECT_EQ("0", std::string(out, FormatI32(out, 0)));
  EXPECT_EQ("18446744073709551615", std::string(out, FormatU64(out, UINT64_MAX)));
  EXPECT_EQ("54.00", std::string(out, FormatHalfUnits(out, 108)));
  EXPECT_EQ("5.50", std::string(out, FormatHalfUnits(out, 11)));
  EXPECT_EQ("0.00", std::string(out, FormatHalfUnits(out, 0)));
  EXPECT_EQ("32767.50", std::string(out, FormatHalfUnits(out, 65535)));
}

}  // namespace
}  // namespace wlandec
