// STUB: rendered as unknown elements until this family is decoded.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeBssLoad(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(11, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeEdcaParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(12, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeTspec(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(13, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeTclas(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(14, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeSchedule(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(15, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeTsDelay(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(43, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeTclasProcessing(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(44, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeQosCapability(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(46, pos, xml, length);
}

}  // namespace wlandec
