// Management frame bodies (IEEE 802.11-2020, 9.3.3.2 to 9.3.3.12): the fixed
// fields of each subtype, then its elements.
#include "management_decoder.h"
#include "number_format.h"
#include "status_reason.h"

namespace wlandec {

void ManagementFrameDecoder::DecodeAssociationRequest(FieldCursor& cursor, XmlText& xml) {
  xml.Open("Association_Request_Frame");
  DecodeCapability(cursor, xml);
  xml.Number("Listen_Interval", ReadField(&cursor, 2));
  WalkRest(cursor, xml);
  xml.Close("Association_Request_Frame");
}

// Association and reassociation responses carry the same fields.
void ManagementFrameDecoder::DecodeResponseBody(FieldCursor& cursor, XmlText& xml, std::string_view element) {
  xml.Open(element);
  DecodeCapability(cursor, xml);
  xml.Text("StatusCode", StatusCodeText(ReadField(&cursor, 2)));
  // The two top bits stay: the host shows the field as sent.
  xml.Number("Association_ID", ReadField(&cursor, 2));
  WalkRest(cursor, xml);
  xml.Close(element);
}

void ManagementFrameDecoder::DecodeReassociationRequest(FieldCursor& cursor, XmlText& xml) {
  xml.Open("Reassociation_Request_Frame");
  DecodeCapability(cursor, xml);
  xml.Number("Listen_interval", ReadField(&cursor, 2));
  xml.Hex("Current_AP_Address", cursor.view, cursor.pos, 6);
  cursor.pos += 6;
  WalkRest(cursor, xml);
  xml.Close("Reassociation_Request_Frame");
}

void ManagementFrameDecoder::DecodeProbeRequest(FieldCursor& cursor, XmlText& xml) {
  xml.Open("Probe_Request_Frame");
  WalkRest(cursor, xml);
  xml.Close("Probe_Request_Frame");
}

// Beacons and probe responses carry the same fields.
void ManagementFrameDecoder::DecodeBeaconBody(FieldCursor& cursor, XmlText& xml, std::string_view element) {
  xml.Open(element);
  // The timestamp is only shown.
  xml.Compose("TimeStamp", cursor.view.le64(cursor.pos), " microseconds");
  cursor.pos += 8;
  // Shown and stored in time units as sent, though labelled milliseconds.
  const int32_t interval = ReadField(&cursor, 2);
  xml.Compose("BeaconInterval", interval, " ms");
  rec_.ai.Put32(ai::BeaconInterval, interval);
  rec_.mi.Put32(mi::BeaconInterval, interval);
  DecodeCapability(cursor, xml);
  WalkRest(cursor, xml);
  xml.Close(element);
}

// Disassociation and deauthentication show no elements and no FCS.
void ManagementFrameDecoder::DecodeDisassociation(FieldCursor& cursor, XmlText& xml) {
  xml.Open("Disassociation_Frame");
  const int32_t reason = ReadField(&cursor, 2);
  xml.Text("ReasonCode", ReasonCodeText(reason));
  rec_.mi.Put32(mi::ReasonCode, reason);
  xml.Close("Disassociation_Frame");
}

void ManagementFrameDecoder::DecodeAuthentication(FieldCursor& cursor, XmlText& xml) {
  xml.Open("Authentication_Frame");
  const int32_t algorithm = ReadField(&cursor, 2);
  if (algorithm == 0)
    xml.Text("AuthenticationAlgorithmNumber", "Open System");
  else if (algorithm == 1)
    xml.Text("AuthenticationAlgorithmNumber", "Shared Key");
  xml.Number("AuthenticationTransactionSequenceNumber", ReadField(&cursor, 2));
  xml.Text("StatusCode", StatusCodeText(ReadField(&cursor, 2)));
  // Shared-key authentication carries its challenge text as an element.
  WalkRest(cursor, xml);
  xml.Close("Authentication_Frame");
}

void ManagementFrameDecoder::DecodeDeauthentication(FieldCursor& cursor, XmlText& xml) {
  xml.Open("Deauthentication_Frame");
  xml.Text("ReasonCode", ReasonCodeText(ReadField(&cursor, 2)));
  xml.Close("Deauthentication_Frame");
}

}  // namespace wlandec
