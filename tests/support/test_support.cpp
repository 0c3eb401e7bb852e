#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "hex_fixture.h"

namespace wlandec::test {

std::vector<uint8_t> Hex(const std::string& hex) { return capture::fixture::Hex(hex); }

Decoded Decode(int32_t flags, const std::vector<uint8_t>& frame) {
  Decoded d;
  std::vector<char> text(WLANDEC_TEXT_CAPACITY, '\0');
  // An empty vector's data() may be null, so an empty frame is passed as a valid pointer with
  // length 0.
  static const uint8_t kEmpty[1] = {0};
  const uint8_t* data = frame.empty() ? kEmpty : frame.data();
  const auto length = static_cast<int32_t>(frame.size());
  EXPECT_EQ(1, GetMessageInfoAndXML(flags, length, data, &d.text_length, text.data(), &d.mi));
  d.text.assign(text.data());
  // The assignment above stops at the first NUL, so this catches a wrong reported length as well
  // as a NUL inside the text.
  EXPECT_EQ(static_cast<std::size_t>(d.text_length), d.text.size());
  EXPECT_EQ(1, GetAirpInfo(flags, length, data, &d.ai));
  std::vector<char> again(WLANDEC_TEXT_CAPACITY, '\0');
  int32_t again_length = 0;
  d.result = WLAN_Decode(flags, length, data, &again_length, again.data());
  EXPECT_EQ(d.text, std::string(again.data())) << "WLAN_Decode and GetMessageInfoAndXML differ";
  MessageInfo only{};
  EXPECT_EQ(1, GetMessageInfo(flags, length, data, &only));
  // Compares the raw records, padding included, so a field added to MessageInfo is covered without
  // a change here.
  EXPECT_EQ(0, std::memcmp(&only, &d.mi, sizeof only)) << "GetMessageInfo and GetMessageInfoAndXML differ";
  return d;
}

std::string HexOf(const void* bytes, std::size_t n, Digits digits, const char* separator) {
  const char* const kDigits = digits == Digits::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  const auto* p = static_cast<const uint8_t*>(bytes);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += separator;
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 0x0F];
  }
  return out;
}

std::string TestNameOf(std::string text) {
  // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
  // bytes above 0x7F.
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

// Cuts at the first dot, so "a.b.pcap" is named "a"; captures in one suite need names that differ
// before it.
std::string CaptureTestName(const ::testing::TestParamInfo<const char*>& p) {
  const std::string file = p.param;
  return TestNameOf(file.substr(0, file.find('.')));
}

// A final line feed adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

std::string Line(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

std::string Line(const std::string& name, long long value) { return Line(name, std::to_string(value)); }

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::string> Section(const std::string& text, const std::string& from, const std::string& to) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : Lines(text)) {
    if (!in && line == from) in = true;
    if (in) {
      out.push_back(line);
      // The size test keeps the opening line from ending the section when from and to are equal.
      // If to does not follow, the section runs to the end of the text.
      if (line == to && out.size() > 1) break;
    }
  }
  return out;
}

std::string Field(const std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  for (const std::string& line : Lines(text)) {
    // The length test comes first so that the subtraction below cannot wrap on a line shorter than
    // the closing tag. An empty value returns "", distinct from "<missing>".
    if (line.size() >= open.size() + close.size() && line.compare(0, open.size(), open) == 0 &&
        line.compare(line.size() - close.size(), close.size(), close) == 0)
      return line.substr(open.size(), line.size() - open.size() - close.size());
  }
  return "<missing>";
}

// Tracks nesting depth, and a line met at depth 0 starts a new element. With "<A>", "<B>1</B>",
// "</A>", "<C>2</C>" the depth goes 1, 1, 0, 0, giving one element of three lines and one of a
// single line. A line without "</" counts as an opening tag.
std::vector<std::vector<std::string>> ShownElements(const std::string& text) {
  std::vector<std::vector<std::string>> elements;
  const std::vector<std::string> lines = Elements(text);
  int depth = 0;
  // Leaves out the list's own first and last lines; writing the bound as i + 1 avoids wrapping
  // when the list is empty.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (depth == 0) elements.emplace_back();
    elements.back().push_back(line);
    const bool closing = line.compare(0, 2, "</") == 0;
    const bool one_line = !closing && line.find("</") != std::string::npos;
    if (closing)
      --depth;
    else if (!one_line)
      ++depth;
  }
  return elements;
}

