// The context every element decoder works in, and the decoders' signature.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "frame_header.h"
#include "records.h"
#include "xml_text.h"

namespace wlandec {

// What an element decoder works with: the frame's header, the records and
// the text. Built once per walk by the walker's caller.
struct ElementContext {
  const FrameHeader& header;
  Records rec;
  XmlText& xml;
};

// Decodes the element whose information field starts at pos and is length
// bytes long (its Length); false ends the walk (the element is not what its
// ID says).
using ElementDecoder = bool (*)(const ElementContext& ctx, FieldCursor pos, int32_t length);

}  // namespace wlandec
