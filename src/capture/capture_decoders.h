// The capture headers that may precede the 802.11 frame. Each decoder starts
// at the first captured byte, leaves the cursor on the frame control field
// and writes what the header says about the frame into the records (PPI also
// into the frame header: its FCS flags).
#pragma once

#include <cstdint>

#include "bytes.h"
#include "frame_header.h"
#include "ppi_common.h"
#include "records.h"
#include "xml_text.h"

namespace wlandec {

// Fixed sizes of the capture headers, the amount the driver deducts from the
// frame length after each.
inline constexpr int32_t kPpiHeaderSize = 32;
inline constexpr int32_t kMetadataHeaderSize = 32;
inline constexpr int32_t kRadiotapHeaderSize = 26;

// 32-byte PPI header with one 802.11-Common field; the only one that sets
// the FCS-present and FCS-invalid flags.
void DecodePpiHeader(FieldCursor& cursor, XmlText& xml, FrameHeader& header, const Records& rec);
// What DecodePpiHeader writes into the frame header and the records, from
// the header's fields as they were read: the one place both take them from.
void ApplyPpiCommon(const PpiCommon& common, FrameHeader& header, const Records& rec);
// 32-byte extensible-station receive metadata.
void DecodeMetadataHeader(FieldCursor& cursor, XmlText& xml, const Records& rec);
// Radiotap header read in its fixed 26-byte form; nothing of it reaches the records.
void DecodeRadiotapHeader(FieldCursor& cursor, XmlText& xml);

// Channel number of a PPI channel frequency in MHz; 1 for a frequency that is
// not the centre of a channel the host tracks.
int32_t PpiChannelNumber(int32_t frequency_mhz);

}  // namespace wlandec
