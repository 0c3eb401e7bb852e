// Extensible-station receive metadata: the 32-byte header a native Wi-Fi
// (NDIS 6) capture puts in front of each received IEEE 802.11-2020 MAC frame.
// Its fields are packed, so the 32-bit ones start at odd offsets; the length
// field is shown but the layout never varies.
#include "capture_decoders.h"
#include "number_format.h"

namespace wlandec {

void DecodeMetadataHeader(FieldCursor& cursor, XmlText& xml, const Records& rec) {
  const MessageInfoRecord mi = rec.mi;

  xml.Open("MetaData");
  xml.Number("Version", ReadField(&cursor, 1));
  xml.Number("Length", ReadField(&cursor, 2));
  xml.Number("Extensible_Station_Mode", ReadField(&cursor, 4));
  xml.Number("Flags", ReadField(&cursor, 4));
  // The PHY type replaces the whole PhyFlags word: this header has no finer
  // PHY bits to add to it.
  const int32_t phy_type = ReadField(&cursor, 4);
  xml.Number("PhyType", phy_type);
  mi.Put32(mi::PhyFlags, phy_type);
  xml.Number("Channel", ReadField(&cursor, 4));
  const int32_t rssi = ReadField(&cursor, 4);
  xml.Number("lRSSI", rssi);
  mi.Put32(mi::SignalDbm, rssi);
  xml.Number("Rate", ReadField(&cursor, 1));

  const uint64_t timestamp = cursor.view.le64(cursor.pos);
  cursor.pos += 8;
  xml.Compose("TimeStamp", timestamp);
  mi.Put64(mi::CaptureTimestamp, timestamp);

  xml.Close("MetaData");
}

}  // namespace wlandec
