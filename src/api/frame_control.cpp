// Frame control field (IEEE 802.11-2020, 9.2.4.1): type, subtype and the
// eight flag bits, and what they put into the records.
#include "bit_fields.h"
#include "line_out.h"
#include "message_names.h"
#include "wlan_decoder.h"

namespace wlandec {
namespace {

constexpr BitField kDsBits[] = {{"To_DS", 8, 1}, {"From_DS", 9, 1}, {"More_Frag", 10, 1}, {"Retry", 11, 1}};
constexpr BitField kLaterBits[] = {{"Pwr_Mgt", 12, 1}, {"More_Data", 13, 1}, {"WEP", 14, 1}, {"Order", 15, 1}};
constexpr std::string_view kTypeText[] = {"Management Frame", "Control Frame", "Data Frame", "Reserved Frame"};
constexpr std::size_t kMaxTypeTextSize = [] {
  std::size_t most = 0;
  for (std::string_view text : kTypeText) most = text.size() > most ? text.size() : most;
  return most;
}();

std::string_view SubtypeText(int32_t type, int32_t subtype) {
  switch (type) {
    case 0: return ManagementSubtypeName(subtype);
    case 1: return ControlSubtypeName(subtype);
    case 2: return DataSubtypeName(subtype);
    default: return kTypeText[3];
  }
}

// The byte count each frame type keeps besides TotalBytes.
constexpr std::size_t kTypeBytes[] = {mi::ManagementBytes, mi::ControlBytes, mi::DataBytes};
constexpr std::size_t kTypeFlag[] = {mi::ManagementFlag, mi::ControlFlag, mi::DataFlag};

// The "FrameControl" group, its texts looked up in front.
struct FrameControlText {
  int32_t fc = 0;
  std::string_view type;
  std::string_view subtype;
};

struct FrameControlLayout {
  template <class Out>
  static constexpr void Lines(Out& out, const FrameControlText& t) {
    out.Open("FrameControl");
    out.Number("Protocol_Version", GetBits(t.fc, 0, 2));
    out.Bounded("Type", t.type, kMaxTypeTextSize);
    out.Bounded("Subtype", t.subtype, kMaxSubtypeNameSize);
    out.Bits(t.fc, kDsBits);
    out.Bits(t.fc, kLaterBits);
    out.Close("FrameControl");
  }
};

// Out of line, so that the records-only path keeps its values in registers.
[[gnu::noinline]] void RenderFrameControl(XmlText& xml, int32_t fc) {
  const int32_t type = GetBits(fc, 2, 2);
  const FrameControlText t{fc, kTypeText[type], SubtypeText(type, GetBits(fc, 4, 4))};
  xml.Block<FrameControlLayout>(t);
}

}  // namespace

bool WlanDecoder::DecodeFrameControl(FieldCursor& cursor, XmlText& xml) {
  const int32_t fc = ReadField(&cursor, 2);
  const int32_t version = GetBits(fc, 0, 2);
  const int32_t type = GetBits(fc, 2, 2);
  const int32_t subtype = GetBits(fc, 4, 4);
  const int32_t to_ds = GetBits(fc, 8, 1);
  const int32_t from_ds = GetBits(fc, 9, 1);
  const int32_t retry = GetBits(fc, 11, 1);
  const int32_t captured = header_.captured_length;
  const MessageInfoRecord mi = rec_.mi;
  const AirpInfoRecord ai = rec_.ai;

  ai.Put32(ai::FrameControlFlags, (fc >> 8) & 0xFF);
  ai.Put32(ai::ProtocolVersion, version);
  ai.Put32(ai::FrameType, type);
  ai.Put32(ai::FrameSubtype, subtype);
  mi.Put32(mi::TypeSubtypeCode, static_cast<int32_t>(static_cast<uint32_t>(0x8000 + type * 256 + subtype) << 16));
  if (type != 3) {
    mi.Put32(kTypeFlag[type], 1);
    mi.Put32(kTypeBytes[type], captured);
    if (type == 2) mi.Put32(mi::DataSubtype, subtype);
  }
  mi.Put32(mi::TotalBytes, captured);
  if (to_ds == 1 && from_ds == 1) mi.Put32(mi::WdsFlag, 1);
  mi.Put32(mi::RetryFlag, retry);
  if (retry == 1) {
    mi.Put32(mi::RetryBytes, captured);
    // A retry of a frame that failed its FCS check is not a valid retry.
    if (mi.Get32(mi::FcsStatus) == 0) {
      mi.Put32(mi::ValidRetryFlag, 1);
      mi.Put32(mi::ValidRetryBytes, captured);
    }
  }

  header_.frame_type = type;
  header_.subtype = subtype;
  header_.from_ds = from_ds;
  header_.to_ds = to_ds;
  header_.body_start = static_cast<int32_t>(cursor.pos);
  header_.length_after_fc -= 2;
  // Last: nothing else here writes text, and no value has to outlive the
  // call. Not even called for the null sink: bench ACK, GetMessageInfo
  // 22.0 ns with the test, 23.3 without.
  if (xml.live()) RenderFrameControl(xml, fc);
  return type != 3;
}

}  // namespace wlandec
