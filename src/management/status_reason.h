// Texts of the status codes (IEEE 802.11-2020, 9.4.1.9) and reason codes
// (9.4.1.7) that management frame bodies carry.
#pragma once

#include <cstdint>
#include <string_view>

namespace wlandec {

// The text of a 16-bit status code; "the error StatusCode" outside 0..65535,
// "Reserved" for codes without a text.
std::string_view StatusCodeText(int32_t code);

// The text of a 16-bit reason code; "the error ReasonCode" outside 0..65535,
// "Reserved" for codes without a text.
std::string_view ReasonCodeText(int32_t code);

}  // namespace wlandec
