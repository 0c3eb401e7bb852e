// STUB: rendered as unknown elements until this family is decoded.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeFhParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(2, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeDsParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(3, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeCfParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(4, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeTim(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(5, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeIbssParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(6, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeErpInformation(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(42, pos, xml, length);
}

}  // namespace wlandec
