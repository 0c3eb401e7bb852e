// Data frames (IEEE 802.11-2020, 9.3.2.1): Duration, the three or four
// addresses whose meaning the To DS and From DS bits give (Table 9-30),
// Sequence Control, then the FCS and the host's DataTextSize trailer. The
// body, QoS Control included, is not decoded.
#include "data_decoder.h"

#include <string_view>

#include "bit_fields.h"
#include "frame_items.h"
#include "records.h"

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

void AddressLine(FieldCursor& cursor, XmlText& xml, const AddressField& field, const Records& rec,
                 int32_t captured_length) {
  const MacAddress address = AddressItem(cursor, xml, field.name, rec, field.slots);
  if (field.destination) ClassifyReceiver(rec.mi, address, captured_length);
}

}  // namespace

void DataFrameDecoder::Decode(FieldCursor& cursor, XmlText& xml) {
  DecodeHeader(cursor, xml);
  // A frame to the AP counts as uplink traffic, but only with a sound FCS.
  if (header_.to_ds == 1 && header_.from_ds == 0 && rec_.mi.Get32(mi::FcsStatus) == 0) rec_.mi.Put32(mi::UplinkFlag, 1);
  DecodeTrailer(cursor, xml);
}

void DataFrameDecoder::DecodeHeader(FieldCursor& cursor, XmlText& xml) {
  const AddressingCase& addressing = kAddressingCases[((header_.to_ds & 1) << 1) | (header_.from_ds & 1)];
  xml.Open("Data_Frame");
  xml.Number("Duration", ReadField(&cursor, 2));
  for (const AddressField& field : addressing.before_sequence)
    AddressLine(cursor, xml, field, rec_, header_.captured_length);

  xml.Open("SequenceControl");
  const int32_t sequence_control = ReadField(&cursor, 2);
  rec_.ai.Put32(ai::SequenceNumber, GetBits(sequence_control, 4, 12));
  rec_.ai.Put32(ai::FragmentNumber, GetBits(sequence_control, 0, 4));
  RenderBits(xml, sequence_control, kSequenceBits);
  xml.Close("SequenceControl");

  AddressLine(cursor, xml, addressing.after_sequence, rec_, header_.captured_length);
  xml.Close("Data_Frame");
}

void DataFrameDecoder::DecodeTrailer(FieldCursor& cursor, XmlText& xml) {
  // Every captured data frame ends in FCS (when captured) and DataTextSize,
  // its last 4 bytes.
  const int32_t trailer_position = header_.end() - 4;
  if (header_.fcs_present == 1) FcsLine(xml, cursor.view, trailer_position - 4, header_.body_start);
  cursor.pos = trailer_position;
  int32_t data_text_size = 0;
  const bool read = ReadDataTextSize(cursor.view, cursor.pos, header_.body_start, &data_text_size);
  cursor.pos += 4;
  if (!read) return;
  xml.Number("DataTextSize", data_text_size);
  TrailerUpdate(rec_.mi, data_text_size, mi::DataBytes, header_.fcs_invalid == 1);
  rec_.ai.Put32(ai::DataTextSize, data_text_size);
}

}  // namespace wlandec
