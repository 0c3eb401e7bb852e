/*
 * Handles the bytes behind a frame's body: positions in front of the body start are turned down
 * before any read, and a data size is booked into the record's byte counters.
 */
#include "frame_items.h"

namespace wlandec {

void FcsLine(XmlText& xml, const ByteView& view, int64_t pos, int32_t body_start) {
  if (pos < body_start) return;
  xml.Hex("FCS", view, pos, 4);
}

bool ReadDataTextSize(const ByteView& view, int64_t pos, int32_t body_start, int32_t* value) {
  if (pos < body_start) return false;
  *value = static_cast<int32_t>(view.le32(pos));
  return true;
}

void TrailerUpdate(MessageInfoRecord mi, int32_t data_text_size, std::size_t kind_bytes, bool fcs_invalid) {
  // Unsigned arithmetic avoids signed overflow near INT32_MIN; 100 gives 96, while 0 gives -4 and
  // lowers the counts.
  const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(data_text_size) - 4u);
  // ClassifyReceiver sets these flags, so it has to run first.
  if (mi.Get32(mi::UnicastFlag) == 1) mi.Add32(mi::UnicastBytes, d);
  if (mi.Get32(mi::BroadcastFlag) == 1) mi.Add32(mi::BroadcastBytes, d);
  if (mi.Get32(mi::MulticastFlag) == 1) mi.Add32(mi::MulticastBytes, d);
  mi.Add32(kind_bytes, d);
  if (fcs_invalid) mi.Add32(mi::FcsErrorBytes, d);
  mi.Add32(mi::TotalBytes, d);
}

void FcsOnlyDecode(FieldCursor& cursor, XmlText& xml, int32_t fcs_present, int32_t fcs_position, int32_t body_start) {
  if (fcs_present == 1) {
    FcsLine(xml, cursor.view, fcs_position, body_start);
    // Moves even when FcsLine wrote nothing.
    cursor.pos += 4;
  }
}

}  // namespace wlandec
