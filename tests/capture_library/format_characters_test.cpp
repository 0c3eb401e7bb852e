// Format characters (Unicode category Cf) in the texts meant for people:
// the table of them against the Unicode Character Database's ranges, and
// the escapes around other characters.
#include "format_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_fixture.h"

namespace wlandec::capture {
namespace {

using fixture::Hex;

struct CodePointCase {
  uint32_t code_point;
  bool format;
};

// The ends of every Cf range of DerivedGeneralCategory.txt (Unicode 15.1)
// and the code points just outside them.
const CodePointCase kCodePoints[] = {
    {0x00AC, false},  {0x00AD, true},   {0x00AE, false},  {0x05FF, false},   {0x0600, true},    {0x0605, true},
    {0x0606, false},  {0x061B, false},  {0x061C, true},   {0x061D, false},   {0x06DC, false},   {0x06DD, true},
    {0x06DE, false},  {0x070E, false},  {0x070F, true},   {0x0710, false},   {0x088F, false},   {0x0890, true},
    {0x0891, true},   {0x0892, false},  {0x08E1, false},  {0x08E2, true},    {0x08E3, false},   {0x180D, false},
    {0x180E, true},   {0x180F, false},  {0x200A, false},  {0x200B, true},    {0x200F, true},    {0x2010, false},
    {0x2029, false},  {0x202A, true},   {0x202E, true},   {0x202F, false},   {0x205F, false},   {0x2060, true},
    {0x2064, true},   {0x2065, false},  {0x2066, true},   {0x206F, true},    {0x2070, false},   {0xFEFE, false},
    {0xFEFF, true},   {0xFF00, false},  {0xFFF8, false},  {0xFFF9, true},    {0xFFFB, true},    {0xFFFC, false},
    {0x110BC, false}, {0x110BD, true},  {0x110BE, false}, {0x110CC, false},  {0x110CD, true},   {0x110CE, false},
    {0x1342F, false}, {0x13430, true},  {0x1343F, true},  {0x13440, false},  {0x1BC9F, false},  {0x1BCA0, true},
    {0x1BCA3, true},  {0x1BCA4, false}, {0x1D172, false}, {0x1D173, true},   {0x1D17A, true},   {0x1D17B, false},
    {0xE0000, false}, {0xE0001, true},  {0xE0002, false}, {0xE001F, false},  {0xE0020, true},   {0xE007F, true},
    {0xE0080, false}, {0x0000, false},  {0x0041, false},  {0x10FFFF, false}, {0x110000, false}, {0xFFFFFFFF, false},
};

TEST(FormatCharacters, AreTheUnicodeCfRanges) {
  for (const CodePointCase& c : kCodePoints)
    EXPECT_EQ(IsFormatCharacter(c.code_point), c.format) << std::hex << c.code_point;
}

struct TextCase {
  const char* desc;
  const char* hex;
  const char* shown;
};

const TextCase kTexts[] = {
    // "rlo" U+202E "lmth.exe.pcap"
    {"right_to_left_override", "726C6F E280AE 6C6D74682E6578652E70636170", "rlo\\xE2\\x80\\xAElmth.exe.pcap"},
    // "a" U+200B "b" U+FEFF
    {"zero_width_and_bom", "61 E2808B 62 EFBBBF", "a\\xE2\\x80\\x8Bb\\xEF\\xBB\\xBF"},
    // soft hyphen U+00AD, Arabic number sign U+0600
    {"two_byte_forms", "C2AD D880", "\\xC2\\xAD\\xD8\\x80"},
    // tag letter A U+E0041, then "x"
    {"tag_character", "F3A08181 78", "\\xF3\\xA0\\x81\\x81x"},
    // hyphen U+2010, narrow no-break space U+202F, e-acute U+00E9: not Cf
    {"neighbours_stay", "E28090 E280AF C3A9", "\xE2\x80\x90\xE2\x80\xAF\xC3\xA9"},
    // U+202E cut after two bytes: bytes that are no character
    {"cut_sequence", "61 E280", "a\\xE2\\x80"},
    // a stray lead byte before U+202E: the stray byte alone
    {"stray_lead_byte", "E2 E280AE", "\\xE2\\xE2\\x80\\xAE"},
    // overlong four-byte form of U+200B: not a character
    {"overlong", "F082808B", "\\xF0\\x82\\x80\\x8B"},
    // control bytes keep their escapes
    {"controls", "01 E280AE 7F", "\\x01\\xE2\\x80\\xAE\\x7F"},
    {"empty", "", ""},
};

class VisibleText : public ::testing::TestWithParam<TextCase> {};

TEST_P(VisibleText, ShowsFormatCharactersAsTheirBytes) {
  const std::vector<uint8_t> bytes = Hex(GetParam().hex);
  std::string out;
  AppendVisibleText(&out, bytes.data(), bytes.size());
  EXPECT_EQ(out, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, VisibleText, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& p) { return std::string(p.param.desc); });

}  // namespace
}  // namespace wlandec::capture
