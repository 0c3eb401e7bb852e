// The decode driver: one captured frame through capture header, frame
// control and its frame decoder, inside the "Message" element.
#include "capture_decoders.h"
#include "control_decoder.h"
#include "data_decoder.h"
#include "management_decoder.h"
#include "wlan_decoder.h"

namespace wlandec {

int32_t WlanDecoder::Decode(int32_t decode_flags, int32_t captured_length, const uint8_t* captured, XmlText& xml) {
  const int32_t capture_header_kind = decode_flags & WLANDEC_KIND_MASK;
  header_.trailer_mode = (decode_flags >> WLANDEC_TRAILER_MODE_SHIFT) & WLANDEC_TRAILER_MODE_MASK;
  // More than the working copy holds (or a negative length) is not decoded,
  // just as an unknown capture header is not.
  if (captured_length < 0 || captured_length > kWorkingCopySize) {
    xml.Open("Message");
    xml.Close("Message");
    return 0;
  }
  header_.captured_length = captured_length;
  header_.length_after_fc = captured_length;
  FieldCursor cursor{ByteView{captured, captured_length}, 0};

  xml.Open("Message");
  switch (capture_header_kind) {
    case WLANDEC_KIND_PPI:
      DecodePpiHeader(cursor, xml, header_, rec_);
      header_.length_after_fc -= kPpiHeaderSize;
      break;
    case WLANDEC_KIND_METADATA:
      DecodeMetadataHeader(cursor, xml, rec_);
      header_.length_after_fc -= kMetadataHeaderSize;
      break;
    case WLANDEC_KIND_RADIOTAP:
      DecodeRadiotapHeader(cursor, xml);
      header_.length_after_fc -= kRadiotapHeaderSize;
      break;
    case WLANDEC_KIND_NONE: break;
    default: xml.Close("Message"); return 0;
  }
  return DecodeFrame(cursor, xml);
}

int32_t WlanDecoder::DecodeRecordsBehindPpi(const PpiCommon& common, int32_t decode_flags, int32_t captured_length,
                                            const uint8_t* captured) {
  XmlText none;
  if ((decode_flags & WLANDEC_KIND_MASK) != WLANDEC_KIND_PPI || captured_length < kPpiHeaderSize ||
      captured_length > kWorkingCopySize)
    return Decode(decode_flags, captured_length, captured, none);
  header_.trailer_mode = (decode_flags >> WLANDEC_TRAILER_MODE_SHIFT) & WLANDEC_TRAILER_MODE_MASK;
  header_.captured_length = captured_length;
  header_.length_after_fc = captured_length - kPpiHeaderSize;
  FieldCursor cursor{ByteView{captured, captured_length}, kPpiHeaderSize};
  ApplyPpiCommon(common, header_, rec_);
  return DecodeFrame(cursor, none);
}

int32_t WlanDecoder::DecodeFrame(FieldCursor& cursor, XmlText& xml) {
  if (!DecodeFrameControl(cursor, xml)) {
    xml.Close("Message");
    return 0;
  }

  switch (header_.frame_type) {
    case 0: ManagementFrameDecoder(header_, rec_).Decode(cursor, xml); break;
    case 1: ControlFrameDecoder(header_, rec_).Decode(cursor, xml); break;
    default: DataFrameDecoder(header_, rec_).Decode(cursor, xml); break;
  }
  xml.Close("Message");

  // A frame flagged with a bad FCS whose decode did not consume exactly the
  // captured bytes is damaged beyond its FCS.
  if (header_.frame_type != 2 && header_.fcs_invalid == 1 && cursor.pos != header_.captured_length)
    rec_.mi.Put32(mi::FcsStatus, 2);
  return 1;
}

}  // namespace wlandec
