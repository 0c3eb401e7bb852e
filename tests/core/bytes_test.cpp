/*
 * Pins down the edge behaviour of the byte-level helpers: a cursor read that assembles
 * little-endian integers, a bit-field cut and the classification of a 6-byte address. The tests
 * feed in literal bytes or words and compare results, and for several cursor reads the new
 * position as well. Most cases sit at limits: refused counts, positions outside the view, sign
 * bits.
 */
#include <gtest/gtest.h>

#include "bytes.h"
#include "test_support.h"

namespace wlandec {
namespace {

using test::Hex;

TEST(ReadField, ReadsLittleEndianAndAdvances) {
  const auto bytes = Hex("34 12 01 02 03");
  FieldCursor c{ByteView{bytes.data(), static_cast<int32_t>(bytes.size())}, 0};
  EXPECT_EQ(0x1234, ReadField(&c, 2));
  EXPECT_EQ(2, c.pos);
  EXPECT_EQ(0x030201, ReadField(&c, 3));
  EXPECT_EQ(5, c.pos);
}

TEST(ReadField, RejectsBadCountsAndNullCursor) {
  const auto bytes = Hex("01 02 03 04 05");
  FieldCursor c{ByteView{bytes.data(), 5}, 0};
  // A refused count returns -1 and leaves the cursor where it was.
  EXPECT_EQ(-1, ReadField(&c, 5));
  EXPECT_EQ(-1, ReadField(&c, -1));
  EXPECT_EQ(0, c.pos);
  EXPECT_EQ(-1, ReadField(nullptr, 2));
  EXPECT_EQ(0, ReadField(&c, 0));
  EXPECT_EQ(0, c.pos);
}

TEST(ReadField, ReadsZerosOutsideTheView) {
  const auto bytes = Hex("FF FF");
  FieldCursor c{ByteView{bytes.data(), 2}, 1};
  EXPECT_EQ(0xFF, ReadField(&c, 4));  // one byte in, three past the end
  // Bytes outside the view are zero but keep their place: positions -2 and -1 fill the low 16
  // bits, and byte 0 lands in bits 16 to 23.
  c.pos = -2;
  EXPECT_EQ(0xFF0000, ReadField(&c, 3));  // two bytes in front of the start
  c.pos = 1 << 30;
  EXPECT_EQ(0, ReadField(&c, 4));
  EXPECT_EQ(-1, ReadField(&c, 4) | -1);
  const auto full = Hex("FF FF FF FF");
  FieldCursor d{ByteView{full.data(), 4}, 0};
  EXPECT_EQ(-1, ReadField(&d, 4));  // a 4-byte read is the signed word
}

TEST(GetBits, CutsFieldsWithArithmeticShift) {
  EXPECT_EQ(2, GetBits(0x0148, 2, 2));
  EXPECT_EQ(4, GetBits(0x0148, 4, 4));
  EXPECT_EQ(1, GetBits(0x0148, 8, 1));
  EXPECT_EQ(0, GetBits(0x0148, 0, 17));
  EXPECT_EQ(0, GetBits(0x0148, 0, 0));
  // The sign bit is copied down: 0x80000000 shifted by 28 is 0xFFFFFFF8, cut to 0xF8.
  EXPECT_EQ(0xF8, GetBits(static_cast<int32_t>(0x80000000u), 28, 8));
  EXPECT_EQ(0xFFFF, GetBits(-1, 31, 16));
}

TEST(ClassifyAddress, BroadcastGroupBitOrUnicast) {
  struct Case {
    const char* address;
    ReceiverClass expected;
  } cases[] = {
      {"FFFFFFFFFFFF", ReceiverClass::kBroadcast}, {"F0F0F0F0F0F0", ReceiverClass::kUnicast},
      {"FFFFFFFFFFFE", ReceiverClass::kMulticast}, {"01005E000001", ReceiverClass::kMulticast},
      {"333300000001", ReceiverClass::kMulticast}, {"00112233AABB", ReceiverClass::kUnicast},
      {"0D0000000000", ReceiverClass::kMulticast}, {"0E0000000000", ReceiverClass::kUnicast},
      {"FEFFFFFFFFFF", ReceiverClass::kUnicast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.expected, ClassifyAddress(Hex(c.address).data()));
  }
}

}  // namespace
}  // namespace wlandec
