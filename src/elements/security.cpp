// STUB: rendered as unknown elements until this family is decoded.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeChallengeText(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(16, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeRsn(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(48, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeWapi(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(68, pos, xml, length);
}

}  // namespace wlandec
