// Control frames (IEEE 802.11-2020, 9.3.1): the dispatch by subtype and the
// frames whose header is a 2-byte field followed by one or two addresses:
// PS-Poll (9.3.1.5), RTS (9.3.1.2), CTS (9.3.1.3), ACK (9.3.1.4), CF-End
// (9.3.1.6) and CF-End + CF-Ack. Block Ack Request and Block Ack are in
// block_ack.cpp.
#include "control_decoder.h"

#include "frame_items.h"
#include "number_format.h"
#include "records.h"

namespace wlandec {
namespace {

// The host appends a DataTextSize trailer to some control subtypes, and only
// under one TrailerMode each; the FCS then sits in front of the trailer, 8
// bytes before the end instead of 4. The other subtypes take their FCS from
// the last 4 bytes and never carry a trailer.
struct TrailerRow {
  int32_t fcs_before_trailer_mode;  // TrailerMode under which the FCS is at end - 8
  int32_t trailer_mode;             // TrailerMode under which DataTextSize is read
};
constexpr TrailerRow kNoTrailer = {-1, -1};  // no TrailerMode (0..255) is -1
// Indexed by subtype (4 bits).
constexpr TrailerRow kTrailers[16] = {
    kNoTrailer,  // 0
    kNoTrailer,  // 1
    kNoTrailer,  // 2
    kNoTrailer,  // 3
    kNoTrailer,  // 4
    kNoTrailer,  // 5
    kNoTrailer,  // 6
    kNoTrailer,  // 7 Control Wrapper
    {3, 3},      // 8 Block Ack Request
    kNoTrailer,  // 9 Block Ack
    {4, 4},      // 10 PS-Poll
    kNoTrailer,  // 11 RTS
    {4, 4},      // 12 CTS
    kNoTrailer,  // 13 ACK
    {4, 4},      // 14 CF-End
    {3, 3},      // 15 CF-End + CF-Ack
};

const TrailerRow& TrailerOf(int32_t subtype) { return kTrailers[subtype & 0x0F]; }

// When a simple control frame marks its transmitter as uplink traffic.
enum class UplinkRule : uint8_t {
  kNever,
  kWhileFcsValid,            // PS-Poll: only a frame with a sound FCS counts
  kUnlessBroadcastReceiver,  // CF-End + CF-Ack to a station, not to all
};

struct AddressField {
  std::string_view name;
  unsigned slots;
  bool receiver;  // the address the frame's receiver class comes from
};

// A simple control frame: a 2-byte field, then its addresses.
struct SimpleLayout {
  int32_t subtype;
  std::string_view element;
  std::string_view first_field;
  AddressField addresses[2];  // a second row with an empty name is absent
  UplinkRule uplink;
};

constexpr int32_t kFirstSimpleSubtype = 10;
// One row per subtype, its address fields on it.
// clang-format off
constexpr SimpleLayout kSimpleFrames[] = {
    {10, "PS_Poll_Frame", "AID",
     {{"BSSID", kDestinationSlot | kBssidSlot, true}, {"TA", kSourceSlot | kTransmitterSlot, false}},
     UplinkRule::kWhileFcsValid},
    {11, "Request_To_Send_Frame", "Duration",
     {{"RA", kDestinationSlot | kTransmitterSlot, true}, {"TA", kSourceSlot, false}},
     UplinkRule::kNever},
    {12, "Clear_To_Send_Frame", "Duration", {{"RA", kSourceSlot, true}, {}}, UplinkRule::kNever},
    {13, "ACK_Frame", "Duration", {{"RA", kDestinationSlot, true}, {}}, UplinkRule::kNever},
    {14, "CF_End_Frame", "Duration",
     {{"RA", kDestinationSlot, true}, {"BSSID", kSourceSlot | kBssidSlot, false}},
     UplinkRule::kNever},
    {15, "CF_End_And_CF_ACK_Frame", "Duration",
     {{"RA", kDestinationSlot, true}, {"BSSID", kSourceSlot | kBssidSlot, false}},
     UplinkRule::kUnlessBroadcastReceiver},
};
// clang-format on

constexpr bool SimpleFramesInSubtypeOrder() {
  int32_t expected = kFirstSimpleSubtype;
  for (const SimpleLayout& layout : kSimpleFrames)
    if (layout.subtype != expected++) return false;
  return expected == 16;
}
static_assert(SimpleFramesInSubtypeOrder(), "one layout per subtype 10 to 15, in order");

}  // namespace

void ControlFrameDecoder::Decode(FieldCursor& cursor, XmlText& xml) {
  xml.Open("Control_Frame");
  const SubtypeDecoder decode = DecoderFor(header_.subtype);
  if (decode == nullptr) return DecodeUnknownSubtype(cursor, xml);
  (this->*decode)(cursor, xml);
  xml.Close("Control_Frame");
}

ControlFrameDecoder::SubtypeDecoder ControlFrameDecoder::DecoderFor(int32_t subtype) {
  using D = ControlFrameDecoder;
  // Subtypes 0 to 6 (reserved, or later frames such as the VHT NDP
  // Announcement) have no decoder.
  static constexpr SubtypeDecoder kDecoders[16] = {
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      &D::DecodeFcsOnly,          // 7
      &D::DecodeBlockAckRequest,  // 8
      &D::DecodeBlockAck,         // 9
      &D::DecodeSimpleFrame<10>,  // PS-Poll
      &D::DecodeSimpleFrame<11>,  // RTS
      &D::DecodeSimpleFrame<12>,  // CTS
      &D::DecodeSimpleFrame<13>,  // ACK
      &D::DecodeSimpleFrame<14>,  // CF-End
      &D::DecodeSimpleFrame<15>,  // CF-End + CF-Ack
  };
  return kDecoders[subtype & 0x0F];
}

void ControlFrameDecoder::DecodeUnknownSubtype(FieldCursor& cursor, XmlText& xml) {
  cursor.pos = header_.end();
  xml.Compose("Unknown_Subtype", "the unknown control subtype ", header_.subtype);
  xml.Close("Control_Frame");
}

void ControlFrameDecoder::DecodeFcsOnly(FieldCursor& cursor, XmlText& xml) {
  FcsOnlyDecode(cursor, xml, header_.fcs_present, fcs_position(), header_.body_start);
}

template <int32_t Subtype>
void ControlFrameDecoder::DecodeSimpleFrame(FieldCursor& cursor, XmlText& xml) {
  // Copies of the row, so that its slots and rules are constant expressions.
  constexpr SimpleLayout layout = kSimpleFrames[Subtype - kFirstSimpleSubtype];
  constexpr AddressField first = layout.addresses[0];
  constexpr AddressField second = layout.addresses[1];
  static_assert(first.receiver && !second.receiver, "the first address is the receiver");
  const Records rec = rec_;
  const MessageInfoRecord mi = rec.mi;
  xml.Open(layout.element);
  xml.Number(layout.first_field, ReadField(&cursor, 2));
  const ReceiverClass receiver =
      ClassifyReceiver(mi, AddressItem(cursor, xml, first.name, rec, first.slots), header_.captured_length);
  if constexpr (!second.name.empty()) AddressItem(cursor, xml, second.name, rec, second.slots);
  if constexpr (layout.uplink == UplinkRule::kWhileFcsValid) {
    if (mi.Get32(mi::FcsStatus) == 0) mi.Put32(mi::UplinkFlag, 1);
  } else if constexpr (layout.uplink == UplinkRule::kUnlessBroadcastReceiver) {
    if (receiver != ReceiverClass::kBroadcast) mi.Put32(mi::UplinkFlag, 1);
  }
  FcsItem(cursor, xml);
  xml.Close(layout.element);
  TrailerItem(cursor, xml);
}

void ControlFrameDecoder::FcsItem(FieldCursor& cursor, XmlText& xml) const {
  if (header_.fcs_present != 1) return;
  const bool before_trailer = TrailerOf(header_.subtype).fcs_before_trailer_mode == header_.trailer_mode;
  FcsLine(xml, cursor.view, before_trailer ? fcs_position() - 4 : fcs_position(), header_.body_start);
  cursor.pos += 4;
}

void ControlFrameDecoder::TrailerItem(const FieldCursor& cursor, XmlText& xml) const {
  // Most frames carry no trailer: that test stays inline, the read does not.
  if (TrailerOf(header_.subtype).trailer_mode == header_.trailer_mode) ReadTrailer(cursor, xml);
}

void ControlFrameDecoder::ReadTrailer(const FieldCursor& cursor, XmlText& xml) const {
  int32_t data_text_size = 0;
  if (!ReadDataTextSize(cursor.view, fcs_position(), header_.body_start, &data_text_size)) return;
  xml.Number("DataTextSize", data_text_size);
  TrailerUpdate(rec_.mi, data_text_size, mi::ControlBytes, rec_.mi.Get32(mi::FcsStatus) == 1);
  // The trailer counts the host's text, not a data payload of this frame.
  rec_.ai.Put32(ai::DataTextSize, 0);
}

}  // namespace wlandec
