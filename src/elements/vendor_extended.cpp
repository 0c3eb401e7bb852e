// STUB: rendered as unknown elements until this family is decoded.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeExtendedCapabilities(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(127, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeVendorSpecific(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(221, pos, xml, length);
}

}  // namespace wlandec
