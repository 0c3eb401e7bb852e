// ControlFrameDecoder: frames of type 1, after frame control.
#pragma once

#include <cstdint>

#include "core/frame_header.h"
#include "xml/field_reader.h"
#include "xml/xml_text.h"

namespace wlandec {

class ControlFrameDecoder {
 public:
  // Decodes the frame after frame control; 1 when the subtype is known.
  int32_t Decode(FieldCursor& cursor, XmlText& xml, const FrameHeader& header, Records& records);

 private:
  int32_t Dispatch(FieldCursor& cursor, XmlText& xml);

  Records* rec_ = nullptr;
  int32_t body_start_ = 0;
  int32_t frame_type_ = 0;
  int32_t subtype_ = 0;
  int32_t length_after_fc_ = 0;
  int32_t fcs_present_ = 0;
  int32_t captured_length_ = 0;
  int32_t fcs_position_ = 0;
  int32_t trailer_mode_ = 0;
};

}  // namespace wlandec
