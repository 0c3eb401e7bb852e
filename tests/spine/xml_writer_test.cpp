/*
 * Checks the layers that turn decoded values into XML text: tag and field writers, number
 * formatting, the bounded XmlText sink and the escaping of raw bytes. Most writer tests send their
 * output through a Buffer, whose str() finishes the sink before the text is compared. The capacity
 * tests write one long text into buffers of many sizes and compare each result with an uncut copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/escape.h"
#include "xml/number_format.h"
#include "xml/xml_text.h"
#include "xml/xml_writer.h"

namespace wlandec {
namespace {

// A text buffer with room to spare and a sink over it.
struct Buffer {
  // The 16 extra '#' bytes lie beyond the capacity told to the sink, so a write past the end shows
  // up. The initial text and its NUL must be in place before the sink is made, because the sink
  // appends to what it finds there.
  explicit Buffer(std::size_t capacity = 4096, const std::string& initial = "") : bytes(capacity + 16, '#') {
    std::copy(initial.begin(), initial.end(), bytes.begin());
    bytes[initial.size()] = '\0';
    sink = XmlText(bytes.data(), capacity);
  }
  // Finish comes first, then the text is read up to its NUL. Tests may call this more than once.
  std::string str() {
    sink.Finish();
    return std::string(bytes.data());
  }
  // The sink works on this storage, so it must not be resized once the sink is set.
  std::vector<char> bytes;
  XmlText sink;
};

TEST(WriteTag, WritesOpeningAndClosingTagLines) {
  Buffer b;
  WriteTag("Message", "\n", &b.sink);
  WriteTag("/Message", "\n", &b.sink);
  EXPECT_EQ("<Message>\n</Message>\n", b.str());
}

// Outer blanks go and inner ones become underscores, also after the slash, so that both tags of a
// group match.
TEST(WriteTag, TrimsBlanksAndUnderscoresInnerOnes) {
  Buffer b;
  WriteTag("  Element ID  ", "\n", &b.sink);
  WriteTag("/Element ID", "\n", &b.sink);
  EXPECT_EQ("<Element_ID>\n</Element_ID>\n", b.str());
}

// A null suffix adds nothing, while any other suffix is written as given.
TEST(WriteTag, NullTextAndOtherSuffixes) {
  WriteTag("Message", "\n", nullptr);  // must not crash
  Buffer b;
  WriteTag("A", nullptr, &b.sink);
  WriteTag("/A", "!\n", &b.sink);
  EXPECT_EQ("<A></A>!\n", b.str());
}

// A size of -1 reads a 32-bit value and 1 reads a single byte, so 0xFE prints as -2 with %ld and
// 254 with %lu. A trailing ":%s" prints nothing, but other text such as " ms" is kept. An unknown
// format still writes a complete line and returns false.
TEST(MakeXml, FormatsOfTheContract) {
  const int32_t duration = 314;
  const int32_t all_ones = -1;
  const uint32_t big = 0xFFFFFFFFu;
  const uint8_t small = 0xFE;
  struct Case {
    const char* name;
    const char* format;
    const void* value;
    int32_t size;
    const char* line;
    bool ok;
  } cases[] = {
      {"Duration", "%ld:%s", &duration, -1, "<Duration>314</Duration>\n", true},
      {"Duration", "%ld:%s", &all_ones, -1, "<Duration>-1</Duration>\n", true},
      {"Byte", "%ld:%s", &small, 1, "<Byte>-2</Byte>\n", true},
      {"RA", "%s", "0013A3C0FF01", -1, "<RA>0013A3C0FF01</RA>\n", true},
      {"Q_ACK ", "%ld:%s", &duration, -1, "<Q_ACK>314</Q_ACK>\n", true},
      {"Hex", "0x%s: %s", "1A", -1, "<Hex>0x1A</Hex>\n", true},
      {"U", "%lu:%s", &big, -1, "<U>4294967295</U>\n", true},
      {"U", "%lu:%s", &small, 1, "<U>254</U>\n", true},
      {"Plain", "%ld ms", &duration, -1, "<Plain>314 ms</Plain>\n", true},
      {"Plain", "%lu us", &big, -1, "<Plain>4294967295 us</Plain>\n", true},
      {"Text", "[%s]", "x", -1, "<Text>[x]</Text>\n", true},
      {"Bad", "%d", &duration, -1, "<Bad>format error in MakeXml function</Bad>\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Buffer b;
    EXPECT_EQ(c.ok, MakeXml(c.name, c.format, c.value, &b.sink, c.size));
    EXPECT_EQ(c.line, b.str());
  }
  EXPECT_FALSE(MakeXml("Duration", "%ld:%s", &duration, nullptr, -1));
}

// The bytes FE FF are little-endian 0xFFFE: -2 when signed, 65534 when not. Size -1 takes the
// whole 32-bit word, which keeps its sign even with the flag false.
TEST(WidenValue, SignAndSize) {
  const uint8_t byte = 0xFE;
  EXPECT_EQ(-2, WidenValue(&byte, true, 1));
  EXPECT_EQ(254, WidenValue(&byte, false, 1));
  const uint8_t half[2] = {0xFE, 0xFF};
  EXPECT_EQ(-2, WidenValue(half, true, 2));
  EXPECT_EQ(65534, WidenValue(half, false, 2));
  const int32_t word = -123456;
  EXPECT_EQ(-123456, WidenValue(&word, false, -1));
}

// Each formatter returns the length it wrote, and the string is built from that length, so no NUL
// is needed. Half units print with two decimals: 11 is 5.50.
TEST(NumberFormat, MatchesTheCFormats) {
  char out[32];
  EXPECT_EQ("-2147483648", std::string(out, FormatI32(out, INT32_MIN)));
  EXPECT_EQ("0", std::string(out, FormatI32(out, 0)));
  EXPECT_EQ("18446744073709551615", std::string(out, FormatU64(out, UINT64_MAX)));
  EXPECT_EQ("54.00", std::string(out, FormatHalfUnits(out, 108)));
  EXPECT_EQ("5.50", std::string(out, FormatHalfUnits(out, 11)));
  EXPECT_EQ("0.00", std::string(out, FormatHalfUnits(out, 0)));
  EXPECT_EQ("32767.50", std::string(out, FormatHalfUnits(out, 65535)));
}

// A default-made sink has no buffer, and each call on it must be harmless.
TEST(XmlText, NullSinkDropsEverything) {
  XmlText none;
  none.Open("Message");
  none.Number("A", 1);
  none.Close("Message");
  none.Finish();
  EXPECT_EQ(0u, none.length());
  EXPECT_FALSE(none.live());
}

// length() counts the earlier text too: 9 + 10 + 11 = 30 characters.
TEST(XmlText, AppendsToTextAlreadyInTheBuffer) {
  Buffer b(4096, "previous\n");
  b.sink.Open("Message");
  b.sink.Close("Message");
  EXPECT_EQ("previous\n<Message>\n</Message>\n", b.str());
  EXPECT_EQ(b.str().size(), b.sink.length());
}

// Writes a deep, long text: Message > A > B with many field lines.
void WriteLong(XmlText& x, int lines) {
  x.Open("Message");
  x.Open("A");
  x.Open("B");
  for (int i = 0; i < lines; ++i) x.Number("Field", i);
  x.Close("B");
  // Written after B closes, so that a cut can also fall where only A and Message are open.
  x.Text("After", "text");
  x.Close("A");
  x.Close("Message");
}

// Room kept back for closing tags must still be usable when the text turns out to fit, down to a
// capacity of exactly the text plus its NUL.
TEST(XmlText, TextThatFitsIsNeverCut) {
  Buffer full(1 << 20);
  WriteLong(full.sink, 100);
  const std::string uncut = full.str();
  // Exactly enough room (text plus NUL) down to one byte short of it.
  for (std::size_t cap = uncut.size() + 1 + 200; cap >= uncut.size() + 1; --cap) {
    Buffer b(cap);
    WriteLong(b.sink, 100);
    EXPECT_EQ(uncut, b.str()) << "capacity " << cap;
    EXPECT_FALSE(b.sink.was_cut());
  }
}

// Even the largest capacity here lacks room for the NUL, so each pass must cut. Steps of 7 move
// the cut to different places within the lines.
TEST(XmlText, CutTextStaysWithinCapacityAndWellFormed) {
  Buffer full(1 << 20);
  WriteLong(full.sink, 100);
  const std::string uncut = full.str();
  for (std::size_t cap = 200; cap <= uncut.size(); cap += 7) {
    Buffer b(cap);
    WriteLong(b.sink, 100);
    const std::string cut = b.str();
    SCOPED_TRACE(cap);
    EXPECT_TRUE(b.sink.was_cut());
    EXPECT_LE(cut.size() + 1, cap);
    // Index cap is the first byte beyond the sink's room and must still hold its fill.
    EXPECT_EQ('#', b.bytes[cap]) << "wrote past capacity";
    ASSERT_NE(std::string::npos, cut.find(std::string(XmlText::kCutLine)));
    // Everything before the marker is a prefix of the uncut text.
    const std::size_t marker = cut.find(std::string(XmlText::kCutLine));
    EXPECT_EQ(uncut.substr(0, marker), cut.substr(0, marker));
    const std::string tail = cut.substr(marker + XmlText::kCutLine.size());
    // The tail closes just the groups still open at the cut, innermost first, so it depends on
    // whether B or A had already been closed.
    EXPECT_TRUE(tail == "</B>\n</A>\n</Message>\n" || tail == "</A>\n</Message>\n" || tail == "</Message>\n") << tail;
  }
}

// The empty group takes 21 characters plus a NUL, so 20 bytes cannot hold it. The opening tag must
// not be left behind alone.
TEST(XmlText, TooSmallForEvenTheMessageGroupWritesNothing) {
  Buffer b(20, "");
  b.sink.Open("Message");
  b.sink.Close("Message");
  EXPECT_EQ("", b.str());
  EXPECT_EQ(0u, b.sink.length());
}

// Offsets -1 to 2 are read: 00 before the view, AB CD inside it, 00 after it.
TEST(XmlText, HexReadsZerosOutsideTheView) {
  const uint8_t bytes[2] = {0xAB, 0xCD};
  Buffer b;
  b.sink.Hex("H", ByteView{bytes, 2}, -1, 4);
  EXPECT_EQ("<H>00ABCD00</H>\n", b.str());
}

// Bytes that do not form an allowed character are escaped one by one, tab and line breaks
// included. In E2 82 41 the third byte continues nothing, so two bytes are escaped and A stays.
// U+FFFE is well-formed UTF-8 but not an XML character.
TEST(EscapeText, KeepsXmlCharactersAndEscapesTheRest) {
  struct Case {
    std::vector<uint8_t> in;
    std::string out;
  } cases[] = {
      {{'a', '&', '<', '>', ' ', '~'}, "a&amp;&lt;&gt; ~"},
      {{0x09, 0x0A, 0x0D, 0x01, 0x7F}, "\\x09\\x0A\\x0D\\x01\\x7F"},
      {{0xC3, 0xA9}, "\xC3\xA9"},                           // U+00E9
      {{0xE2, 0x82, 0xAC}, "\xE2\x82\xAC"},                 // U+20AC
      {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},       // U+1F600
      {{0xE2, 0x82, 0x41}, "\\xE2\\x82A"},                  // cut sequence
      {{0xC0, 0xAF}, "\\xC0\\xAF"},                         // overlong
      {{0xED, 0xA0, 0x80}, "\\xED\\xA0\\x80"},              // surrogate
      {{0xEF, 0xBF, 0xBE}, "\\xEF\\xBF\\xBE"},              // U+FFFE
      {{0xF4, 0x90, 0x80, 0x80}, "\\xF4\\x90\\x80\\x80"},   // above U+10FFFF
      {{0xC3}, "\\xC3"},                                    // sequence past the end
  };
  for (const Case& c : cases) {
    char out[64];
    // The returned length bounds the string. An escaped byte takes four characters, so the longest
    // row needs 20 of the 64.
    EXPECT_EQ(c.out, std::string(out, EscapeText(c.in.data(), c.in.size(), out)));
  }
}

}  // namespace
}  // namespace wlandec
