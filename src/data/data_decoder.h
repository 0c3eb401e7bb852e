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
  // Built for one frame: every field is set once, here.
  DataFrameDecoder(const FrameHeader& header, Records& records)
      : rec_(&records),
        length_after_fc_(header.length_after_fc),
        body_start_(header.body_start),
        subtype_(header.subtype),
        to_ds_(header.to_ds),
        from_ds_(header.from_ds),
        fcs_present_(header.fcs_present),
        captured_length_(header.captured_length),
        fcs_invalid_(header.fcs_invalid),
        fcs_position_(header.end() - 4) {}

  int32_t Decode(FieldCursor& cursor, XmlText& xml);

 private:
  int32_t DecodeHeader(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeTrailer(FieldCursor& cursor, XmlText& xml);
  int32_t end() const { return body_start_ + length_after_fc_; }

  Records* rec_;
  int32_t length_after_fc_;
  int32_t body_start_;
  int32_t subtype_;
  int32_t to_ds_;
  int32_t from_ds_;
  int32_t fcs_present_;
  int32_t captured_length_;
  int32_t fcs_invalid_;
  int32_t fcs_position_;
};

}  // namespace wlandec
