// The capture library's way into the decoder for records without text. It
// builds the library's 32-byte PPI header itself from the capture header it
// has already read, so it hands over the header's fields as they are and
// the decoder starts at the 802.11 header instead of reading them back.
// Not exported: the capture library links the decoder's layers in.
#pragma once

#include <cstdint>

#include "ppi_common.h"
#include "wlandec/wlandec.h"

namespace wlandec {

// GetMessageInfoAndAirpInfo of the bytes, but for kind PPI (of 32 bytes or
// more) the header's 802.11-Common fields are common, whose values the
// caller wrote into bytes 0..31: the records come out byte for byte the
// same. airp may be null (the AirpInfo is not wanted). 0 when captured or
// info is null.
int32_t RecordsBehindPpi(const PpiCommon& common, int32_t decode_flags, int32_t captured_length,
                         const uint8_t* captured, MessageInfo* info, AirpInfo* airp);

}  // namespace wlandec
