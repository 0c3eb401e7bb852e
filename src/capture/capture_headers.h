// The capture headers that may precede the 802.11 frame. Each decoder starts
// at the first captured byte, leaves the cursor on the frame control field
// and returns 1.
#pragma once

#include <cstdint>

#include "xml/field_reader.h"
#include "xml/xml_text.h"

namespace wlandec {

class WlanDecoder;

// 32-byte PPI header with one 802.11-Common field; the only one that sets
// the FCS-present and FCS-invalid flags.
int32_t DecodePpiHeader(WlanDecoder& decoder, FieldCursor& cursor, XmlText& xml);
// 32-byte extensible-station receive metadata.
int32_t DecodeMetadataHeader(WlanDecoder& decoder, FieldCursor& cursor, XmlText& xml);
// Radiotap header read in its fixed 26-byte form.
int32_t DecodeRadiotapHeader(WlanDecoder& decoder, FieldCursor& cursor, XmlText& xml);

// Channel number of a PPI channel frequency in MHz; 1 for a frequency that is
// not the centre of a channel the host tracks.
int32_t PpiChannelNumber(int32_t frequency_mhz);

}  // namespace wlandec
