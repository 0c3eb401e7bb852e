// DataFrameDecoder: frames of type 2, every subtype alike.
#pragma once

#include <cstdint>

#include "core/frame_header.h"
#include "xml/field_reader.h"
#include "xml/xml_text.h"

namespace wlandec {

class DataFrameDecoder {
 public:
  int32_t Decode(FieldCursor& cursor, XmlText& xml, const FrameHeader& header, Records& records);

 private:
  Records* rec_ = nullptr;
  int32_t length_after_fc_ = 0;
  int32_t body_start_ = 0;
  int32_t subtype_ = -999999;
  int32_t to_ds_ = 0;
  int32_t from_ds_ = 0;
  int32_t fcs_present_ = 0;
  int32_t captured_length_ = 0;
  int32_t fcs_invalid_ = 0;
  int32_t fcs_position_ = 0;
};

}  // namespace wlandec
