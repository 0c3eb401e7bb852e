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
static_assert(offsetof(wlandec_frame_row, code) == 608, "frame row: exchange facts offset");
static_assert(offsetof(wlandec_frame_row, eapol_kind) == 639, "frame row: exchange facts end");
static_assert(offsetof(wlandec_frame_row, radio_facts) == 640, "frame row: radio facts offset");

extern "C" size_t wlandec_frame_row_size(void) { return sizeof(wlandec_frame_row); }

extern "C" const wlandec_field* wlandec_frame_row_fields(size_t* count) {
  return wlandec::capture::FrameRowFields(count);
}