// Assembles the value from bytes, so alignment and host byte order do not matter: C4 FF FF FF
// reads as -60.
int32_t At32(const void* record, std::size_t offset) {
  const auto* p = static_cast<const uint8_t*>(record) + offset;
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// The default directory is relative, so without WLANDEC_CORPUS the result depends on the working
// directory.
std::string CorpusPath(const std::string& file) {
  const char* dir = std::getenv("WLANDEC_CORPUS");
  return std::string(dir != nullptr ? dir : "tests/data/captures") + "/" + file;
}

namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Tells the formats apart by the first four bytes. A file that cannot be opened reads as empty and
// gives no frames, and damage further in ends the walk with the frames found so far.
std::vector<CapturedFrame> ReadCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<CapturedFrame> frames;
  if (f.size() < 24) return frames;
  const uint32_t magic = Le32(f.data());
  if (magic == 0xA1B2C3D4 || magic == 0xA1B23C4D || magic == 0xD4C3B2A1 || magic == 0x4D3CB2A1) {
    // The magic is read as little-endian, so a reversed value means the file's headers are
    // big-endian.
    const bool swapped = magic == 0xD4C3B2A1 || magic == 0x4D3CB2A1;
    auto u32 = [&](std::size_t at) { return swapped ? Be32(f.data() + at) : Le32(f.data() + at); };
    const uint32_t linktype = u32(20) & 0xFFFF;  // upper bits may carry FCS-length flags
    for (std::size_t at = 24; at + 16 <= f.size();) {
      const uint32_t caplen = u32(at + 8);
      // The loop condition guarantees that the 16-byte record header fits, so this subtraction
      // cannot wrap.
      if (caplen > f.size() - at - 16) break;  // the last record is cut off
      frames.push_back({linktype, std::vector<uint8_t>(f.begin() + static_cast<long>(at + 16),
                                                       f.begin() + static_cast<long>(at + 16 + caplen))});
      at += 16 + caplen;
    }
    return frames;
  }
  // pcapng, little-endian sections only (all of the corpus)
  std::vector<uint32_t> interfaces;
  for (std::size_t at = 0; at + 12 <= f.size();) {
    const uint32_t type = Le32(f.data() + at);
    const uint32_t len = Le32(f.data() + at + 4);
    // A block takes at least 12 bytes: type, length, and the length repeated at its end. Refusing
    // less also keeps the loop advancing, as a length of 0 would repeat forever.
    if (len < 12 || len > f.size() - at) break;
    // Interface numbers start again at 0 in each section, so those of the previous one must go.
    if (type == 0x0A0D0D0A) interfaces.clear();
    if (type == 1) interfaces.push_back(Le16(f.data() + at + 8));
    // An enhanced packet block has 28 bytes before the packet data and 4 after it, hence 32. The
    // data may be padded: 10 captured bytes make a block of 44, and 10 <= 12 holds.
    if (type == 6 && len >= 32) {
      const uint32_t iface = Le32(f.data() + at + 8);
      const uint32_t caplen = Le32(f.data() + at + 20);
      if (caplen <= len - 32 && iface < interfaces.size())
        frames.push_back({interfaces[iface], std::vector<uint8_t>(f.begin() + static_cast<long>(at + 28),
                                                                  f.begin() + static_cast<long>(at + 28 + caplen))});
    }
    at += len;
  }
  return frames;
}

// On false, *frame is untouched but *flags may already have been set.
bool AdaptFrame(const CapturedFrame& in, int32_t* flags, std::vector<uint8_t>* frame) {
  const std::vector<uint8_t>& b = in.bytes;
  std::size_t skip = 0;
  switch (in.linktype) {
    case 105: *flags = WLANDEC_KIND_NONE; break;
    case 127:
      if (b.size() < 4) return false;
      skip = Le16(b.data() + 2);
      // At this length the header stays in the frame for the library to read; any other length is
      // stripped.
      if (skip == 26) {
        *flags = WLANDEC_KIND_RADIOTAP;
        skip = 0;
      } else
        *flags = WLANDEC_KIND_NONE;
      break;
    case 192:
      if (b.size() < 4) return false;
      skip = Le16(b.data() + 2);
      if (skip == 32) {
        *flags = WLANDEC_KIND_PPI;
        skip = 0;
      } else
        *flags = WLANDEC_KIND_NONE;
      break;
    case 163:
      skip = 64;
      *flags = WLANDEC_KIND_NONE;
      break;
    default: return false;
  }
  // A header claiming more than was captured is refused; one that fills the packet exactly leaves
  // an empty frame.
  if (skip > b.size()) return false;
  frame->assign(b.begin() + static_cast<long>(skip), b.end());
  return true;
}

}  // namespace wlandec::test
