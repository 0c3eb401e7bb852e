// Element walker: the information elements of a management frame body
// (IEEE 802.11-2020, 9.4.2), dispatched by Element ID, then the FCS line.
#include "core/frame_items.h"
#include "elements/element_common.h"
#include "elements/element_table.h"
#include "management/management_decoder.h"
#include "xml/number_format.h"

namespace wlandec {

int32_t ManagementFrameDecoder::WalkElements(FieldCursor& cursor, XmlText& xml, int32_t bytes_left) {
  // The FCS is not an element.
  if (fcs_present_ == 1) bytes_left -= 4;
  if (fcs_invalid_ == 0) {
    xml.Open("InformationElements");
    // The position lives in a local that no element decoder can reach, so it
    // stays in a register across their calls; the caller's is updated once.
    // Each decoder's cursor is built from the caller's view as it lies in
    // memory: one copy, where a view rebuilt from registers would be stored
    // in pieces and read back whole (a stalled store forward per element).
    int64_t pos = cursor.pos;
    int32_t ok = 1;
    bool ssid_allowed = true;
    // An element needs its two header bytes and at least one more: a last
    // element of Length 0 is not shown.
    while (bytes_left > 2) {
      // Element ID and Length in one bounded read.
      const uint32_t head = cursor.view.le16(pos);
      pos += 2;
      const auto id = static_cast<uint8_t>(head & 0xFF);
      const auto length = static_cast<int32_t>(head >> 8);
      if (id == 0) {
        // A second SSID element means the list is not what it claims to be.
        if (!ssid_allowed) {
          ok = 0;
          break;
        }
        ssid_allowed = false;
      }
      const ElementDecoder decode = ElementDecoderFor(id);
      const FieldCursor at{cursor.view, pos};
      ok = decode != nullptr ? decode(*this, at, xml, length) : RenderUnknownElement(id, at, xml, length);
      if (ok == 0) break;
      pos += length;
      bytes_left -= length + 2;
    }
    cursor.pos = pos;
    xml.Close("InformationElements");
    if (ok == 0) return 0;
  } else if (trailer_mode_ > 1) {
    // A frame that failed its FCS check: its elements cannot be trusted.
    xml.Text("InformationElements", "Invaild");
    cursor.pos += bytes_left;
    xml.Number("DataTextSize", data_text_size_);
  }
  if (fcs_present_ == 1) FcsLine(xml, cursor.view, fcs_position_, body_start_);
  return 1;
}

int32_t ManagementFrameDecoder::RenderUnknownElement(int32_t id, FieldCursor pos, XmlText& xml, int32_t length) {
  xml.Open("UnkownType");
  if (xml.live()) xml.Text("Element_ID", TextBuilder().Add("UnkownType ").AddI32(id).view());
  xml.Number("Length", length);
  // Never into the FCS or past it.
  const auto room = static_cast<int32_t>(fcs_position_ + 4 - pos.pos);
  const int32_t shown = length < room ? length : (room > 0 ? room : 0);
  xml.Hex("text", pos.view, pos.pos, shown);
  xml.Close("UnkownType");
  return 1;
}

}  // namespace wlandec
