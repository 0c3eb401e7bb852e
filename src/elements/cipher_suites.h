// Texts of the suite type bytes carried by the RSN and WAPI elements.
#pragma once

#include <cstdint>
#include <string_view>

namespace wlandec {

// The text of a cipher suite type and of an AKM suite type (0..255). Only the
// type byte counts: a vendor OUI in front of it does not change the name, and
// the two lists name the same type byte differently.
std::string_view CipherSuiteName(int32_t type);
std::string_view AkmSuiteName(int32_t type);

}  // namespace wlandec
