// Bit-by-bit renderings as data: one {line name, shift, width} row per line,
// rendered in row order by one helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "xml_text.h"

namespace wlandec {

// The row type, BitField, lives in line_out.h, so that layouts can use rows.
// One capacity check for the whole row set, then the lines through a local
// pointer (see XmlText::Block).
template <std::size_t N>
void RenderBits(XmlText& xml, int32_t value, const BitField (&rows)[N]) {
  xml.Block(BitRowsBound<N>(), [&](auto& out) { out.Bits(value, rows); });
}

}  // namespace wlandec
