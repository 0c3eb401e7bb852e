// Golden frames: tests/SUITE/golden/NAME.hex, a frame and its DecodeFlags,
// beside NAME.xml, the whole text WLAN_Decode writes for it (the format is
// described in scripts/goldens.py). A suite instantiates GoldenFrame over
// GoldenNames(SUITE); scripts/regen-goldens rewrites the texts and prints
// how they changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wlandec::test {

struct Golden {
  int32_t flags = 0;
  std::vector<uint8_t> bytes;
  std::string xml;
};

// The golden NAME of SUITE ("management", "beacon").
Golden LoadGolden(const std::string& suite, const std::string& name);

// "SUITE/NAME" for every golden of SUITE, in name order.
std::vector<std::string> GoldenNames(const std::string& suite);

// Test names from "SUITE/NAME".
std::string GoldenTestName(const ::testing::TestParamInfo<std::string>& p);

// Each frame decodes to its golden text, through every export alike.
class GoldenFrame : public ::testing::TestWithParam<std::string> {};

}  // namespace wlandec::test
