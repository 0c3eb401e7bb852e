// Management frames (IEEE 802.11-2020, 9.3.3): the MAC header, the subtype
// dispatch, the frames without a body and the reserved subtypes.
#include "management/management_decoder.h"

#include "core/frame_items.h"
#include "xml/number_format.h"

namespace wlandec {

int32_t ManagementFrameDecoder::Decode(FieldCursor& cursor, XmlText& xml) {
  DecodeHeader(cursor, xml);
  return Dispatch(cursor, xml) != 0 ? 1 : 0;
}

void ManagementFrameDecoder::DecodeHeader(FieldCursor& cursor, XmlText& xml) {
  // Local handles: record bytes may alias anything, so handles reached
  // through members would be reloaded after every store.
  MessageInfoRecord mi = *mi_;
  AirpInfoRecord ai = *ai_;
  Records rec{mi, ai};
  xml.Open("Management_Frame");
  xml.Number("Duration", ReadField(&cursor, 2));
  const MacAddress destination = AddressItem(cursor, xml, "Destination", rec, kDestinationSlot);
  ClassifyReceiver(mi, destination, captured_length_);
  // Subtypes 6 and 7 are reserved: their trailer is read by the unknown
  // subtype handling and does not count.
  if (fcs_invalid_ == 1 && trailer_mode_ > 1 && subtype_ != 6 && subtype_ != 7) {
    int32_t value = 0;
    if (ReadDataTextSize(cursor.view, end() - 4, body_start_, &value)) {
      data_text_size_ = value;
      TrailerUpdate(mi, value, mi::ManagementBytes, true);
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
  ai.Put32(ai::SequenceNumber, sequence);
  ai.Put32(ai::FragmentNumber, fragment);
  xml.Close("Management_Frame");
}

int32_t ManagementFrameDecoder::Dispatch(FieldCursor& cursor, XmlText& xml) {
  switch (subtype_) {
    case 0: return DecodeAssociationRequest(cursor, xml);
    case 1: return DecodeAssociationResponse(cursor, xml);
    case 2: return DecodeReassociationRequest(cursor, xml);
    case 3: return DecodeReassociationResponse(cursor, xml);
    case 4: return DecodeProbeRequest(cursor, xml);
    case 5: return DecodeProbeResponse(cursor, xml);
    case 8: return DecodeBeacon(cursor, xml);
    case 10: return DecodeDisassociation(cursor, xml);
    case 11: return DecodeAuthentication(cursor, xml);
    case 12: return DecodeDeauthentication(cursor, xml);
    // ATIM, Action, Action No Ack and subtype 15 carry nothing we render.
    case 9:
    case 13:
    case 14:
    case 15: return FcsOnlyDecode(cursor, xml, fcs_present_, fcs_position_, body_start_);
    default: return DecodeUnknownSubtype(cursor, xml);
  }
}

int32_t ManagementFrameDecoder::DecodeUnknownSubtype(FieldCursor& cursor, XmlText& xml) {
  if (xml.live())
    xml.Text("Unknown_Subtype", TextBuilder().Add("the unknown management subtype ").AddI32(subtype_).view());
  cursor.pos = end();
  if (fcs_invalid_ == 1 && trailer_mode_ > 1) {
    int32_t value = 0;
    if (ReadDataTextSize(cursor.view, fcs_position_ + 4, body_start_, &value)) {
      data_text_size_ = value;
      xml.Number("DataTextSize", value);
    }
  }
  if (fcs_present_ == 1) FcsLine(xml, cursor.view, fcs_position_, body_start_);
  return 0;
}

void ManagementFrameDecoder::WalkRest(FieldCursor& cursor, XmlText& xml) {
  const auto bytes_left = static_cast<int32_t>(end() - cursor.pos);
  if (bytes_left > 0) WalkElements(cursor, xml, bytes_left);
}

}  // namespace wlandec
