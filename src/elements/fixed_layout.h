// Elements whose information field is a fixed run of little-endian numbers,
// described as data and rendered by one helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "element_common.h"
#include "element_context.h"
#include "xml_text.h"

namespace wlandec {

// One number line of `bytes` (1..4) bytes.
struct FixedField {
  std::string_view name;
  uint8_t bytes;
};

// An element of exactly `length` bytes: tag, "Element ID" text and its
// fields in frame order.
struct FixedLayout {
  std::string_view tag;
  std::string_view id_text;
  int32_t length;
  const FixedField* fields;
  std::size_t count;
};

template <std::size_t N>
constexpr FixedLayout MakeLayout(std::string_view tag, std::string_view id_text, int32_t length,
                                 const FixedField (&fields)[N]) {
  return FixedLayout{tag, id_text, length, fields, N};
}

// Most elements use their tag as their "Element ID" text.
template <std::size_t N>
constexpr FixedLayout MakeLayout(std::string_view tag, int32_t length, const FixedField (&fields)[N]) {
  return MakeLayout(tag, tag, length, fields);
}

// For a static_assert beside each table: its fields fill the element exactly.
constexpr bool FieldsFillElement(const FixedLayout& layout) {
  int32_t sum = 0;
  for (std::size_t i = 0; i < layout.count; ++i) sum += layout.fields[i].bytes;
  return sum == layout.length;
}

// An element without an information field.
constexpr FixedLayout MakeEmptyLayout(std::string_view tag) { return FixedLayout{tag, tag, 0, nullptr, 0}; }

// The whole element: nothing written and false (the walk ends) when length is
// not the layout's; else its lines.
inline bool RenderFixedElement(const ElementContext& ctx, FieldCursor pos, int32_t length, const FixedLayout& layout) {
  if (length != layout.length) return false;
  XmlText& xml = ctx.xml;
  ElementHeader(xml, layout.tag, layout.id_text, length);
  for (std::size_t i = 0; i < layout.count; ++i)
    xml.Number(layout.fields[i].name, ReadField(&pos, layout.fields[i].bytes));
  xml.Close(layout.tag);
  return true;
}

// The decoder of an element that is nothing but its layout.
template <const FixedLayout& Layout>
bool FixedElement(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  return RenderFixedElement(ctx, pos, length, Layout);
}

}  // namespace wlandec
