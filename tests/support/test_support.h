// Helpers of the unit tests: hex fixtures, one-call decodes with their text
// and records, and line-level views of the text.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "wlandec/wlandec.h"

namespace wlandec::test {

// Bytes from a hex string; blanks, colons and dashes between bytes ignored.
std::vector<uint8_t> Hex(const std::string& hex);

// n bytes as hex digits, upper-case as the library writes them or
// lower-case as tshark does, with separator between bytes.
enum class Digits { kUpper, kLower };
std::string HexOf(const void* bytes, std::size_t n, Digits digits, const char* separator = "");

// The 6 bytes of a record's address slot as the library writes an address.
inline std::string SlotHex(const void* record, std::size_t offset) {
  return HexOf(static_cast<const uint8_t*>(record) + offset, 6, Digits::kUpper);
}

struct Decoded {
  int32_t result = -1;
  int32_t text_length = -1;
  std::string text;
  MessageInfo mi{};
  AirpInfo ai{};
};

// Decodes through GetMessageInfoAndXML (text and MessageInfo, the result of
// WLAN_Decode) and GetAirpInfo, and checks that the exports agree.
Decoded Decode(int32_t flags, const std::vector<uint8_t>& frame);
inline Decoded Decode(int32_t flags, const std::string& hex) { return Decode(flags, Hex(hex)); }

// The text split into lines (without their line feeds).
std::vector<std::string> Lines(const std::string& text);

// True when some line of the text equals line.
bool HasLine(const std::string& text, const std::string& line);

// A field line, "<name>value</name>".
std::string Line(const std::string& name, const std::string& value);
std::string Line(const std::string& name, long long value);

// The lists one after another.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts);

// Lines from the first line equal to from up to and including the first
// later line equal to to; empty when from is not there.
std::vector<std::string> Section(const std::string& text, const std::string& from, const std::string& to);

// The value of the first field line <name>value</name>, or "<missing>".
std::string Field(const std::string& text, const std::string& name);

// The lines of the element list, "<InformationElements>" to its end.
inline std::vector<std::string> Elements(const std::string& text) {
  return Section(text, "<InformationElements>", "</InformationElements>");
}

// The elements of the list as the text shows them, each its lines.
std::vector<std::vector<std::string>> ShownElements(const std::string& text);

// Reads a 32-bit little-endian record field at offset.
int32_t At32(const void* record, std::size_t offset);

// Path of a capture in the test corpus.
std::string CorpusPath(const std::string& file);

// Frames of a pcap or pcapng file with their link type (a minimal reader for
// tests, no libpcap): {linktype, bytes} per packet.
struct CapturedFrame {
  uint32_t linktype = 0;
  std::vector<uint8_t> bytes;
};
std::vector<CapturedFrame> ReadCapture(const std::string& path);

// The decode flags and bytes the library understands for a captured frame:
// kind 4 for raw 802.11 (105), Radiotap of exactly 26 bytes as kind 3, PPI of
// exactly 32 bytes as kind 1; otherwise the capture header is stripped and
// the frame passed as kind 4. False for link types the library cannot take.
bool AdaptFrame(const CapturedFrame& in, int32_t* flags, std::vector<uint8_t>* frame);

// A test name from any text: every character but letters and digits as '_'.
std::string TestNameOf(std::string text);

// Corpus tests named after their capture file, its extension left out.
std::string CaptureTestName(const ::testing::TestParamInfo<const char*>& p);

// Names parameterised cases after their desc field.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& p) {
  return p.param.desc;
}

}  // namespace wlandec::test
