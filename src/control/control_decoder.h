// ControlFrameDecoder: frames of type 1 (IEEE 802.11-2020, 9.3.1), after
// frame control. Picks the decoder of the subtype, writes its header fields,
// fills the address slots of the records, classifies the receiver and writes
// the FCS and, for the subtypes the host appends one to, the DataTextSize
// trailer.
#pragma once

#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "frame_header.h"
#include "records.h"
#include "xml_text.h"

namespace wlandec {

class ControlFrameDecoder {
 public:
  // Built for one frame.
  ControlFrameDecoder(const FrameHeader& header, const Records& rec) : header_(header), rec_(rec) {}

  // Decodes the frame after frame control.
  void Decode(FieldCursor& cursor, XmlText& xml);

 private:
  using SubtypeDecoder = void (ControlFrameDecoder::*)(FieldCursor&, XmlText&);

  // The decoder of a subtype (0..15), or none for the reserved subtypes.
  static SubtypeDecoder DecoderFor(int32_t subtype);

  void DecodeUnknownSubtype(FieldCursor& cursor, XmlText& xml);
  // Subtype 7 (Control Wrapper): the wrapped frame is not rendered, only the FCS.
  void DecodeFcsOnly(FieldCursor& cursor, XmlText& xml);
  // PS-Poll, RTS, CTS, ACK, CF-End and CF-End + CF-Ack, from their layouts;
  // one instance per subtype, so the layout's slots and rules are constants.
  template <int32_t Subtype>
  void DecodeSimpleFrame(FieldCursor& cursor, XmlText& xml);
  // Block Ack Request and Block Ack (block_ack.cpp).
  void DecodeBlockAckRequest(FieldCursor& cursor, XmlText& xml);
  void DecodeBlockAck(FieldCursor& cursor, XmlText& xml);
  void DecodeBlockAckFrame(FieldCursor& cursor, XmlText& xml, std::string_view element, std::string_view control);
  // Duration, RA, TA and the control field with its TID walk, shared by both.
  void DecodeBlockAckCommon(FieldCursor& cursor, XmlText& xml, std::string_view control_tag);

  // The FCS line of the subtype (in front of the trailer when one follows);
  // the cursor passes the FCS whenever one is captured.
  void FcsItem(FieldCursor& cursor, XmlText& xml) const;
  // The DataTextSize trailer, for the subtypes and trailer modes that carry one.
  void TrailerItem(const FieldCursor& cursor, XmlText& xml) const;
  void ReadTrailer(const FieldCursor& cursor, XmlText& xml) const;

  // The last 4 captured bytes, where the FCS sits unless a trailer follows it.
  int32_t fcs_position() const { return header_.end() - 4; }

  const FrameHeader& header_;
  const Records& rec_;
};

}  // namespace wlandec
