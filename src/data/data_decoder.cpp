// STUB: the data frame decoder comes next.
#include "data/data_decoder.h"

namespace wlandec {

int32_t DataFrameDecoder::Decode(FieldCursor&, XmlText&, const FrameHeader&, Records& records) {
  rec_ = &records;
  return 1;
}

}  // namespace wlandec
