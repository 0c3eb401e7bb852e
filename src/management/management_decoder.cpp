// Management frames (IEEE 802.11-2020, 9.3.3): the MAC header, the subtype
// dispatch, the frames without a body and the reserved subtypes, and the
// walk over the elements behind the fixed fields.
#include "management_decoder.h"

#include "element_walker.h"
#include "frame_items.h"
#include "number_format.h"

namespace wlandec {

void ManagementFrameDecoder::Decode(FieldCursor& cursor, XmlText& xml) {
  DecodeHeader(cursor, xml);
  DecodeBody(cursor, xml);
}

void ManagementFrameDecoder::DecodeHeader(FieldCursor& cursor, XmlText& xml) {
  const Records rec = rec_;
  xml.Open("Management_Frame");
  xml.Number("Duration", ReadField(&cursor, 2));
  const MacAddress destination = AddressItem(cursor, xml, "Destination", rec, kDestinationSlot);
  ClassifyReceiver(rec.mi, destination, header_.captured_length);
  // Subtypes 6 and 7 are reserved: their trailer is read by the unknown
  // subtype handling and does not count.
  if (header_.fcs_invalid == 1 && header_.trailer_mode > 1 && header_.subtype != 6 && header_.subtype != 7) {
    int32_t value = 0;
    if (ReadDataTextSize(cursor.view, header_.end() - 4, header_.body_start, &value)) {
      data_text_size_ = value;
      TrailerUpdate(rec.mi, value, mi::ManagementBytes, true);
    }
  }
  AddressItem(cursor, xml, "Source", rec, kSourceSlot | kTransmitterSlot);
  AddressItem(cursor, xml, "BSSID", rec, kBssidSlot);
  const int32_t sequence_control = ReadField(&cursor, 2);
  const int32_t fragment = GetBits(sequence_control, 0, 4);
  const int32_t sequence = GetBits(sequence_control, 4, 12);
  xml.Open("SequenceControl");
  xml.Number("FragmentNumber", fragment);
  xml.Number("SequenceNumber", sequence);
  xml.Close("SequenceControl");
  rec.ai.Put32(ai::SequenceNumber, sequence);
  rec.ai.Put32(ai::FragmentNumber, fragment);
  xml.Close("Management_Frame");
}

void ManagementFrameDecoder::DecodeBody(FieldCursor& cursor, XmlText& xml) {
  switch (header_.subtype) {
    case 0: return DecodeAssociationRequest(cursor, xml);
    case 1: return DecodeResponseBody(cursor, xml, "Association_Response_Frame");
    case 2: return DecodeReassociationRequest(cursor, xml);
    case 3: return DecodeResponseBody(cursor, xml, "Reassociation_Response_Frame");
    case 4: return DecodeProbeRequest(cursor, xml);
    case 5: return DecodeBeaconBody(cursor, xml, "Probe_Response_Frame");
    case 8: return DecodeBeaconBody(cursor, xml, "Beacon_Frame");
    case 10: return DecodeDisassociation(cursor, xml);
    case 11: return DecodeAuthentication(cursor, xml);
    case 12: return DecodeDeauthentication(cursor, xml);
    // ATIM, Action, Action No Ack and subtype 15 carry nothing we render.
    case 9:
    case 13:
    case 14:
    case 15: return FcsOnlyDecode(cursor, xml, header_.fcs_present, fcs_position_, header_.body_start);
    default: return DecodeUnknownSubtype(cursor, xml);
  }
}

void ManagementFrameDecoder::DecodeUnknownSubtype(FieldCursor& cursor, XmlText& xml) {
  xml.Compose("Unknown_Subtype", "the unknown management subtype ", header_.subtype);
  cursor.pos = header_.end();
  if (header_.fcs_invalid == 1 && header_.trailer_mode > 1) {
    int32_t value = 0;
    if (ReadDataTextSize(cursor.view, fcs_position_ + 4, header_.body_start, &value)) {
      data_text_size_ = value;
      xml.Number("DataTextSize", value);
    }
  }
  if (header_.fcs_present == 1) FcsLine(xml, cursor.view, fcs_position_, header_.body_start);
}

void ManagementFrameDecoder::WalkRest(FieldCursor& cursor, XmlText& xml) {
  auto bytes_left = static_cast<int32_t>(header_.end() - cursor.pos);
  if (bytes_left <= 0) return;
  // The FCS is not an element.
  if (header_.fcs_present == 1) bytes_left -= 4;
  if (header_.fcs_invalid == 0) {
    // A walk an element ended shows no FCS line.
    if (!WalkElements(ElementContext{header_, rec_, xml}, cursor, bytes_left)) return;
  } else if (header_.trailer_mode > 1) {
    // A frame that failed its FCS check: its elements cannot be trusted.
    xml.Text("InformationElements", "Invaild");
    cursor.pos += bytes_left;
    xml.Number("DataTextSize", data_text_size_);
  }
  if (header_.fcs_present == 1) FcsLine(xml, cursor.view, fcs_position_, header_.body_start);
}

}  // namespace wlandec
