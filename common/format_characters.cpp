/*
 * Tells whether a code point, or the UTF-8 sequence at the start of a buffer, is a format
 * character. The byte form decodes the sequence and passes the code point to the other, which
 * searches a constant table of ranges. That search needs the table's order, so it is checked at
 * compile time.
 */
#include "format_characters.h"

#include <algorithm>
#include <iterator>

namespace wlandec::capture {
namespace {

struct Range {
  uint32_t first;
  uint32_t last;
};

// General category Cf of the Unicode Character Database 15.1
// (DerivedGeneralCategory.txt), in code point order.
constexpr Range kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

static_assert(
    [] {
      for (std::size_t i = 0; i < std::size(kFormatCharacters); ++i) {
        if (kFormatCharacters[i].first > kFormatCharacters[i].last) return false;
        // Touching ranges fail too: 0x0600-0x0605 followed by 0x0606 must be written as one.
        if (i > 0 && kFormatCharacters[i - 1].last + 1 >= kFormatCharacters[i].first) return false;
      }
      return true;
    }(),
    "format character ranges in order, apart and not empty");

}  // namespace

bool IsFormatCharacter(uint32_t code_point) {
  const Range* r = std::upper_bound(std::begin(kFormatCharacters), std::end(kFormatCharacters), code_point,
                                    [](uint32_t cp, const Range& range) { return cp < range.first; });
  // Only the range before r can hold the code point; below 0x00AD there is none, and r - 1 must
  // not be formed.
  return r != std::begin(kFormatCharacters) && code_point <= (r - 1)->last;
}

std::size_t FormatCharacterLength(const uint8_t* p, std::size_t n) {
  if (n == 0) return 0;
  const std::size_t len = detail::Utf8Sequence(p, n);
  if (len < 2) return 0;
  static constexpr uint8_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  uint32_t cp = p[0] & kLeadBits[len];
  // E2 80 AE gives 0x2, then 0x80, then 0x202E.
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
  return IsFormatCharacter(cp) ? len : 0;
}

}  // namespace wlandec::capture
