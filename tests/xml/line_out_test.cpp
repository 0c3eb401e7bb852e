// Fixed layouts written as one block: the same text as line by line at every
// capacity, and never more than the layout's compile-time bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bit_fields.h"
#include "line_out.h"
#include "xml_text.h"

namespace wlandec {
namespace {

// Checks that a layout written as one block gives the same text as its lines written one at a
// time, and that the space computed for it at compile time is enough. Write sends TestLayout
// through an XmlText by either route, and the tests compare the two strings over capacities and
// nesting depths. Other tests write straight into a LineOut, which is given no capacity, so their
// buffers are sized from the bound and filled with '#' to reveal a write too far. The last test
// compares hex lines with digits built one byte at a time.
constexpr BitField kRows[] = {{"One", 0, 1}, {"Two_Bits", 1, 2}, {"A_Rather_Long_Bit_Field_Name", 3, 16}};

struct Values {
  int32_t number = 0;
  uint64_t wide = 0;
  bool flag = false;
  int32_t bits = 0;
  std::string_view from_table;
};
// The second text has exactly 24 characters, the limit TestLayout gives to Bounded, so it fits
// without being cut.
constexpr std::string_view kTable[] = {"short", "a much longer table text"};

// Every kind of line a layout may hold, nested two deep.
struct TestLayout {
  template <class Out>
  static constexpr void Lines(Out& out, const Values& v) {
    out.Open("Outer");
    out.Number("Number", v.number);
    // The cast turns a negative number into a large unsigned one: INT32_MIN becomes 2147483648
    // half units.
    out.Compose("Wide", v.wide, " units, then ", v.number, " and ", HalfUnits{static_cast<uint32_t>(v.number)});
    out.Open("Inner");
    out.Choice("Flag", v.flag, "set, the longer text", "clear");
    out.Bounded("FromTable", v.from_table, 24);
    out.Bits(v.bits, kRows);
    out.Close("Inner");
    out.Close("Outer");
  }
};

constexpr LayoutBound kBound = BoundOf<TestLayout, Values>();
static_assert(kBound.depth == 2, "the layout nests two deep");

// Writes the layout inside a Message group, through Block or line by line.
std::string Write(std::size_t capacity, const Values& v, bool block, int depth_before = 1) {
  // The 16 extra bytes lie past the capacity the sink is told; the first of them is checked after
  // Finish. The capacity must be at least 1 for the terminator set below.
  std::vector<char> bytes(capacity + 16, '#');
  bytes[0] = '\0';
  XmlText xml(bytes.data(), capacity);
  for (int i = 0; i < depth_before; ++i) xml.Open("Message");
  xml.Number("Before", 12345);
  if (block) {
    xml.Block<TestLayout>(v);
  } else {
    TestLayout::Lines(xml, v);
  }
  // A line after the layout shows whether the sink carries on from the same state by both routes.
  xml.Number("After", -1);
  for (int i = 0; i < depth_before; ++i) xml.Close("Message");
  xml.Finish();
  EXPECT_EQ('#', bytes[capacity]) << "wrote past capacity " << capacity;
  return std::string(bytes.data());
}

// Includes the longest texts of the numeric fields: INT32_MIN has 11 characters and the largest
// uint64_t has 20.
const Values kExtremes[] = {
    {0, 0, false, 0, kTable[0]},
    {std::numeric_limits<int32_t>::min(), std::numeric_limits<uint64_t>::max(), true, -1, kTable[1]},
    {std::numeric_limits<int32_t>::max(), 1234567890123ULL, false, 0x5A5A5A5A, kTable[1]},
    {7, 9, true, 0x7FFF, kTable[0]},
};

TEST(LineOut, BlockWritesWhatLineByLineWritesAtEveryCapacity) {
  for (const Values& v : kExtremes) {
    const std::string full = Write(1 << 16, v, false);
    // Starts at room for the terminator alone and goes on past the full text, so the cut falls at
    // every position, inside the block and around it.
    for (std::size_t cap = 1; cap <= full.size() + 64; ++cap) {
      ASSERT_EQ(Write(cap, v, false), Write(cap, v, true)) << "capacity " << cap;
    }
  }
}

TEST(LineOut, DeepNestingFallsBackToTheSinksStack) {
  // Past the sink's depth limit the fallback writes the closers the stack
  // holds; the block must not write different ones.
  for (int depth = XmlText::kMaxDepth - 3; depth <= XmlText::kMaxDepth + 1; ++depth) {
    EXPECT_EQ(Write(1 << 16, kExtremes[1], false, depth), Write(1 << 16, kExtremes[1], true, depth)) << depth;
  }
}

TEST(LineOut, NeverWritesMoreThanTheBound) {
  for (const Values& v : kExtremes) {
    std::vector<char> bytes(kBound.bytes + 64, '#');
    LineOut out(bytes.data());
    TestLayout::Lines(out, v);
    const auto written = static_cast<std::size_t>(out.end() - bytes.data());
    EXPECT_LE(written, kBound.bytes);
    // The byte at the reported end must be untouched, so nothing was written beyond what end()
    // admits.
    EXPECT_EQ('#', bytes[written]);
  }
}

TEST(LineOut, BitRowsStayWithinTheirBound) {
  std::vector<char> bytes(BitRowsBound<3>().bytes + 64, '#');
  LineOut out(bytes.data());
  // With all bits set, each row shows its largest value: 1 for one bit, 3 for two and 65535 for
  // sixteen.
  out.Bits(-1, kRows);
  EXPECT_LE(static_cast<std::size_t>(out.end() - bytes.data()), BitRowsBound<3>().bytes);
  EXPECT_EQ(
      "<One>1</One>\n<Two_Bits>3</Two_Bits>\n<A_Rather_Long_Bit_Field_Name>65535</A_Rather_Long_Bit_Field_Name>\n",
      std::string(bytes.data(), out.end()));
}

TEST(LineOut, BoundedCutsATextLongerThanItsBound) {
  char bytes[64] = {};
  LineOut out(bytes);
  out.Bounded("T", "abcdef", 3);
  EXPECT_EQ("<T>abc</T>\n", std::string(bytes, out.end()));
}

TEST(XmlText, HexLinesOfEveryByteValueAndLength) {
  std::vector<uint8_t> all(256 + 40);
  // 7 is odd, so the first 256 steps give every byte value once, in mixed order.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7 + 3);
  const ByteView view{all.data(), static_cast<int32_t>(all.size())};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int32_t count : {0, 1, 6, 8, 9, 15, 16, 17, 31, 32, 33, 256}) {
    // Position -3 starts before the view, and 290 runs past its 296 bytes once count exceeds 6;
    // the bytes outside count as zero.
    for (int64_t pos : {int64_t{-3}, int64_t{0}, int64_t{1}, int64_t{5}, int64_t{260}, int64_t{290}}) {
      std::string expected = "<H>";
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t b = view.u8(pos + i);
        expected += kDigits[b >> 4];
        expected += kDigits[b & 0x0F];
      }
      expected += "</H>\n";
      std::vector<char> bytes(8192, '#');
      bytes[0] = '\0';
      XmlText xml(bytes.data(), bytes.size());
      xml.Hex("H", view, pos, count);
      xml.Finish();
      EXPECT_EQ(expected, std::string(bytes.data())) << count << " at " << pos;
    }
  }
}

}  // namespace
}  // namespace wlandec
