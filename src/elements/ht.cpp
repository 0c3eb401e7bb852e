// STUB: rendered as unknown elements until this family is decoded.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeHtCapabilities(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(45, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeHtInformation(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(61, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeSecondaryChannelOffset(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(62, pos, xml, length);
}

}  // namespace wlandec
