// STUB: the management frame decoder comes next.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::Decode(FieldCursor&, XmlText&, const FrameHeader&, Records& records) {
  mi_ = &records.mi;
  ai_ = &records.ai;
  return 1;
}

}  // namespace wlandec
