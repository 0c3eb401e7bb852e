// ManagementFrameDecoder: frames of type 0. Renders the MAC header, hands the
// body to its subtype's decoder, and carries the state the element decoders
// share (FCS position, trailer, records). Element decoders are operations of
// this object; each element family lives in its own file under elements/.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/frame_header.h"
#include "xml/field_reader.h"
#include "xml/xml_text.h"

namespace wlandec {

class ManagementFrameDecoder {
 public:
  // Built for one frame: every field is set once, here.
  ManagementFrameDecoder(const FrameHeader& header, Records& records)
      : mi_(&records.mi),
        ai_(&records.ai),
        subtype_(header.subtype),
        length_after_fc_(header.length_after_fc),
        body_start_(header.body_start),
        fcs_invalid_(header.fcs_invalid),
        fcs_present_(header.fcs_present),
        captured_length_(header.captured_length),
        // A frame whose FCS failed its check carries the host's DataTextSize
        // behind the FCS when the trailer mode asks for one; otherwise the
        // FCS is the last thing captured.
        fcs_position_((header.trailer_mode > 1 && header.fcs_invalid == 1) ? header.end() - 8 : header.end() - 4),
        trailer_mode_(header.trailer_mode) {}

  // Decodes the frame after frame control; 1 when the subtype is known.
  int32_t Decode(FieldCursor& cursor, XmlText& xml);

  // The element walker: elements from the cursor over bytes_left bytes, then
  // the frame's FCS line. 0 when an element ended the walk.
  int32_t WalkElements(FieldCursor& cursor, XmlText& xml, int32_t bytes_left);

  // Element decoders. Each gets the position of the element's information
  // field, the text and the element's Length; 0 ends the walk.
  using ElementMember = int32_t (ManagementFrameDecoder::*)(FieldCursor, XmlText&, int32_t);
  // The walker calls them through plain function pointers (see element_table.cpp):
  // a pointer to member costs a virtual-bit test and a this-adjustment per element.
  using ElementDecoder = int32_t (*)(ManagementFrameDecoder&, FieldCursor, XmlText&, int32_t);

  // Basic elements (elements/ssid_rates.cpp, parameter_sets.cpp, country_hopping.cpp)
  int32_t DecodeSsid(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeSupportedRates(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeExtendedSupportedRates(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeFhParameterSet(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeDsParameterSet(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeCfParameterSet(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeTim(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeIbssParameterSet(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeErpInformation(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeCountry(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeHoppingPatternParameters(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeHoppingPatternTable(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeRequest(FieldCursor pos, XmlText& xml, int32_t length);
  // Spectrum management (elements/spectrum.cpp)
  int32_t DecodePowerConstraint(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodePowerCapability(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeTpcRequest(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeTpcReport(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeSupportedChannels(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeChannelSwitchAnnouncement(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeMeasurementRequest(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeMeasurementReport(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeQuiet(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeIbssDfs(FieldCursor pos, XmlText& xml, int32_t length);
  // Security (elements/security.cpp)
  int32_t DecodeChallengeText(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeRsn(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeWapi(FieldCursor pos, XmlText& xml, int32_t length);
  // QoS (elements/qos.cpp)
  int32_t DecodeBssLoad(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeEdcaParameterSet(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeTspec(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeTclas(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeSchedule(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeTsDelay(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeTclasProcessing(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeQosCapability(FieldCursor pos, XmlText& xml, int32_t length);
  // HT (elements/ht.cpp); extended capabilities and vendor (elements/vendor_extended.cpp)
  int32_t DecodeHtCapabilities(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeHtInformation(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeSecondaryChannelOffset(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeExtendedCapabilities(FieldCursor pos, XmlText& xml, int32_t length);
  int32_t DecodeVendorSpecific(FieldCursor pos, XmlText& xml, int32_t length);

  // An element without a decoder of its own: its ID and its bytes in hex.
  int32_t RenderUnknownElement(int32_t id, FieldCursor pos, XmlText& xml, int32_t length);

  MessageInfoRecord& mi() { return *mi_; }
  AirpInfoRecord& ai() { return *ai_; }

 private:
  // Header and body decoders (management_decoder.cpp, bodies.cpp, capability.cpp)
  void DecodeHeader(FieldCursor& cursor, XmlText& xml);
  int32_t Dispatch(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeUnknownSubtype(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeAssociationRequest(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeAssociationResponse(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeReassociationRequest(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeReassociationResponse(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeProbeRequest(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeProbeResponse(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeBeacon(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeDisassociation(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeAuthentication(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeDeauthentication(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeCapability(FieldCursor& cursor, XmlText& xml);
  int32_t DecodeResponseBody(FieldCursor& cursor, XmlText& xml, std::string_view element);
  int32_t DecodeBeaconBody(FieldCursor& cursor, XmlText& xml, std::string_view element);
  // Calls the walker over the rest of the frame when bytes remain.
  void WalkRest(FieldCursor& cursor, XmlText& xml);
  int32_t end() const { return body_start_ + length_after_fc_; }

  MessageInfoRecord* mi_;
  AirpInfoRecord* ai_;
  int32_t subtype_;
  int32_t length_after_fc_;
  int32_t body_start_;
  int32_t fcs_invalid_;
  int32_t fcs_present_;
  int32_t captured_length_;
  int32_t fcs_position_;
  int32_t trailer_mode_;
  int32_t data_text_size_ = 0;
};

}  // namespace wlandec
