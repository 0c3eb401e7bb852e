// The library's C interface. Every decoding export builds a WlanDecoder on
// its stack; records are written in place, the text straight into the
// caller's buffer, and nothing is allocated.
#include <cstddef>
#include <cstring>

#include "message_names.h"
#include "record_clear.h"
#include "wlan_decoder.h"
#include "wlandec/wlandec.h"

using wlandec::ClearRecord;
using wlandec::WlanDecoder;
using wlandec::XmlText;

namespace {

// Records a call fills but does not hand out. Left uninitialised and zeroed
// only where needed: a value-initialised block costs more than the decode of
// a short frame. The decoders only ever write AirpInfo (no field of it is
// read back), so a scratch AirpInfo is not zeroed at all; MessageInfo fields
// are read back (counts, flags) and always start at zero.
struct LocalRecords {
  uint8_t mi[sizeof(MessageInfo)];
  uint8_t ai[sizeof(AirpInfo)];
};

XmlText TextSink(char* xml, int32_t capacity) {
  return xml != nullptr && capacity > 0 ? XmlText(xml, static_cast<std::size_t>(capacity)) : XmlText();
}

int32_t DecodeToText(int32_t flags, int32_t length, const uint8_t* captured, int32_t* text_length, char* xml,
                     int32_t capacity, uint8_t* mi, uint8_t* ai) {
  XmlText text = TextSink(xml, capacity);
  WlanDecoder decoder(mi, ai);
  const int32_t result = decoder.Decode(flags, length, captured, text);
  text.Finish();
  if (text_length != nullptr) *text_length = static_cast<int32_t>(text.length());
  return result;
}

}  // namespace

extern "C" {

WLANDEC_API int32_t WLANDEC_CALL WLAN_DecodeEx(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                                               int32_t* text_length, char* xml, int32_t capacity) {
  if (captured == nullptr) return 0;
  LocalRecords local;
  ClearRecord<sizeof local.mi>(local.mi);
  return DecodeToText(decode_flags, captured_length, captured, text_length, xml, capacity, local.mi, local.ai);
}

WLANDEC_API int32_t WLANDEC_CALL WLAN_Decode(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                                             int32_t* text_length, char* xml) {
  return WLAN_DecodeEx(decode_flags, captured_length, captured, text_length, xml, WLANDEC_TEXT_CAPACITY);
}

WLANDEC_API int32_t WLANDEC_CALL GetMessageInfo(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                                                MessageInfo* info) {
  if (captured == nullptr || info == nullptr) return 0;
  LocalRecords local;
  auto* mi = reinterpret_cast<uint8_t*>(info);
  ClearRecord<sizeof(MessageInfo)>(mi);
  XmlText none;
  WlanDecoder decoder(mi, local.ai);
  decoder.Decode(decode_flags, captured_length, captured, none);
  return 1;
}

WLANDEC_API int32_t WLANDEC_CALL GetAirpInfo(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                                             AirpInfo* info) {
  if (captured == nullptr || info == nullptr) return 0;
  LocalRecords local;
  ClearRecord<sizeof local.mi>(local.mi);
  auto* ai = reinterpret_cast<uint8_t*>(info);
  ClearRecord<sizeof(AirpInfo)>(ai);
  XmlText none;
  WlanDecoder decoder(local.mi, ai);
  decoder.Decode(decode_flags, captured_length, captured, none);
  return 1;
}

WLANDEC_API int32_t WLANDEC_CALL GetMessageInfoAndAirpInfo(int32_t decode_flags, int32_t captured_length,
                                                           const uint8_t* captured, MessageInfo* info, AirpInfo* airp) {
  if (captured == nullptr || info == nullptr || airp == nullptr) return 0;
  // The decoders never read AirpInfo back and start MessageInfo at zero:
  // one decode into both gives each record as its own call does.
  auto* mi = reinterpret_cast<uint8_t*>(info);
  auto* ai = reinterpret_cast<uint8_t*>(airp);
  ClearRecord<sizeof(MessageInfo)>(mi);
  ClearRecord<sizeof(AirpInfo)>(ai);
  XmlText none;
  WlanDecoder decoder(mi, ai);
  decoder.Decode(decode_flags, captured_length, captured, none);
  return 1;
}

WLANDEC_API int32_t WLANDEC_CALL GetMessageInfoAndXMLEx(int32_t decode_flags, int32_t captured_length,
                                                        const uint8_t* captured, int32_t* text_length, char* xml,
                                                        int32_t capacity, MessageInfo* info) {
  if (captured == nullptr) return 0;
  LocalRecords local;
  uint8_t* mi = local.mi;
  if (info != nullptr) mi = reinterpret_cast<uint8_t*>(info);
  ClearRecord<sizeof(MessageInfo)>(mi);
  DecodeToText(decode_flags, captured_length, captured, text_length, xml, capacity, mi, local.ai);
  return 1;
}

WLANDEC_API int32_t WLANDEC_CALL GetMessageInfoAndXML(int32_t decode_flags, int32_t captured_length,
                                                      const uint8_t* captured, int32_t* text_length, char* xml,
                                                      MessageInfo* info) {
  return GetMessageInfoAndXMLEx(decode_flags, captured_length, captured, text_length, xml, WLANDEC_TEXT_CAPACITY, info);
}

WLANDEC_API const char* WLANDEC_CALL GetSubtypeName(int32_t type_subtype_code, int32_t* length) {
  const std::string_view name = wlandec::SubtypeNameOfCode(type_subtype_code);
  if (length != nullptr) *length = static_cast<int32_t>(name.size());
  return name.data();  // every name is a NUL-terminated literal
}

}  // extern "C"
