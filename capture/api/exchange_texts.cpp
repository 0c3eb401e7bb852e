// The texts of a row's exchange fields: the decoder's own texts of reason
// and status codes (the ones its XML writes), the EAPOL kinds and the frame
// names of the facts.
#include <cstdint>
#include <string_view>

#include "exchange_facts.h"
#include "status_reason.h"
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

extern "C" const char* wlandec_frame_name(const wlandec_frame_row* row) {
  if (row == nullptr) return "";
  return Literal(wlandec::capture::FrameName(
      row->has_frame_control != 0 && (row->exchange_flags & WLANDEC_EXCHANGE_VERSION_0) != 0, 0, row->frame_type,
      row->frame_subtype, row->frame_flags));
}
