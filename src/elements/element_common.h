// What every element decoder writes around its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "element_context.h"
#include "xml_text.h"

namespace wlandec {

// True for a records-only call, whose sink drops every line. Writing to it
// is correct but not free (each line still tests the sink and reads its
// field), so the decoders of what the common frames carry return here once
// their records are written, before any text:
// - SSID (bench beacon, GetMessageInfo: 69 ns with the return, 80 without)
//   and the rate lines (65 ns, 77 with their loop run);
// - HT Capabilities (bench probe request: 44 ns, 47 without);
// - the text-only TIM, Country, ERP, HT Operation, Extended Capabilities and
//   Vendor Specific that nearly every beacon carries (65 ns, 66 without).
// The decoders of rarer elements write to the null sink and let it drop.
inline bool RecordsOnly(const ElementContext& ctx) { return !ctx.xml.live(); }

// Opening tag line, "Element ID" line with the element's name, "Length" line.
inline void ElementHeader(XmlText& xml, std::string_view tag, std::string_view id_text, int32_t length) {
  xml.Open(tag);
  xml.Text("Element_ID", id_text);
  xml.Number("Length", length);
}

// The same three lines in a fixed layout (line_out.h), where the tag is a
// literal.
template <class Out, std::size_t N>
constexpr void ElementHeaderLines(Out& out, const char (&tag)[N], int32_t length) {
  out.Open(tag);
  out.Literal("Element_ID", tag);
  out.Number("Length", length);
}

// Most elements use one name for the tag and the "Element ID" text.
inline void ElementHeader(XmlText& xml, std::string_view tag, int32_t length) { ElementHeader(xml, tag, tag, length); }

// An element shown as its header and one line of all its bytes in hex.
inline void HexElement(XmlText& xml, std::string_view tag, std::string_view line, FieldCursor pos, int32_t length) {
  ElementHeader(xml, tag, length);
  xml.Hex(line, pos.view, pos.pos, length);
  xml.Close(tag);
}

}  // namespace wlandec
