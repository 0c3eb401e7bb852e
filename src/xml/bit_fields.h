// Bit-by-bit renderings as data: one {line name, shift, width} row per line,
// rendered in row order by one helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "xml_text.h"

namespace wlandec {

struct BitField {
  std::string_view name;
  uint8_t shift;
  uint8_t width;
};

// The null sink would drop every row, but the loop would still run: bench
// block ack, GetMessageInfo 24.2 ns with the return, 25.7 without.
template <std::size_t N>
void RenderBits(XmlText& xml, int32_t value, const BitField (&rows)[N]) {
  if (!xml.live()) return;
  for (const BitField& row : rows) xml.Number(row.name, GetBits(value, row.shift, row.width));
}

}  // namespace wlandec
