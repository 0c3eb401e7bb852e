// DataFrameDecoder: frames of type 2 (IEEE 802.11-2020, 9.3.2.1), every
// subtype alike. Renders the MAC header up to the sequence control and the
// 6 bytes behind it, fills the address and sequence slots of the records,
// classifies the destination and reads the FCS and the DataTextSize trailer
// that every captured data frame ends with.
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
  int32_t DecodeHeader(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeTrailer(FieldCursor& cursor, XmlText& xml);
  int32_t end() const { return body_start_ + length_after_fc_; }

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
