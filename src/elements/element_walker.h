// Element walker: the information elements of a management frame body
// (IEEE 802.11-2020, 9.4.2), each handed to the decoder of its Element ID.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "element_decoders.h"

namespace wlandec {

// The elements from the cursor over bytes_left bytes (the FCS not among
// them), inside an "InformationElements" group; the cursor ends behind the
// last element read. False when an element ended the walk.
bool WalkElements(const ElementContext& ctx, FieldCursor& cursor, int32_t bytes_left);

}  // namespace wlandec
