// ManagementFrameDecoder: frames of type 0. Renders the MAC header, the fixed
// fields of its subtype's body and hands the elements to the element walker
// (elements/); the FCS and the host's trailer are its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "frame_header.h"
#include "records.h"
#include "xml_text.h"

namespace wlandec {

class ManagementFrameDecoder {
 public:
  // Built for one frame.
  ManagementFrameDecoder(const FrameHeader& header, const Records& rec)
      : header_(header),
        rec_(rec),
        // A frame whose FCS failed its check carries the host's DataTextSize
        // behind the FCS when the trailer mode asks for one; otherwise the
        // FCS is the last thing captured.
        fcs_position_((header.trailer_mode > 1 && header.fcs_invalid == 1) ? header.end() - 8 : header.end() - 4) {}

  // Decodes the frame after frame control.
  void Decode(FieldCursor& cursor, XmlText& xml);

 private:
  // Header and body decoders (management_decoder.cpp, bodies.cpp, capability.cpp)
  void DecodeHeader(FieldCursor& cursor, XmlText& xml);
  void DecodeBody(FieldCursor& cursor, XmlText& xml);
  void DecodeUnknownSubtype(FieldCursor& cursor, XmlText& xml);
  void DecodeAssociationRequest(FieldCursor& cursor, XmlText& xml);
  void DecodeReassociationRequest(FieldCursor& cursor, XmlText& xml);
  void DecodeProbeRequest(FieldCursor& cursor, XmlText& xml);
  void DecodeDisassociation(FieldCursor& cursor, XmlText& xml);
  void DecodeAuthentication(FieldCursor& cursor, XmlText& xml);
  void DecodeDeauthentication(FieldCursor& cursor, XmlText& xml);
  void DecodeCapability(FieldCursor& cursor, XmlText& xml);
  // Association and reassociation responses; beacons and probe responses.
  void DecodeResponseBody(FieldCursor& cursor, XmlText& xml, std::string_view element);
  void DecodeBeaconBody(FieldCursor& cursor, XmlText& xml, std::string_view element);
  // The elements of the rest of the frame, then its FCS line.
  void WalkRest(FieldCursor& cursor, XmlText& xml);

  const FrameHeader& header_;
  const Records& rec_;
  const int32_t fcs_position_;
  int32_t data_text_size_ = 0;
};

}  // namespace wlandec
