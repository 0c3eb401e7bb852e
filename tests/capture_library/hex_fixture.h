// Hex fixtures of the capture library's tests and the tool's.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace wlandec::capture::fixture {

// Bytes of a hex fixture; spaces and other separators between the digits
// are skipped.
inline std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (const char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace wlandec::capture::fixture
