#include "element_walker.h"

#include "element_table.h"
#include "number_format.h"

namespace wlandec {
namespace {

// An element without a decoder of its own: its ID and its bytes in hex,
// never into the FCS or past it.
// Out of line: rare, and its text would crowd the walk's registers (bench beacon,
// GetMessageInfo: 556 instructions a frame in the walk inlined, 531 not).
[[gnu::noinline]] void RenderUnknownElement(const ElementContext& ctx, int32_t id, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  xml.Open("UnkownType");
  xml.Compose("Element_ID", "UnkownType ", id);
  xml.Number("Length", length);
  const auto room = static_cast<int32_t>(ctx.header.end() - pos.pos);
  const int32_t shown = length < room ? length : (room > 0 ? room : 0);
  xml.Hex("text", pos.view, pos.pos, shown);
  xml.Close("UnkownType");
}

}  // namespace

bool WalkElements(const ElementContext& ctx, FieldCursor& cursor, int32_t bytes_left) {
  ctx.xml.Open("InformationElements");
  // The position lives in a local that no element decoder can reach, so it
  // stays in a register across their calls; the caller's is updated once.
  // Each decoder's cursor is built from the caller's view as it lies in
  // memory: one copy, where a view rebuilt from registers would be stored
  // in pieces and read back whole (a stalled store forward per element).
  int64_t pos = cursor.pos;
  bool ok = true;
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
        ok = false;
        break;
      }
      ssid_allowed = false;
    }
    const ElementDecoder decode = ElementDecoderFor(id);
    const FieldCursor at{cursor.view, pos};
    if (decode != nullptr) {
      ok = decode(ctx, at, length);
      if (!ok) break;
    } else {
      RenderUnknownElement(ctx, id, at, length);
    }
    pos += length;
    bytes_left -= length + 2;
  }
  cursor.pos = pos;
  ctx.xml.Close("InformationElements");
  return ok;
}

}  // namespace wlandec
