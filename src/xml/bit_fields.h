// Bit-by-bit renderings as data: one {line name, shift, width} row per line,
// rendered in row order by one helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xml/field_reader.h"
#include "xml/xml_text.h"

namespace wlandec {

struct BitField {
  std::string_view name;
  uint8_t shift;
  uint8_t width;
};

template <std::size_t N>
void RenderBits(XmlText& xml, int32_t value, const BitField (&rows)[N]) {
  if (!xml.live()) return;
  for (const BitField& row : rows) xml.Number(row.name, GetBits(value, row.shift, row.width));
}

}  // namespace wlandec
