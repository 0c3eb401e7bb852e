// Data frames (IEEE 802.11-2020, 9.3.2.1): Duration, the three or four
// addresses whose meaning the To DS and From DS bits give (Table 9-30),
// Sequence Control, then the FCS and the host's DataTextSize trailer. The
// body, QoS Control included, is not decoded.
#include "data/data_decoder.h"

#include <string_view>

#include "core/frame_items.h"
#include "core/records.h"
#include "xml/bit_fields.h"

namespace wlandec {
namespace {

struct AddressField {
  std::string_view name;
  unsigned slots;
  bool destination;  // the address the frame's receiver class comes from
};

// The items of one addressing case: three addresses, the sequence control,
// then 6 more bytes: the fourth address of a frame between two DSs, or what
// follows the header of the others (QoS Control first), shown as "Reserved".
struct AddressingCase {
  AddressField before_sequence[3];
  AddressField after_sequence;
};

// Indexed by To DS * 2 + From DS. The station slot (TransmitterAddress) holds
// the address of the station on the wireless side of the frame.
constexpr AddressingCase kAddressingCases[4] = {
    // To DS 0, From DS 0: between stations of one BSS
    {{{"DA", kDestinationSlot, true}, {"SA", kSourceSlot | kTransmitterSlot, false}, {"BSSID", kBssidSlot, false}},
     {"Reserved", kNoSlot, false}},
    // To DS 0, From DS 1: from the AP to a station
    {{{"DA", kDestinationSlot | kTransmitterSlot, true}, {"BSSID", kBssidSlot, false}, {"SA", kSourceSlot, false}},
     {"Reserved", kNoSlot, false}},
    // To DS 1, From DS 0: from a station to the AP
    {{{"BSSID", kBssidSlot, false}, {"SA", kSourceSlot | kTransmitterSlot, false}, {"DA", kDestinationSlot, true}},
     {"Reserved", kNoSlot, false}},
    // To DS 1, From DS 1: between two DSs over the wireless medium
    {{{"RA", kNoSlot, false}, {"TA", kTransmitterSlot, false}, {"DA", kDestinationSlot, true}},
     {"SA", kSourceSlot, false}},
};

constexpr BitField kSequenceBits[] = {
    {"FragmentNumber", 0, 4},
    {"SequenceNumber", 4, 12},
};

void AddressLine(FieldCursor& cursor, XmlText& xml, const AddressField& field, Records& rec,
                 int32_t captured_length) {
  const MacAddress address = AddressItem(cursor, xml, field.name, rec, field.slots);
  if (field.destination) ClassifyReceiver(rec.mi, address, captured_length);
}

}  // namespace

int32_t DataFrameDecoder::Decode(FieldCursor& cursor, XmlText& xml) {
  DecodeHeader(cursor, xml);
  // A frame to the AP counts as uplink traffic, but only with a sound FCS.
  if (to_ds_ == 1 && from_ds_ == 0 && rec_->mi.Get32(mi::FcsStatus) == 0) rec_->mi.Put32(mi::UplinkFlag, 1);
  DecodeTrailer(cursor, xml);
  return 1;
}

int32_t DataFrameDecoder::DecodeHeader(FieldCursor& cursor, XmlText& xml) {
  const AddressingCase& addressing = kAddressingCases[((to_ds_ & 1) << 1) | (from_ds_ & 1)];
  xml.Open("Data_Frame");
  xml.Number("Duration", ReadField(&cursor, 2));
  for (const AddressField& field : addressing.before_sequence)
    AddressLine(cursor, xml, field, *rec_, captured_length_);

  xml.Open("SequenceControl");
  const int32_t sequence_control = ReadField(&cursor, 2);
  rec_->ai.Put32(ai::SequenceNumber, GetBits(sequence_control, 4, 12));
  rec_->ai.Put32(ai::FragmentNumber, GetBits(sequence_control, 0, 4));
  RenderBits(xml, sequence_control, kSequenceBits);
  xml.Close("SequenceControl");

  AddressLine(cursor, xml, addressing.after_sequence, *rec_, captured_length_);
  xml.Close("Data_Frame");
  return 1;
}

int32_t DataFrameDecoder::DecodeTrailer(FieldCursor& cursor, XmlText& xml) {
  // Every captured data frame ends in FCS (when captured) and DataTextSize.
  if (fcs_present_ == 1) FcsLine(xml, cursor.view, fcs_position_ - 4, body_start_);
  cursor.pos = fcs_position_;
  int32_t data_text_size = 0;
  const bool read = ReadDataTextSize(cursor.view, cursor.pos, body_start_, &data_text_size);
  cursor.pos += 4;
  if (!read) return 1;
  xml.Number("DataTextSize", data_text_size);
  TrailerUpdate(rec_->mi, data_text_size, mi::DataBytes, fcs_invalid_ == 1);
  rec_->ai.Put32(ai::DataTextSize, data_text_size);
  return 1;
}

}  // namespace wlandec
