// Element dispatch: the decoder of every Element ID, or none (unknown element).
#pragma once

#include <array>

#include "management/management_decoder.h"

namespace wlandec {

// Indexed by Element ID; null for an unknown element.
extern const std::array<ManagementFrameDecoder::ElementDecoder, 256> kElementDecoders;

inline ManagementFrameDecoder::ElementDecoder ElementDecoderFor(uint8_t id) { return kElementDecoders[id]; }

}  // namespace wlandec
