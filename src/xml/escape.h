// Escaping of raw frame bytes shown as text (the SSID): the result is always
// a valid XML 1.0 character sequence.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wlandec {

// Most characters one input byte can become ("\xHH" or "&amp;").
inline constexpr std::size_t kMaxEscapedPerByte = 5;

// "&", "<", ">" become entities; printable ASCII and well-formed UTF-8 of XML
// characters pass; every other byte becomes "\xHH" (upper-case hex), and the
// scan resumes at the byte after it. out holds kMaxEscapedPerByte * n chars.
std::size_t EscapeText(const uint8_t* in, std::size_t n, char* out);

}  // namespace wlandec
