// Pieces that management, control and data frames share: address items with
// their record slots, the receiver classification, the FCS line, the
// DataTextSize read and the trailer update of the byte counters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame_header.h"
#include "records.h"
#include "xml_text.h"

namespace wlandec {

using MacAddress = std::array<uint8_t, 6>;

// Record slots an address is copied into.
enum AddressSlot : unsigned {
  kNoSlot = 0,
  kSourceSlot = 1u << 0,       // SourceAddress of both records
  kDestinationSlot = 1u << 1,  // DestinationAddress of both records
  kBssidSlot = 1u << 2,        // Bssid of both records
  kTransmitterSlot = 1u << 3,  // MessageInfo TransmitterAddress
};

// Renders the 6 bytes at the cursor as a 12-character hex field line, copies
// them into the slots and advances the cursor by 6. Inline: the callers name
// their slots as constants, and the slot tests fold away.
inline MacAddress AddressItem(FieldCursor& cursor, XmlText& xml, std::string_view name, const Records& rec,
                              unsigned slots) {
  MacAddress a;
  cursor.view.copy(cursor.pos, a.data(), 6);
  xml.Hex(name, cursor.view, cursor.pos, 6);
  cursor.pos += 6;
  if (slots & kSourceSlot) {
    rec.mi.PutBytes(mi::SourceAddress, a.data(), 6);
    rec.ai.PutBytes(ai::SourceAddress, a.data(), 6);
  }
  if (slots & kDestinationSlot) {
    rec.mi.PutBytes(mi::DestinationAddress, a.data(), 6);
    rec.ai.PutBytes(ai::DestinationAddress, a.data(), 6);
  }
  if (slots & kBssidSlot) {
    rec.mi.PutBytes(mi::Bssid, a.data(), 6);
    rec.ai.PutBytes(ai::Bssid, a.data(), 6);
  }
  if (slots & kTransmitterSlot) rec.mi.PutBytes(mi::TransmitterAddress, a.data(), 6);
  return a;
}

// The record fields of each receiver class: its flag and its byte count.
struct ReceiverFields {
  std::size_t flag;
  std::size_t bytes;
};
inline constexpr ReceiverFields kReceiverFields[] = {
    {mi::UnicastFlag, mi::UnicastBytes},      // ReceiverClass::kUnicast
    {mi::MulticastFlag, mi::MulticastBytes},  // ReceiverClass::kMulticast
    {mi::BroadcastFlag, mi::BroadcastBytes},  // ReceiverClass::kBroadcast
};

// Broadcast, multicast or unicast: sets the class's flag and its byte count
// to the captured length; returns the class.
inline ReceiverClass ClassifyReceiver(MessageInfoRecord mi, const MacAddress& address, int32_t captured_length) {
  const ReceiverClass receiver = ClassifyAddress(address.data());
  const ReceiverFields& fields = kReceiverFields[static_cast<int>(receiver)];
  mi.Put32(fields.flag, 1);
  mi.Put32(fields.bytes, captured_length);
  return receiver;
}

// "FCS" line from the 4 bytes at pos. A position in front of the body start
// means the frame is too short to hold an FCS there: no line.
void FcsLine(XmlText& xml, const ByteView& view, int64_t pos, int32_t body_start);

// The 4-byte DataTextSize at pos; false (nothing read) when pos lies in front
// of the body start.
bool ReadDataTextSize(const ByteView& view, int64_t pos, int32_t body_start, int32_t* value);

// Adds DataTextSize - 4 to the byte counts of the receiver class, to the frame
// kind's count, to FcsErrorBytes when the FCS was flagged invalid, and to
// TotalBytes.
void TrailerUpdate(MessageInfoRecord mi, int32_t data_text_size, std::size_t kind_bytes, bool fcs_invalid);

// A frame without a body: only its FCS, when one is captured; the cursor
// passes it.
void FcsOnlyDecode(FieldCursor& cursor, XmlText& xml, int32_t fcs_present, int32_t fcs_position, int32_t body_start);

}  // namespace wlandec
