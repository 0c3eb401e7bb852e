// STUB: the header is skipped until its decoder is built.
#include "capture/capture_headers.h"
#include "core/wlan_decoder.h"

namespace wlandec {

int32_t DecodeMetadataHeader(WlanDecoder&, FieldCursor& cursor, XmlText&) {
  cursor.pos += 32;
  return 1;
}

}  // namespace wlandec
