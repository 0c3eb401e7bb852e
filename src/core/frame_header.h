// What the capture header and frame control found out about the frame, as
// every frame decoder reads it.
#pragma once

#include <cstdint>

namespace wlandec {

struct FrameHeader {
  int32_t frame_type = 0;
  int32_t subtype = 0;
  int32_t from_ds = 0;
  int32_t to_ds = 0;
  int32_t body_start = 0;       // offset right after frame control
  int32_t length_after_fc = 0;  // captured length less capture header and frame control
  int32_t captured_length = 0;  // the length argument: header, frame, FCS and trailer
  int32_t fcs_invalid = 0;      // PPI flags bit 2
  int32_t fcs_present = 0;      // PPI flags bit 0
  int32_t trailer_mode = 0;     // bits 4..11 of DecodeFlags

  // End of the captured data.
  int32_t end() const { return body_start + length_after_fc; }
};

}  // namespace wlandec
