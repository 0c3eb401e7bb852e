// Block Ack Request (IEEE 802.11-2020, 9.3.1.7) and Block Ack (9.3.1.8)
// frames: Duration, RA, TA, the BAR/BA Control field and the Starting
// Sequence Control of one TID or of each TID of a Multi-TID variant. The
// Block Ack bitmap is not rendered.
#include "control_decoder.h"

#include "bit_fields.h"
#include "frame_items.h"
#include "records.h"

namespace wlandec {
namespace {

constexpr BitField kControlBits[] = {
    {"BARAckPolicy", 0, 1},
    {"Multi_TID", 1, 1},
    {"CompressedBitmap", 2, 1},
};
constexpr int32_t kMultiTidBit = 1;
constexpr int32_t kTidShift = 12;
constexpr int32_t kTidWidth = 4;

constexpr BitField kStartingSequenceBits[] = {
    {"Fragment", 0, 4},
    {"StartingSequenceNumber", 4, 12},
};

// The control field is shown only when more than 6 bytes follow the TA, a
// TID record only when more than 8 bytes are left in front of it. The FCS and
// the trailer count among those bytes, so a frame cut right after the TA
// shows no control field and a Multi-TID list may stop before its last TID.
constexpr int32_t kControlNeeds = 6;
constexpr int32_t kTidNeeds = 8;

void StartingSequenceControl(FieldCursor& cursor, XmlText& xml) {
  const int32_t value = ReadField(&cursor, 2);
  xml.Open("BlockAckStartingSequeceControl");
  RenderBits(xml, value, kStartingSequenceBits);
  xml.Close("BlockAckStartingSequeceControl");
}

}  // namespace

void ControlFrameDecoder::DecodeBlockAckCommon(FieldCursor& cursor, XmlText& xml, std::string_view control_tag) {
  xml.Number("Duration", ReadField(&cursor, 2));
  const MacAddress ra = AddressItem(cursor, xml, "RA", rec_, kDestinationSlot);
  ClassifyReceiver(rec_.mi, ra, header_.captured_length);
  AddressItem(cursor, xml, "TA", rec_, kSourceSlot | kTransmitterSlot);

  auto remaining = static_cast<int32_t>(header_.end() - cursor.pos);
  if (remaining <= kControlNeeds) return;
  const int32_t control = ReadField(&cursor, 2);
  xml.Open(control_tag);
  RenderBits(xml, control, kControlBits);
  const int32_t tid_info = GetBits(control, kTidShift, kTidWidth);
  if (GetBits(control, kMultiTidBit, 1) == 0) {
    xml.Number("TIDForRequest", tid_info);
    xml.Close(control_tag);
    StartingSequenceControl(cursor, xml);
    return;
  }
  const int32_t tids = tid_info + 1;
  xml.Number("Num_Of_TID", tids);
  xml.Close(control_tag);
  // The first TID is measured from before the control field; once one is
  // left out the remaining count no longer changes, so none after it fits.
  for (int32_t i = 0; i < tids && remaining > kTidNeeds; ++i) {
    xml.Open("PerTIDInfo");
    xml.Number("MutilTIDValue", GetBits(ReadField(&cursor, 2), kTidShift, kTidWidth));
    StartingSequenceControl(cursor, xml);
    xml.Close("PerTIDInfo");
    remaining = static_cast<int32_t>(header_.end() - cursor.pos);
  }
}

// Request and Block Ack differ in their names and, through the trailer
// table, in where their FCS sits and whether a trailer follows.
void ControlFrameDecoder::DecodeBlockAckFrame(FieldCursor& cursor, XmlText& xml, std::string_view element,
                                              std::string_view control) {
  xml.Open(element);
  DecodeBlockAckCommon(cursor, xml, control);
  FcsItem(cursor, xml);
  xml.Close(element);
  TrailerItem(cursor, xml);
}

void ControlFrameDecoder::DecodeBlockAckRequest(FieldCursor& cursor, XmlText& xml) {
  DecodeBlockAckFrame(cursor, xml, "Block_Ack_Request_Frame", "BlockAckRequestControl");
}

void ControlFrameDecoder::DecodeBlockAck(FieldCursor& cursor, XmlText& xml) {
  DecodeBlockAckFrame(cursor, xml, "Block_Ack_Frame", "BlockAckControl");
}

}  // namespace wlandec
