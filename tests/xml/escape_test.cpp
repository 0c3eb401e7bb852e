// Escaping of frame bytes shown as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "escape.h"

namespace wlandec {
namespace {

TEST(EscapeText, KeepsXmlCharactersAndEscapesTheRest) {
  struct Case {
    std::vector<uint8_t> in;
    std::string out;
  } cases[] = {
      {{'a', '&', '<', '>', ' ', '~'}, "a&amp;&lt;&gt; ~"},
      {{0x09, 0x0A, 0x0D, 0x01, 0x7F}, "\\x09\\x0A\\x0D\\x01\\x7F"},
      {{0xC3, 0xA9}, "\xC3\xA9"},                          // U+00E9
      {{0xE2, 0x82, 0xAC}, "\xE2\x82\xAC"},                // U+20AC
      {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},      // U+1F600
      {{0xE2, 0x82, 0x41}, "\\xE2\\x82A"},                 // cut sequence
      {{0xC0, 0xAF}, "\\xC0\\xAF"},                        // overlong
      {{0xED, 0xA0, 0x80}, "\\xED\\xA0\\x80"},             // surrogate
      {{0xEF, 0xBF, 0xBE}, "\\xEF\\xBF\\xBE"},             // U+FFFE
      {{0xF4, 0x90, 0x80, 0x80}, "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {{0xC3}, "\\xC3"},                                   // sequence past the end
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(c.out, std::string(out, EscapeText(c.in.data(), c.in.size(), out)));
  }
}

}  // namespace
}  // namespace wlandec
