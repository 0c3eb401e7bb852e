#include "records_entry.h"

#include "record_clear.h"
#include "wlan_decoder.h"

namespace wlandec {

int32_t RecordsBehindPpi(const PpiCommon& common, int32_t decode_flags, int32_t captured_length,
                         const uint8_t* captured, MessageInfo* info, AirpInfo* airp) {
  if (captured == nullptr || info == nullptr) return 0;
  // As in GetMessageInfo: the decoders never read AirpInfo back, so a
  // scratch one needs no zeroing.
  uint8_t scratch[sizeof(AirpInfo)];
  auto* mi = reinterpret_cast<uint8_t*>(info);
  uint8_t* ai = scratch;
  ClearRecord<sizeof(MessageInfo)>(mi);
  if (airp != nullptr) {
    ai = reinterpret_cast<uint8_t*>(airp);
    ClearRecord<sizeof(AirpInfo)>(ai);
  }
  WlanDecoder decoder(mi, ai);
  decoder.DecodeRecordsBehindPpi(common, decode_flags, captured_length, captured);
  return 1;
}

}  // namespace wlandec
