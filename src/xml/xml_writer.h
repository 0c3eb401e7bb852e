// The general writers of the XML line forms, with the name trimming and
// format handling of their contract. The decoders use the typed XmlText
// methods directly (their names are literals already in tag form and their
// formats are fixed); these serve callers that hold a name or format as data.
#pragma once

#include <cstdint>

#include "xml/xml_text.h"

namespace wlandec {

// Opening tag of name (blanks trimmed at both ends, inner blanks to "_"), or
// its closing tag when name starts with "/", followed by suffix. A suffix of
// "\n" makes a tag line. Nothing happens for a null text.
void WriteTag(const char* name, const char* suffix, XmlText* xml);

// One field line: value points at a stored integer for the "%ld"/"%lu" forms
// and at a NUL-terminated text for the "%s" forms. False for a null text and
// for an unknown format, which writes "format error in MakeXml function".
bool MakeXml(const char* name, const char* format, const void* value, XmlText* xml, int32_t value_size);

// A stored 1-, 2- or 4-byte value as a 32-bit integer (size 1, 2, else 4).
int32_t WidenValue(const void* value, bool is_signed, int32_t size);

}  // namespace wlandec
