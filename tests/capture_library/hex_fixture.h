// Hex fixtures of every test: the decoder's, the capture library's and the
// tool's.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace wlandec::capture::fixture {

// Bytes of a hex fixture; spaces and other separators between the digits
// are skipped. An odd digit count is a fault of the fixture.
inline std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (const char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  EXPECT_EQ(digits.size() % 2, 0u) << "odd number of hex digits in fixture";
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace wlandec::capture::fixture
