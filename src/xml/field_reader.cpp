/*
 * Byte-level helpers that copy through single-byte view reads, turn bytes into hex text and
 * classify MAC addresses from such text.
 */
#include "xml/field_reader.h"

namespace wlandec {

void ByteView::CopyAtEdge(int64_t pos, uint8_t* out, int32_t n) const {
  for (int32_t i = 0; i < n; ++i) out[i] = u8(pos + i);
}

// Writes 2 * count characters and no terminator; the result is always 0.
int32_t BytesToHex(const uint8_t* src, char* dst, int32_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int32_t i = 0; i < count; ++i) {
    dst[2 * i] = kDigits[src[i] >> 4];
    dst[2 * i + 1] = kDigits[src[i] & 0x0F];
  }
  return 0;
}

bool IsBroadcastAddress(const char* text) {
  if (text == nullptr) return false;
  for (int i = 0; i < 12; ++i)
    if (text[i] != 'F') return false;
  return true;
}

bool IsGroupAddress(const char* text) {
  if (text == nullptr || IsBroadcastAddress(text)) return false;
  // The second digit holds the first octet's low bit, the group bit: 01 is odd, so group.
  switch (text[1]) {
    case '1': case '3': case '5': case '7': case '9':
    case 'B': case 'D': case 'F': case 'b': case 'd': case 'f':
      return true;
    default:
      return false;
  }
}

}  // namespace wlandec
