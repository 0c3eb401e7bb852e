// STUB: rendered as unknown elements until this family is decoded.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeSsid(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(0, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeSupportedRates(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(1, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeExtendedSupportedRates(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(50, pos, xml, length);
}

}  // namespace wlandec
