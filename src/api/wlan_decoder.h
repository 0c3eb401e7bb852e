// WlanDecoder: the context of one decoding call. It lives on the export's
// stack, decodes exactly one frame and is gone when the export returns.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "frame_header.h"
#include "ppi_common.h"
#include "records.h"
#include "xml_text.h"

namespace wlandec {

class WlanDecoder {
 public:
  // The records are the caller's or the export's own; they must be zeroed.
  WlanDecoder(uint8_t* message_info, uint8_t* airp_info)
      : rec_{MessageInfoRecord(message_info), AirpInfoRecord(airp_info)} {}

  // The decode driver: 1 when a management, control or data frame was
  // handed to its decoder and finished.
  int32_t Decode(int32_t decode_flags, int32_t captured_length, const uint8_t* captured, XmlText& xml);
  // The records of Decode without text, for bytes that begin with the
  // library's PPI header whose fields the caller wrote from common: the
  // header is taken from common, unread. Other kinds, and lengths the
  // header does not fit in, go through Decode.
  int32_t DecodeRecordsBehindPpi(const PpiCommon& common, int32_t decode_flags, int32_t captured_length,
                                 const uint8_t* captured);

 private:
  // From frame control on, the cursor on it: frame control and the frame
  // decoder, then the Message element's end.
  int32_t DecodeFrame(FieldCursor& cursor, XmlText& xml);

  // Frame control: renders the field and fills the frame-kind fields and the
  // records; false for the reserved frame type 3.
  bool DecodeFrameControl(FieldCursor& cursor, XmlText& xml);

  // Filled in by the capture header and frame control, read by the frame decoder.
  FrameHeader header_;
  Records rec_;
};

}  // namespace wlandec
