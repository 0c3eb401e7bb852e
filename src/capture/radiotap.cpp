// Radiotap header (radiotap.org, the de facto capture header in front of an
// IEEE 802.11-2020 MAC frame), read in the fixed 26-byte form that the
// capture tool hands over: version, pad, length, one present-flags word,
// TSFT, the flags byte and 9 further bytes that are not rendered. The
// present flags are shown bit by bit but do not steer the layout.
#include "bit_fields.h"
#include "capture_decoders.h"
#include "number_format.h"

namespace wlandec {
namespace {

// Bits 15 to 17 and 19 to 30 have no line.
constexpr BitField kPresentFlags[] = {
    {"TSFT", 0, 1},
    {"Flags", 1, 1},
    {"Rate", 2, 1},
    {"Channel", 3, 1},
    {"FHSS", 4, 1},
    {"DBMAntennaSignal", 5, 1},
    {"DBMAntennaNoise", 6, 1},
    {"LockQuality", 7, 1},
    {"TxAttenuation", 8, 1},
    {"DBTxAttenuation", 9, 1},
    {"DBMTxAttenuation", 10, 1},
    {"Antenna", 11, 1},
    {"DBAntennaSignal", 12, 1},
    {"DBAntennaNoise", 13, 1},
    {"RxFlags", 14, 1},
    {"ChannelEx", 18, 1},
    {"Ext", 31, 1},
};

constexpr int32_t kCfpBit = 0;  // of the flags byte: frame sent during the CFP
// Bytes after the flags byte up to the frame control field.
constexpr int32_t kUnrenderedBytes = 9;

}  // namespace

void DecodeRadiotapHeader(FieldCursor& cursor, XmlText& xml) {
  xml.Open("Radiotap");
  xml.Number("Version", ReadField(&cursor, 1));
  xml.Number("pad", ReadField(&cursor, 1));
  xml.Number("Length", ReadField(&cursor, 2));

  const int32_t present = ReadField(&cursor, 4);
  xml.Open("PresentFlags");
  RenderBits(xml, present, kPresentFlags);
  xml.Close("PresentFlags");

  const uint64_t mac_time = cursor.view.le64(cursor.pos);
  cursor.pos += 8;
  xml.Compose("MACTimeStamp", mac_time);

  xml.Number("CFP", GetBits(ReadField(&cursor, 1), kCfpBit, 1));
  cursor.pos += kUnrenderedBytes;
  xml.Close("Radiotap");
}

}  // namespace wlandec
