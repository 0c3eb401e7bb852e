#include "crc32.h"

#include <libdeflate.h>

namespace wlandec::capture {

uint32_t Crc32(const uint8_t* data, std::size_t length, uint32_t crc) {
  return length == 0 ? crc : libdeflate_crc32(crc, data, length);
}

bool FcsMatches(const uint8_t* frame, std::size_t length) {
  if (length < 4) return false;
  return Crc32(frame, length - 4) == StoredFcs(frame + length - 4);
}

}  // namespace wlandec::capture
