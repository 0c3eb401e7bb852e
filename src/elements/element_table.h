// Element dispatch: the decoder of every Element ID that has one.
#pragma once

#include <array>
#include <cstdint>

#include "element_decoders.h"

namespace wlandec {

// Indexed by Element ID; null for an element without a decoder of its own.
extern const std::array<ElementDecoder, 256> kElementIndex;

inline ElementDecoder ElementDecoderFor(uint8_t id) { return kElementIndex[id]; }

}  // namespace wlandec
