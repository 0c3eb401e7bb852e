// The text sink: appending, the null sink, and the well-formed cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml_text.h"

namespace wlandec {
namespace {

// A text buffer with room to spare and a sink over it.
struct Buffer {
  explicit Buffer(std::size_t capacity = 4096, const std::string& initial = "") : bytes(capacity + 16, '#') {
    std::copy(initial.begin(), initial.end(), bytes.begin());
    bytes[initial.size()] = '\0';
    sink = XmlText(bytes.data(), capacity);
  }
  std::string str() {
    sink.Finish();
    return std::string(bytes.data());
  }
  std::vector<char> bytes;
  XmlText sink;
};

TEST(XmlText, NullSinkDropsEverything) {
  XmlText none;
  none.Open("Message");
  none.Number("A", 1);
  none.Close("Message");
  none.Finish();
  EXPECT_EQ(0u, none.length());
  EXPECT_FALSE(none.live());
}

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
  x.Text("After", "text");
  x.Close("A");
  x.Close("Message");
}

TEST(XmlText, TextThatFitsIsNeverCut) {
  Buffer full(1 << 20);
  WriteLong(full.sink, 100);
  const std::string uncut = full.str();
  // Exactly enough room (text plus NUL) down to one byte short of it.
  for (std::size_t cap = uncut.size() + 1 + 200; cap >= uncut.size() + 1; --cap) {
    Buffer b(cap);
    WriteLong(b.sink, 100);
    EXPECT_EQ(uncut, b.str()) << "capacity " << cap;
  }
}

TEST(XmlText, CutTextStaysWithinCapacityAndWellFormed) {
  Buffer full(1 << 20);
  WriteLong(full.sink, 100);
  const std::string uncut = full.str();
  for (std::size_t cap = 200; cap <= uncut.size(); cap += 7) {
    Buffer b(cap);
    WriteLong(b.sink, 100);
    const std::string cut = b.str();
    SCOPED_TRACE(cap);
    EXPECT_LE(cut.size() + 1, cap);
    EXPECT_EQ('#', b.bytes[cap]) << "wrote past capacity";
    ASSERT_NE(std::string::npos, cut.find(std::string(XmlText::kCutLine)));
    // Everything before the marker is a prefix of the uncut text.
    const std::size_t marker = cut.find(std::string(XmlText::kCutLine));
    EXPECT_EQ(uncut.substr(0, marker), cut.substr(0, marker));
    const std::string tail = cut.substr(marker + XmlText::kCutLine.size());
    EXPECT_TRUE(tail == "</B>\n</A>\n</Message>\n" || tail == "</A>\n</Message>\n" || tail == "</Message>\n") << tail;
  }
}

TEST(XmlText, TooSmallForEvenTheMessageGroupWritesNothing) {
  Buffer b(20, "");
  b.sink.Open("Message");
  b.sink.Close("Message");
  EXPECT_EQ("", b.str());
  EXPECT_EQ(0u, b.sink.length());
}

TEST(XmlText, HexReadsZerosOutsideTheView) {
  const uint8_t bytes[2] = {0xAB, 0xCD};
  Buffer b;
  b.sink.Hex("H", ByteView{bytes, 2}, -1, 4);
  EXPECT_EQ("<H>00ABCD00</H>\n", b.str());
}

}  // namespace
}  // namespace wlandec
