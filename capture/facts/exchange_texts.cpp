// The texts of a row's exchange fields: the decoder's own texts of reason
// and status codes (the ones its XML writes), the EAPOL kinds and the frame
// names of the facts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange_facts.h"
#include "status_reason.h"
#include "text_format.h"
#include "wlandec/capture.h"

using wlandec::capture::EapolKind;

static_assert(static_cast<int>(EapolKind::kPairwise1) == WLANDEC_EAPOL_M1 &&
                  static_cast<int>(EapolKind::kPairwise4) == WLANDEC_EAPOL_M4 &&
                  static_cast<int>(EapolKind::kGroup1) == WLANDEC_EAPOL_GROUP_M1 &&
                  static_cast<int>(EapolKind::kGroup2) == WLANDEC_EAPOL_GROUP_M2 &&
                  static_cast<int>(EapolKind::kKeyRequest) == WLANDEC_EAPOL_KEY_REQUEST &&
                  static_cast<int>(EapolKind::kKey) == WLANDEC_EAPOL_KEY &&
                  static_cast<int>(EapolKind::kEapPacket) == WLANDEC_EAPOL_EAP &&
                  static_cast<int>(EapolKind::kStart) == WLANDEC_EAPOL_START &&
                  static_cast<int>(EapolKind::kLogoff) == WLANDEC_EAPOL_LOGOFF &&
                  static_cast<int>(EapolKind::kOther) == WLANDEC_EAPOL_OTHER,
              "eapol_kind values are EapolKind's");

namespace {
// Every text these give is a string literal of the tables behind them, so
// its data ends in a NUL.
const char* Literal(std::string_view text) { return text.empty() ? "" : text.data(); }
}  // namespace

extern "C" const char* wlandec_reason_text(uint32_t code) {
  return code > 0xFFFF ? "" : Literal(wlandec::ReasonCodeText(static_cast<int32_t>(code)));
}

extern "C" const char* wlandec_status_text(uint32_t code) {
  return code > 0xFFFF ? "" : Literal(wlandec::StatusCodeText(static_cast<int32_t>(code)));
}

extern "C" const char* wlandec_eapol_kind_name(uint32_t kind) {
  return kind < wlandec::capture::kEapolKinds ? Literal(wlandec::capture::EapolKindName(static_cast<EapolKind>(kind)))
                                              : "";
}

// The frame's type and subtype as the records give them (the upper half of
// TypeSubtypeCode, whose 0x8000 says frame control was read), its protocol
// version as AirpInfo does; a control frame extension by frame control's
// bits 8-11.
extern "C" const char* wlandec_frame_name(const wlandec_frame_row* row) {
  if (row == nullptr || row->damaged != 0 || row->has_frame_control == 0) return "";
  const uint32_t code = wlandec::capture::RecordU32(&row->info, offsetof(MessageInfo, TypeSubtypeCode)) >> 16;
  const auto version =
      static_cast<uint8_t>(wlandec::capture::RecordU32(&row->airp, offsetof(AirpInfo, ProtocolVersion)));
  return Literal(wlandec::capture::FrameName((code & 0x8000) != 0, version, static_cast<uint8_t>((code >> 8) & 3),
                                             static_cast<uint8_t>(code & 0xF), row->frame_flags));
}
