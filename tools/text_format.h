// Small formatters shared by the output writers: numbers, times, MAC
// addresses, JSON strings and XML attribute values appended to a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wlandec_tool {

void AppendU64(std::string* out, uint64_t v);
void AppendI64(std::string* out, int64_t v);
// A rate in 500 kbit/s units as Mb/s: 11 -> "5.5", 108 -> "54".
void AppendHalfUnits(std::string* out, int64_t half_units);
// Capture time as seconds since the epoch with nine decimals.
void AppendTime(std::string* out, int64_t seconds, uint32_t nanoseconds);
// aa:bb:cc:dd:ee:ff
void AppendMac(std::string* out, const uint8_t* mac);
// Upper-case hex, two characters per byte.
void AppendHex(std::string* out, const uint8_t* bytes, std::size_t count);
// A quoted JSON string of raw bytes: valid UTF-8 sequences as they are,
// every other byte as the code point of the same value (\u00XX), control
// characters, quote and backslash escaped.
void AppendJsonString(std::string* out, const uint8_t* bytes, std::size_t count);
inline void AppendJsonString(std::string* out, const std::string& s) {
  AppendJsonString(out, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
// Text escaped for a double-quoted XML attribute value.
void AppendXmlAttribute(std::string* out, const std::string& value);

// The bytes of a NUL-padded SSID record field up to its first NUL.
std::size_t SsidLength(const uint8_t* ssid, std::size_t field_size);

// Little-endian reads from a packed record at a byte offset.
int32_t RecordI32(const void* record, std::size_t offset);
uint32_t RecordU32(const void* record, std::size_t offset);
uint64_t RecordU64(const void* record, std::size_t offset);

}  // namespace wlandec_tool
