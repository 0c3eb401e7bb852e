/*
 * The slow path of ByteView::copy: each byte takes its own bounds check.
 */
#include "bytes.h"

namespace wlandec {

void ByteView::CopyAtEdge(int64_t pos, uint8_t* out, int32_t n) const {
  for (int32_t i = 0; i < n; ++i) out[i] = u8(pos + i);
}

}  // namespace wlandec
