/*
 * Exercises the exported decode functions at their edges: null pointers, bad lengths and header
 * kinds, truncated frames, text buffers of many sizes and repeated calls. Most tests feed one
 * short beacon frame and compare the return value, the text with its length, and the filled
 * records. Buffers and records are often preset with a recognisable pattern, so that a missing
 * write can be told from a written zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace wlandec::test {
namespace {

// 24 bytes: frame control, duration, three addresses and sequence control, which is a full
// management header with no body.
const std::vector<uint8_t> kBeacon = Hex("80 00 0000 FFFFFFFFFFFF 001122334455 001122334455 1000");

TEST(Exports, NullCapturedBytesWriteNothing) {
  char text[64] = "untouched";
  int32_t length = -5;
  MessageInfo mi;
  AirpInfo ai;
  // Zeros would look the same as a cleared record, so a nonzero fill is needed to prove that
  // nothing was written.
  std::memset(&mi, 0xAB, sizeof mi);
  std::memset(&ai, 0xAB, sizeof ai);
  EXPECT_EQ(0, WLAN_Decode(4, 10, nullptr, &length, text));
  EXPECT_EQ(0, GetMessageInfo(4, 10, nullptr, &mi));
  EXPECT_EQ(0, GetAirpInfo(4, 10, nullptr, &ai));
  EXPECT_EQ(0, GetMessageInfoAndXML(4, 10, nullptr, &length, text, &mi));
  EXPECT_STREQ("untouched", text);
  EXPECT_EQ(-5, length);
  EXPECT_EQ(0xAB, reinterpret_cast<uint8_t*>(&mi)[0]);
  // Looks well inside the record, so clearing past the first fields would be noticed too.
  EXPECT_EQ(0xAB, reinterpret_cast<uint8_t*>(&ai)[90]);
}

// A null record gives 0 from the functions that return just records. The one that also writes text
// still returns 1, because the text can be delivered without the record.
TEST(Exports, NullRecordPointers) {
  EXPECT_EQ(0, GetAirpInfo(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), nullptr));
  MessageInfo both_mi;
  AirpInfo both_ai;
  EXPECT_EQ(0, GetMessageInfoAndAirpInfo(4, 10, nullptr, &both_mi, &both_ai));
  EXPECT_EQ(0, GetMessageInfoAndAirpInfo(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), nullptr, &both_ai));
  EXPECT_EQ(0, GetMessageInfoAndAirpInfo(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), &both_mi, nullptr));
  EXPECT_EQ(0, GetMessageInfo(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), nullptr));
  std::vector<char> text(WLANDEC_TEXT_CAPACITY, '\0');
  int32_t length = 0;
  EXPECT_EQ(
      1, GetMessageInfoAndXML(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), &length, text.data(), nullptr));
  EXPECT_EQ(static_cast<int32_t>(std::strlen(text.data())), length);
}

// A missing output must not stop the others from being filled. With a null text the length is set
// to 0, unlike the null capture case, where it keeps its old value.
TEST(Exports, NullTextOrLengthStillFillsRecords) {
  int32_t length = -5;
  EXPECT_EQ(1, WLAN_Decode(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), &length, nullptr));
  EXPECT_EQ(0, length);
  std::vector<char> text(WLANDEC_TEXT_CAPACITY, '\0');
  EXPECT_EQ(1, WLAN_Decode(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), nullptr, text.data()));
  // Comparing with 0 requires the group to stand at the very start of the text, not merely
  // somewhere in it.
  EXPECT_EQ(0, std::string(text.data()).find("<Message>\n"));
  MessageInfo mi{};
  EXPECT_EQ(1, GetMessageInfoAndXML(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), nullptr, nullptr, &mi));
  // Unary plus passes the macro a promoted integer value instead of a reference to the record's
  // field.
  EXPECT_EQ(1, +mi.ManagementFlag);
}

TEST(Exports, UnknownCaptureHeaderKindIsNotDecoded) {
  // The higher bits do not rescue a bad kind: 0x35 has 5 in its low four bits, and the last value
  // has 0 there and is negative as well.
  for (int32_t flags : {0, 5, 6, 15, 0x35, static_cast<int32_t>(0xFFFFFFF0u)}) {
    SCOPED_TRACE(flags);
    const Decoded d = Decode(flags, kBeacon);
    EXPECT_EQ(0, d.result);
    EXPECT_EQ("<Message>\n</Message>\n", d.text);
    // 10 bytes for the opening line and 11 for the closing one, without the NUL.
    EXPECT_EQ(21, d.text_length);
    const MessageInfo zero_mi{};
    const AirpInfo zero_ai{};
    // Compares whole records byte for byte, so any padding has to be zero as well.
    EXPECT_EQ(0, std::memcmp(&zero_mi, &d.mi, sizeof zero_mi));
    EXPECT_EQ(0, std::memcmp(&zero_ai, &d.ai, sizeof zero_ai));
  }
}

TEST(Exports, LengthOutsideTheWorkingCopyIsNotDecoded) {
  // One byte more than the limit, so the oversized length still describes memory that exists and
  // the refusal comes from the length alone.
  std::vector<uint8_t> big(WLANDEC_MAX_CAPTURED_LENGTH + 1, 0x80);
  for (int32_t length : {-1, WLANDEC_MAX_CAPTURED_LENGTH + 1, INT32_MIN}) {
    SCOPED_TRACE(length);
    std::vector<char> text(WLANDEC_TEXT_CAPACITY, '\0');
    int32_t text_length = 0;
    EXPECT_EQ(0, WLAN_Decode(4, length, big.data(), &text_length, text.data()));
    EXPECT_STREQ("<Message>\n</Message>\n", text.data());
    EXPECT_EQ(21, text_length);
    MessageInfo mi;
    std::memset(&mi, 0xAB, sizeof mi);
    // The record functions return 1 for the same lengths that make the text function return 0.
    // They clear the record, which the 0xAB fill makes visible.
    EXPECT_EQ(1, GetMessageInfo(4, length, big.data(), &mi));
    const MessageInfo zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &mi, sizeof mi));
    AirpInfo ai;
    std::memset(&ai, 0xAB, sizeof ai);
    EXPECT_EQ(1, GetAirpInfo(4, length, big.data(), &ai));
    const AirpInfo zero_ai{};
    EXPECT_EQ(0, std::memcmp(&zero_ai, &ai, sizeof ai));
  }
  // The largest length decodes.
  big.resize(WLANDEC_MAX_CAPTURED_LENGTH);
  // The upper bound is inclusive, so exactly the maximum must succeed.
  const Decoded d = Decode(4, big);
  EXPECT_EQ(1, d.result);
  EXPECT_EQ(WLANDEC_MAX_CAPTURED_LENGTH, +d.mi.TotalBytes);
}

TEST(Exports, ZeroLengthReadsZeros) {
  // This byte must not be read. As frame control it would name an acknowledgement, whereas the
  // zeros expected for a length of 0 name an association request.
  const uint8_t byte = 0xD4;
  std::vector<char> text(WLANDEC_TEXT_CAPACITY, '\0');
  int32_t length = 0;
  EXPECT_EQ(1, WLAN_Decode(4, 0, &byte, &length, text.data()));
  EXPECT_NE(std::string::npos,
            std::string(text.data()).find("<Subtype>Management_Association_Request_Messages</Subtype>"));
}

TEST(Exports, ReadsNothingOutsideTheCapturedBytes) {
  // The frame sits at the very end of a guarded allocation: ASan reports any
  // read past it; the decode must see zeros instead.
  for (std::size_t n = 0; n <= kBeacon.size(); ++n) {
    std::vector<uint8_t> exact(kBeacon.begin(), kBeacon.begin() + static_cast<long>(n));
    for (int32_t flags : {1, 2, 3, 4, 0x14, 0x24, 0x34, 0x44}) {
      auto* heap = new uint8_t[n == 0 ? 1 : n];
      if (n > 0) std::memcpy(heap, exact.data(), n);
      const Decoded d = Decode(flags, std::vector<uint8_t>(heap, heap + n));
      delete[] heap;
      // However short the frame, the text must still be closed properly.
      EXPECT_EQ("</Message>", Lines(d.text).back());
    }
  }
}

TEST(Exports, TextIsAppendedToWhatTheBufferHolds) {
  std::vector<char> text(WLANDEC_TEXT_CAPACITY, '\0');
  // The earlier text must survive in front of the new group, and the reported length must count
  // both.
  std::strcpy(text.data(), "<Capture>\n");
  int32_t length = 0;
  EXPECT_EQ(1, WLAN_Decode(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), &length, text.data()));
  const std::string whole(text.data());
  EXPECT_EQ(0, whole.find("<Capture>\n<Message>\n"));
  EXPECT_EQ(static_cast<int32_t>(whole.size()), length);
}

TEST(Exports, SizeAwareExportsRespectCapacity) {
  std::vector<char> full(WLANDEC_TEXT_CAPACITY, '\0');
  int32_t full_length = 0;
  WLAN_Decode(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), &full_length, full.data());
  // The last three sit around the exact fit: full_length leaves no room for the NUL and must be
  // cut, while full_length + 1 is the smallest capacity that holds the whole text.
  for (int32_t cap : {0, 1, 20, 120, 200, 400, full_length, full_length + 1, full_length + 2}) {
    SCOPED_TRACE(cap);
    // The 64 extra bytes are a guard zone. The first one lies directly past the stated capacity
    // and must keep its '#'.
    std::vector<char> text(static_cast<std::size_t>(cap) + 64, '#');
    // The functions append, so the buffer needs an empty text to start from; with a capacity of 0
    // not even that byte belongs to them.
    if (cap > 0) text[0] = '\0';
    int32_t length = -1;
    EXPECT_EQ(1, WLAN_DecodeEx(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), &length, text.data(), cap));
    EXPECT_EQ('#', text[static_cast<std::size_t>(cap)]);
    if (cap > full_length) {
      EXPECT_STREQ(full.data(), text.data());
    } else if (cap >= 120) {
      const std::string cut(text.data());
      EXPECT_LT(cut.size(), static_cast<std::size_t>(cap));
      EXPECT_NE(std::string::npos, cut.find("<Truncated>"));
      EXPECT_EQ("</Message>", Lines(cut).back());
      EXPECT_EQ(static_cast<int32_t>(cut.size()), length);
    }
    MessageInfo mi{};
    // The buffer is not reset, so this call starts behind the text of the first one. The record
    // has to be filled even when no more text fits.
    EXPECT_EQ(1, GetMessageInfoAndXMLEx(4, static_cast<int32_t>(kBeacon.size()), kBeacon.data(), &length, text.data(),
                                        cap, &mi));
    EXPECT_EQ(1, +mi.ManagementFlag);
  }
}

TEST(Exports, SuccessiveCallsShareNothing) {
  // The order matters: this frame sets flags that the beacon lacks, so state kept between calls
  // would show up in the second record.
  const Decoded first = Decode(4, Hex("88 03"));
  const Decoded second = Decode(4, kBeacon);
  EXPECT_EQ(0, +second.mi.WdsFlag);
  EXPECT_EQ(0, +second.mi.DataFlag);
  EXPECT_EQ(0, +second.mi.DataSubtype);
  EXPECT_EQ(1, +first.mi.WdsFlag);
}

TEST(Exports, MetadataKindTakesFrameControlAtOffset32) {
  std::vector<uint8_t> frame(32, 0);
  frame.push_back(0xD4);
  frame.push_back(0x00);
  frame.resize(44, 0x11);
  // The 32 leading zeros would decode as an association request if frame control were taken from
  // offset 0, so the ACK subtype proves the offset.
  const Decoded d = Decode(WLANDEC_KIND_METADATA, frame);
  EXPECT_EQ("Control_ACK_Messages", Field(d.text, "Subtype"));
}

}  // namespace
}  // namespace wlandec::test
