// ControlFrameDecoder: frames of type 1 (IEEE 802.11-2020, 9.3.1), after
// frame control. Picks the decoder of the subtype, writes its header fields,
// fills the address slots of the records, classifies the receiver and writes
// the FCS and, for the subtypes the host appends one to, the DataTextSize
// trailer.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/frame_header.h"
#include "xml/field_reader.h"
#include "xml/xml_text.h"

namespace wlandec {

class ControlFrameDecoder {
 public:
  // Built for one frame: every field is set once, here.
  ControlFrameDecoder(const FrameHeader& header, Records& records)
      : rec_(&records),
        body_start_(header.body_start),
        frame_type_(header.frame_type),
        subtype_(header.subtype),
        length_after_fc_(header.length_after_fc),
        fcs_present_(header.fcs_present),
        captured_length_(header.captured_length),
        fcs_position_(header.end() - 4),
        trailer_mode_(header.trailer_mode) {}

  // Decodes the frame after frame control; 1 when the subtype is known.
  int32_t Decode(FieldCursor& cursor, XmlText& xml);

 private:
  using SubtypeDecoder = int32_t (ControlFrameDecoder::*)(FieldCursor&, XmlText&);

  // The decoder of a subtype, or none for the reserved subtypes.
  static SubtypeDecoder DecoderFor(int32_t subtype);

  int32_t Dispatch(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeUnknownSubtype(FieldCursor& cursor, XmlText& xml);
  // Subtype 7 (Control Wrapper): the wrapped frame is not rendered, only the FCS.
  int32_t DecodeFcsOnly(FieldCursor& cursor, XmlText& xml);
  // PS-Poll, RTS, CTS, ACK, CF-End and CF-End + CF-Ack, from their layouts;
  // one instance per subtype, so the layout's slots and rules are constants.
  template <int32_t Subtype>
  int32_t DecodeSimpleFrame(FieldCursor& cursor, XmlText& xml);
  // Block Ack Request and Block Ack (block_ack.cpp).
  int32_t DecodeBlockAckRequest(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeBlockAck(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeBlockAckFrame(FieldCursor& cursor, XmlText& xml, std::string_view element,
                              std::string_view control);
  // Duration, RA, TA and the control field with its TID walk, shared by both.
  void DecodeBlockAckCommon(FieldCursor& cursor, XmlText& xml, std::string_view control_tag);

  // The FCS line of the subtype (in front of the trailer when one follows);
  // the cursor passes the FCS whenever one is captured.
  void FcsItem(FieldCursor& cursor, XmlText& xml) const;
  // The DataTextSize trailer, for the subtypes and trailer modes that carry one.
  void TrailerItem(const FieldCursor& cursor, XmlText& xml);
  void ReadTrailer(const FieldCursor& cursor, XmlText& xml);

  int32_t end() const { return body_start_ + length_after_fc_; }

  Records* rec_;
  int32_t body_start_;
  int32_t frame_type_;
  int32_t subtype_;
  int32_t length_after_fc_;
  int32_t fcs_present_;
  int32_t captured_length_;
  int32_t fcs_position_;
  int32_t trailer_mode_;
};

}  // namespace wlandec
