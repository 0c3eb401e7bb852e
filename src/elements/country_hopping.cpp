// STUB: rendered as unknown elements until this family is decoded.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeCountry(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(7, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeHoppingPatternParameters(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(8, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeHoppingPatternTable(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(9, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeRequest(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(10, pos, xml, length);
}

}  // namespace wlandec
