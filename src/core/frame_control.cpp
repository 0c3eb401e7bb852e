// Frame control field (IEEE 802.11-2020, 9.2.4.1): type, subtype and the
// eight flag bits, and what they put into the records.
#include "core/message_names.h"
#include "core/wlan_decoder.h"
#include "xml/bit_fields.h"

namespace wlandec {
namespace {

constexpr BitField kDsBits[] = {{"To_DS", 8, 1}, {"From_DS", 9, 1}, {"More_Frag", 10, 1}, {"Retry", 11, 1}};
constexpr BitField kLaterBits[] = {{"Pwr_Mgt", 12, 1}, {"More_Data", 13, 1}, {"WEP", 14, 1}, {"Order", 15, 1}};
constexpr std::string_view kTypeText[] = {"Management Frame", "Control Frame", "Data Frame", "Reserved Frame"};

}  // namespace

// The capture header must be decoded first: captured_length and FcsStatus are read here. Returns
// false for reserved type 3, though the records and header are filled in for it too.
bool WlanDecoder::DecodeFrameControl(FieldCursor& cursor, XmlText& xml) {
  xml.Open("FrameControl");
  // Little-endian, so the flag byte lands in bits 8 to 15. An ACK's bytes D4 00 give 0x00D4:
  // version 0, type 1, subtype 13.
  const int32_t fc = ReadField(&cursor, 2);
  ai_.Put32(ai::FrameControlFlags, (fc >> 8) & 0xFF);
  const int32_t version = GetBits(fc, 0, 2);
  xml.Number("Protocol_Version", version);
  ai_.Put32(ai::ProtocolVersion, version);
  const int32_t type = GetBits(fc, 2, 2);
  const int32_t subtype = GetBits(fc, 4, 4);
  ai_.Put32(ai::FrameType, type);
  ai_.Put32(ai::FrameSubtype, subtype);
  // For an ACK, 0x8000 + 256 + 13 = 0x810D, stored as 0x810D0000. The shift is done unsigned
  // because bit 15 moves into the sign bit.
  mi_.Put32(mi::TypeSubtypeCode, static_cast<int32_t>(static_cast<uint32_t>(0x8000 + type * 256 + subtype) << 16));

  const int32_t captured = header.captured_length;
  // Two bits give 0 to 3, so the index stays inside the table.
  xml.Text("Type", kTypeText[type]);
  switch (type) {
    case 0:
      xml.Text("Subtype", ManagementSubtypeName(subtype));
      mi_.Put32(mi::ManagementFlag, 1);
      mi_.Put32(mi::ManagementBytes, captured);
      break;
    case 1:
      xml.Text("Subtype", ControlSubtypeName(subtype));
      mi_.Put32(mi::ControlFlag, 1);
      mi_.Put32(mi::ControlBytes, captured);
      break;
    case 2:
      xml.Text("Subtype", DataSubtypeName(subtype));
      mi_.Put32(mi::DataFlag, 1);
      mi_.Put32(mi::DataBytes, captured);
      mi_.Put32(mi::DataSubtype, subtype);
      break;
    // A reserved type sets no class flag or class byte count, but still counts in TotalBytes.
    default:
      xml.Text("Subtype", kTypeText[3]);
      break;
  }
  mi_.Put32(mi::TotalBytes, captured);

  RenderBits(xml, fc, kDsBits);
  const int32_t to_ds = GetBits(fc, 8, 1);
  const int32_t from_ds = GetBits(fc, 9, 1);
  if (to_ds == 1 && from_ds == 1) mi_.Put32(mi::WdsFlag, 1);
  const int32_t retry = GetBits(fc, 11, 1);
  mi_.Put32(mi::RetryFlag, retry);
  if (retry == 1) {
    mi_.Put32(mi::RetryBytes, captured);
    // A retry of a frame that failed its FCS check is not a valid retry.
    if (mi_.Get32(mi::FcsStatus) == 0) {
      mi_.Put32(mi::ValidRetryFlag, 1);
      mi_.Put32(mi::ValidRetryBytes, captured);
    }
  }
  RenderBits(xml, fc, kLaterBits);
  xml.Close("FrameControl");

  header.frame_type = type;
  header.subtype = subtype;
  header.from_ds = from_ds;
  header.to_ds = to_ds;
  header.body_start = cursor.pos;
  // The start moved past the 2 bytes of frame control, so the length drops by 2 and end() stays at
  // the end of the capture. With a 32-byte capture header and 46 bytes captured, 34 + 12 = 46.
  header.length_after_fc -= 2;
  return type != 3;
}

}  // namespace wlandec
