// The capture library's row of a frame as a binding reads it: its layout
// checked here, its fields and columns from the column table.
#include <cstddef>
#include <cstdint>

#include "frame_columns.h"
#include "wlandec/capture.h"

static_assert(sizeof(wlandec_frame_row) == WLANDEC_FRAME_ROW_SIZE, "frame row size");
static_assert(offsetof(wlandec_frame_row, info) == 136, "frame row: info offset");
static_assert(offsetof(wlandec_frame_row, airp) == 425, "frame row: airp offset");
static_assert(offsetof(wlandec_frame_row, da) == 516, "frame row: da offset");
static_assert(offsetof(wlandec_frame_row, radio_frequency) == 640, "frame row: radio facts offset");
static_assert(offsetof(wlandec_frame_row, rate_kbps) == 656, "frame row: rate offset");
static_assert(offsetof(wlandec_frame_row, reserved_radio) == 688, "frame row: radio facts reserve offset");
static_assert(offsetof(wlandec_frame_row, reserved3) == 736, "frame row: radio facts size");

extern "C" size_t wlandec_frame_row_size(void) { return sizeof(wlandec_frame_row); }

extern "C" const wlandec_field* wlandec_frame_row_fields(size_t* count) {
  return wlandec::capture::FrameRowFields(count);
}
