// Message names by frame type and subtype: the labels hosts count frames by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wlandec {

// No subtype name is longer (checked beside the tables).
inline constexpr std::size_t kMaxSubtypeNameSize = 48;

// Name of a subtype of frame type 0, 1 or 2; "Reserved_Messages" outside 0..15.
std::string_view ManagementSubtypeName(int32_t subtype);
std::string_view ControlSubtypeName(int32_t subtype);
std::string_view DataSubtypeName(int32_t subtype);

// By a type/subtype code: type in bits 8..11, subtype in bits 0..7.
std::string_view SubtypeNameOfCode(int32_t code);

}  // namespace wlandec
