// Extended Capabilities (Element ID 127, IEEE 802.11-2020 9.4.2.26) and
// Vendor Specific (Element ID 221, 9.4.2.25): shown as raw bytes, since
// their meaning depends on bits and OUIs this decoder does not interpret.
#include "element_common.h"
#include "element_decoders.h"

namespace wlandec {
namespace {

constexpr int32_t kOuiBytes = 3;

}  // namespace

bool DecodeExtendedCapabilities(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  if (RecordsOnly(ctx)) return true;
  HexElement(ctx.xml, "ExtendedCapabilities", "Capabilities", pos, length);
  return true;
}

bool DecodeVendorSpecific(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  if (RecordsOnly(ctx)) return true;
  ElementHeader(xml, "Vendor_Specific", length);
  // The OUI is shown whole even when the element is shorter than one.
  xml.Hex("OUI", pos.view, pos.pos, kOuiBytes);
  xml.Hex("Vendor_Specific_Content", pos.view, pos.pos + kOuiBytes, length - kOuiBytes);
  xml.Close("Vendor_Specific");
  return true;
}

}  // namespace wlandec
