// DataFrameDecoder: frames of type 2 (IEEE 802.11-2020, 9.3.2.1), every
// subtype alike. Renders the MAC header up to the sequence control and the
// 6 bytes behind it, fills the address and sequence slots of the records,
// classifies the destination and reads the FCS and the DataTextSize trailer
// that every captured data frame ends with.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "frame_header.h"
#include "records.h"
#include "xml_text.h"

namespace wlandec {

class DataFrameDecoder {
 public:
  // Built for one frame.
  DataFrameDecoder(const FrameHeader& header, const Records& rec) : header_(header), rec_(rec) {}

  void Decode(FieldCursor& cursor, XmlText& xml);

 private:
  void DecodeHeader(FieldCursor& cursor, XmlText& xml);
  void DecodeTrailer(FieldCursor& cursor, XmlText& xml);

  const FrameHeader& header_;
  const Records& rec_;
};

}  // namespace wlandec
