// STUB: the control frame decoder comes next.
#include "control/control_decoder.h"

namespace wlandec {

int32_t ControlFrameDecoder::Decode(FieldCursor&, XmlText&, const FrameHeader&, Records& records) {
  rec_ = &records;
  return 1;
}

}  // namespace wlandec
