// STUB: the header is skipped until its decoder is built.
#include "capture/capture_headers.h"
#include "core/wlan_decoder.h"

namespace wlandec {

int32_t DecodeRadiotapHeader(WlanDecoder&, FieldCursor& cursor, XmlText&) {
  cursor.pos += 26;
  return 1;
}

}  // namespace wlandec
