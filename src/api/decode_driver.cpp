// The decode driver: one captured frame through capture header, frame
// control and its frame decoder, inside the "Message" element.
#include "capture/capture_headers.h"
#include "core/records.h"
#include "core/wlan_decoder.h"

namespace wlandec {

int32_t WlanDecoder::Decode(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                            XmlText& xml) {
  capture_header_kind = decode_flags & WLANDEC_KIND_MASK;
  header.trailer_mode = (decode_flags >> WLANDEC_TRAILER_MODE_SHIFT) & WLANDEC_TRAILER_MODE_MASK;
  // More than the working copy holds (or a negative length) is not decoded,
  // just as an unknown capture header is not.
  if (captured_length < 0 || captured_length > kWorkingCopySize) {
    xml.Open("Message");
    xml.Close("Message");
    return 0;
  }
  header.captured_length = captured_length;
  header.length_after_fc = captured_length;
  FieldCursor cursor{ByteView{captured, captured_length}, 0};

  xml.Open("Message");
  switch (capture_header_kind) {
    case WLANDEC_KIND_PPI:
      DecodePpiHeader(*this, cursor, xml);
      header.length_after_fc -= kPpiHeaderSize;
      break;
    case WLANDEC_KIND_METADATA:
      DecodeMetadataHeader(*this, cursor, xml);
      header.length_after_fc -= kMetadataHeaderSize;
      break;
    case WLANDEC_KIND_RADIOTAP:
      DecodeRadiotapHeader(*this, cursor, xml);
      header.length_after_fc -= kRadiotapHeaderSize;
      break;
    case WLANDEC_KIND_NONE:
      break;
    default:
      xml.Close("Message");
      return 0;
  }
  if (!DecodeFrameControl(cursor, xml)) {
    xml.Close("Message");
    return 0;
  }

  Records records{mi_, ai_};
  try {
    switch (header.frame_type) {
      case 0: ManagementFrameDecoder(header, records).Decode(cursor, xml); break;
      case 1: ControlFrameDecoder(header, records).Decode(cursor, xml); break;
      default: DataFrameDecoder(header, records).Decode(cursor, xml); break;
    }
  } catch (...) {
    xml.Close("Message");
    return 0;
  }
  xml.Close("Message");

  // A frame flagged with a bad FCS whose decode did not consume exactly the
  // captured bytes is damaged beyond its FCS.
  if (header.frame_type != 2 && header.fcs_invalid == 1 && cursor.pos != captured_length)
    mi_.Put32(mi::FcsStatus, 2);
  return 1;
}

}  // namespace wlandec
