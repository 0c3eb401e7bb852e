// Extended Capabilities (Element ID 127, IEEE 802.11-2020 9.4.2.26) and
// Vendor Specific (Element ID 221, 9.4.2.25): shown as raw bytes, since
// their meaning depends on bits and OUIs this decoder does not interpret.
#include "elements/element_common.h"
#include "management/management_decoder.h"

namespace wlandec {
namespace {

constexpr int32_t kOuiBytes = 3;

}  // namespace

int32_t ManagementFrameDecoder::DecodeExtendedCapabilities(FieldCursor pos, XmlText& xml, int32_t length) {
  if (!xml.live()) return 1;
  ElementHeader(xml, "ExtendedCapabilities", length);
  xml.Hex("Capabilities", pos.view, pos.pos, length);
  xml.Close("ExtendedCapabilities");
  return 1;
}

int32_t ManagementFrameDecoder::DecodeVendorSpecific(FieldCursor pos, XmlText& xml, int32_t length) {
  if (!xml.live()) return 1;
  ElementHeader(xml, "Vendor_Specific", length);
  // The OUI is shown whole even when the element is shorter than one.
  xml.Hex("OUI", pos.view, pos.pos, kOuiBytes);
  xml.Hex("Vendor_Specific_Content", pos.view, pos.pos + kOuiBytes, length - kOuiBytes);
  xml.Close("Vendor_Specific");
  return 1;
}

}  // namespace wlandec
