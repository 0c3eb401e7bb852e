// Element dispatch: the decoder of every Element ID, or none (unknown element).
#pragma once

#include "management/management_decoder.h"

namespace wlandec {

ManagementFrameDecoder::ElementDecoder ElementDecoderFor(uint8_t id);

}  // namespace wlandec
