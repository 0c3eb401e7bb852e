// WlanDecoder: the context of one decoding call. It lives on the export's
// stack, decodes exactly one frame and is gone when the export returns.
#pragma once

#include <cstdint>

#include "control/control_decoder.h"
#include "core/frame_header.h"
#include "core/records.h"
#include "data/data_decoder.h"
#include "management/management_decoder.h"
#include "xml/field_reader.h"
#include "xml/xml_text.h"

namespace wlandec {

// Fixed sizes of the capture headers, the amount the driver deducts from the
// frame length after each.
inline constexpr int32_t kPpiHeaderSize = 32;
inline constexpr int32_t kMetadataHeaderSize = 32;
inline constexpr int32_t kRadiotapHeaderSize = 26;

class WlanDecoder {
 public:
  // The records are the caller's or the export's own; they must be zeroed.
  WlanDecoder(uint8_t* message_info, uint8_t* airp_info) : mi_(message_info), ai_(airp_info) {}

  // The decode driver: 1 when a management, control or data frame was
  // handed to its decoder and finished.
  int32_t Decode(int32_t decode_flags, int32_t captured_length, const uint8_t* captured, XmlText& xml);

  // Frame control: renders the field and fills the frame-kind fields and the
  // records; false for the reserved frame type 3.
  bool DecodeFrameControl(FieldCursor& cursor, XmlText& xml);

  MessageInfoRecord& mi() { return mi_; }
  AirpInfoRecord& ai() { return ai_; }

  // The header fields, in the order the frame decoders receive them.
  FrameHeader header;
  int32_t capture_header_kind = 0;

 private:
  MessageInfoRecord mi_;
  AirpInfoRecord ai_;
  // The frame decoders are built in Decode, only the one of the frame's type.
};

}  // namespace wlandec
