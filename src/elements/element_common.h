// What every element decoder writes around its fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "xml/xml_text.h"

namespace wlandec {

// Opening tag line, "Element ID" line with the element's name, "Length" line.
inline void ElementHeader(XmlText& xml, std::string_view tag, std::string_view id_text, int32_t length) {
  xml.Open(tag);
  xml.Text("Element_ID", id_text);
  xml.Number("Length", length);
}

// Most elements use one name for the tag and the "Element ID" text.
inline void ElementHeader(XmlText& xml, std::string_view tag, int32_t length) {
  ElementHeader(xml, tag, tag, length);
}

}  // namespace wlandec
