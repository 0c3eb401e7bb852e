// STUB: rendered as unknown elements until this family is decoded.
#include "management/management_decoder.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodePowerConstraint(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(32, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodePowerCapability(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(33, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeTpcRequest(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(34, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeTpcReport(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(35, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeSupportedChannels(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(36, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeChannelSwitchAnnouncement(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(37, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeMeasurementRequest(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(38, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeMeasurementReport(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(39, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeQuiet(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(40, pos, xml, length);
}

int32_t ManagementFrameDecoder::DecodeIbssDfs(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderUnknownElement(41, pos, xml, length);
}

}  // namespace wlandec
