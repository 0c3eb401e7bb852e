// The capture library's row of a frame as a binding reads it: its layout
// checked here, its fields and columns from the column table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame_columns.h"
#include "wlandec/capture.h"

// Pins the byte layout of wlandec_frame_row at compile time, so that a binding reading rows by
// fixed offsets can't drift from the struct: moving a checked field stops the build. The functions
// below give a binding the row's size, its field table and a single field's text, the last through
// the column table's CSV writer.
static_assert(sizeof(wlandec_frame_row) == WLANDEC_FRAME_ROW_SIZE, "frame row size");
static_assert(offsetof(wlandec_frame_row, info) == 136, "frame row: info offset");
static_assert(offsetof(wlandec_frame_row, airp) == 425, "frame row: airp offset");
static_assert(offsetof(wlandec_frame_row, da) == 516, "frame row: da offset");
static_assert(offsetof(wlandec_frame_row, security_label) == 544, "frame row: security_label offset");
static_assert(offsetof(wlandec_frame_row, akm_suites) == 580, "frame row: akm_suites offset");
static_assert(offsetof(wlandec_frame_row, reserved_security) + 4 == 608, "frame row: security facts end at 608");
static_assert(offsetof(wlandec_frame_row, code) == 608, "frame row: exchange facts offset");
static_assert(offsetof(wlandec_frame_row, eapol_kind) == 639, "frame row: exchange facts end");
static_assert(offsetof(wlandec_frame_row, radio_frequency) == 640, "frame row: radio facts offset");
static_assert(offsetof(wlandec_frame_row, rate_kbps) == 656, "frame row: rate offset");
static_assert(offsetof(wlandec_frame_row, reserved_radio) == 688, "frame row: radio facts reserve offset");
static_assert(offsetof(wlandec_frame_row, reserved3) == 736, "frame row: radio facts size");

extern "C" size_t wlandec_frame_row_size(void) { return sizeof(wlandec_frame_row); }

extern "C" const wlandec_field* wlandec_frame_row_fields(size_t* count) {
  return wlandec::capture::FrameRowFields(count);
}

extern "C" int wlandec_frame_row_text(const wlandec_frame_row* row, size_t field, char* text, size_t size) {
  using wlandec::capture::kFrameColumns;
  // The range check must come before the table is indexed; a column without a CSV writer also
  // gives -1.
  if (row == nullptr || field >= wlandec::capture::kFrameColumnCount || kFrameColumns[field].csv == nullptr) return -1;
  // The row's 32 bytes of the SSID element stand for its whole body.
  const std::size_t ssid = row->ssid_length < sizeof row->ssid ? row->ssid_length : sizeof row->ssid;
  // The caller's row is const, so the limited SSID length goes into a copy, which the frame below
  // points into.
  wlandec_frame_row shown = *row;
  shown.ssid_length = static_cast<uint8_t>(ssid);
  const wlandec_frame frame = {&shown, nullptr, shown.ssid, ""};
  const std::string_view out = wlandec::capture::CsvTextOf(kFrameColumns[field].csv, frame);
  if (text != nullptr && size != 0) {
    // One byte is kept for the terminator: a 10-byte text in a room of 8 is cut to 7 bytes and a
    // zero.
    const std::size_t n = out.size() < size - 1 ? out.size() : size - 1;
    std::memcpy(text, out.data(), n);
    text[n] = '\0';
  }
  // The full length is returned even when the text was cut, so a call with null text measures it
  // first.
  return out.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(out.size());
}
