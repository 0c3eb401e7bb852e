// Helpers of the unit tests: hex fixtures, one-call decodes with their text
// and records, and line-level views of the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wlandec/wlandec.h"

namespace wlandec::test {

// Bytes from a hex string; blanks, colons and dashes between bytes ignored.
std::vector<uint8_t> Hex(const std::string& hex);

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

// The "FrameControl" group of a beacon with every flag bit clear (80 00).
extern const std::vector<std::string> kBeaconFrameControlLines;

// The text split into lines (without their line feeds).
std::vector<std::string> Lines(const std::string& text);

// Lines from the first line equal to from up to and including the first
// later line equal to to; empty when from is not there.
std::vector<std::string> Section(const std::string& text, const std::string& from, const std::string& to);

// The value of the first field line <name>value</name>, or "<missing>".
std::string Field(const std::string& text, const std::string& name);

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

}  // namespace wlandec::test
