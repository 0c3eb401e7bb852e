// Texts of the suite type bytes carried by the RSN and WAPI elements.
#pragma once

#include <cstdint>
#include <string_view>

namespace wlandec {

// Which list a suite comes from: the two lists name the same type byte differently.
inline constexpr int32_t kCipherSuiteTable = 1;
inline constexpr int32_t kAkmSuiteTable = 2;

// The text of suite type `type` (0..255) in `table`. Only the type byte
// counts: a vendor OUI in front of it does not change the name.
std::string_view CipherSuiteName(int32_t table, int32_t type);

}  // namespace wlandec
