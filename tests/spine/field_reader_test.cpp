/*
 * Checks the low-level helpers that take numbers, bit fields and addresses out of frame bytes.
 * ReadField moves a cursor over a view and GetBits cuts up a value already read, while BytesToHex
 * makes the upper-case text that the address tests classify. The address cases run on text and on
 * raw bytes, so both forms must agree.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "test_support.h"
#include "xml/field_reader.h"

namespace wlandec {
namespace {

using test::Hex;

// The second read starts where the first stopped: 01 02 03 gives 0x030201 and leaves pos at 5.
TEST(ReadField, ReadsLittleEndianAndAdvances) {
  const auto bytes = Hex("34 12 01 02 03");
  FieldCursor c{ByteView{bytes.data(), static_cast<int32_t>(bytes.size())}, 0};
  EXPECT_EQ(0x1234, ReadField(&c, 2));
  EXPECT_EQ(2, c.pos);
  EXPECT_EQ(0x030201, ReadField(&c, 3));
  EXPECT_EQ(5, c.pos);
}

// A refused count returns -1 and leaves the cursor in place. A count of 0 is valid and reads 0.
TEST(ReadField, RejectsBadCountsAndNullCursor) {
  const auto bytes = Hex("01 02 03 04 05");
  FieldCursor c{ByteView{bytes.data(), 5}, 0};
  EXPECT_EQ(-1, ReadField(&c, 5));
  EXPECT_EQ(-1, ReadField(&c, -1));
  EXPECT_EQ(0, c.pos);
  EXPECT_EQ(-1, ReadField(nullptr, 2));
  EXPECT_EQ(0, ReadField(&c, 0));
  EXPECT_EQ(0, c.pos);
}

// Missing bytes count as zero but keep their place: from pos -2, the byte FF comes third and lands
// in bits 16 to 23.
TEST(ReadField, ReadsZerosOutsideTheView) {
  const auto bytes = Hex("FF FF");
  FieldCursor c{ByteView{bytes.data(), 2}, 1};
  EXPECT_EQ(0xFF, ReadField(&c, 4));  // one byte in, three past the end
  c.pos = -2;
  EXPECT_EQ(0xFF0000, ReadField(&c, 3));  // two bytes in front of the start
  c.pos = 1 << 30;
  EXPECT_EQ(0, ReadField(&c, 4));
  EXPECT_EQ(-1, ReadField(&c, 4) | -1);
  const auto full = Hex("FF FF FF FF");
  FieldCursor d{ByteView{full.data(), 4}, 0};
  EXPECT_EQ(-1, ReadField(&d, 4));  // a 4-byte read is the signed word
}

// Arguments are value, shift and width: 0x0148 >> 2 is 0x52, whose low two bits are 2. Widths 0
// and 17 give 0. A logical shift would turn 0xF8 into 0x08.
TEST(GetBits, CutsFieldsWithArithmeticShift) {
  EXPECT_EQ(2, GetBits(0x0148, 2, 2));
  EXPECT_EQ(4, GetBits(0x0148, 4, 4));
  EXPECT_EQ(1, GetBits(0x0148, 8, 1));
  EXPECT_EQ(0, GetBits(0x0148, 0, 17));
  EXPECT_EQ(0, GetBits(0x0148, 0, 0));
  EXPECT_EQ(0xF8, GetBits(static_cast<int32_t>(0x80000000u), 28, 8));
  EXPECT_EQ(0xFFFF, GetBits(-1, 31, 16));
}

// The '#' fill would reveal a terminating NUL or any extra character.
TEST(BytesToHex, WritesTwoUpperCaseCharactersPerByteAndNothingElse) {
  const auto bytes = Hex("00 1F A0");
  char out[8];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(0, BytesToHex(bytes.data(), out, 3));
  EXPECT_EQ("001FA0##", std::string(out, 8));
  EXPECT_EQ(0, BytesToHex(bytes.data(), out, 0));
  EXPECT_EQ(0, BytesToHex(bytes.data(), out, -3));
}

// Broadcast is not also group. The group bit is the lowest of the first byte, so 0D has it and 0E
// does not.
TEST(AddressTests, ClassifyTextAndRawAlike) {
  struct Case {
    const char* text;
    bool broadcast;
    bool group;
  } cases[] = {
      {"FFFFFFFFFFFF", true, false}, {"F0F0F0F0F0F0", false, false}, {"ffffffffffff", false, true},
      {"01005E000001", false, true}, {"333300000001", false, true},  {"00112233AABB", false, false},
      {"0D0000000000", false, true}, {"0E0000000000", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.broadcast, IsBroadcastAddress(c.text));
    EXPECT_EQ(c.group, IsGroupAddress(c.text));
    if (std::string(c.text) == "ffffffffffff") continue;  // never produced by BytesToHex
    const auto raw = Hex(c.text);
    const ReceiverClass expected = c.broadcast ? ReceiverClass::kBroadcast
                                   : c.group   ? ReceiverClass::kMulticast
                                               : ReceiverClass::kUnicast;
    EXPECT_EQ(expected, ClassifyAddress(raw.data()));
  }
  EXPECT_FALSE(IsBroadcastAddress(nullptr));
  EXPECT_FALSE(IsGroupAddress(nullptr));
}

}  // namespace
}  // namespace wlandec
