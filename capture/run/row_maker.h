// The row of a packet, made on the thread that decodes it, for every run
// that shows rows (batches, visitors, columns) and for the statistics of a
// run that filters its frames.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "jobs.h"
#include "selection.h"
#include "text_format.h"
#include "where.h"
#include "where_row.h"
#include "wlandec/capture.h"

namespace wlandec::capture {

// The row's exchange fields from the frame's facts: a frame has a reason
// or a status code, never both.
inline void SetExchange(const FrameFacts& x, wlandec_frame_row* r) {
  const EapolFacts& e = x.handshake;
  r->code = x.has_reason ? x.reason : (x.has_status ? x.status : uint16_t{0});
  r->has_reason = x.has_reason;
  r->has_status = x.has_status && !x.has_reason;
  r->replay_counter = e.has_key_replay_counter ? e.key_replay_counter : 0;
  r->has_replay_counter = e.has_key_replay_counter;
  std::memcpy(r->pmkid, e.pmkid, sizeof r->pmkid);
  r->has_pmkid = e.has_pmkid;
  r->eapol_msg = PairwiseMessage(e.kind);
  r->eapol_kind = static_cast<uint8_t>(e.kind);
}

// A packet's row, as far as the run's options fill it: how it was read and
// adapted, and unless figures_only, both records from one decode and the
// frame's own facts. False when it has none: a link type the library does
// not adapt, or a frame no selection or filter takes.
//
// The row is the same one frame after frame, cleared once: every field is
// written for each frame, but the records and the facts, which are cleared
// only when they were set for an earlier frame and are not for this one, so
// that a row of figures only costs no clearing of them.
struct RowMaker {
  const Selection* selection = nullptr;
  bool figures_only = false;
  const WhereFilter* where = nullptr;  // the --where filter; none when null

  struct Row {
    wlandec_frame_row r;
    bool records_set = false;
    bool facts_set = false;
    bool security_set = false;  // the security fields hold a frame's (most frames have none)
    Row() { std::memset(&r, 0, sizeof r); }
    void ClearRecords() {
      if (!records_set) return;
      std::memset(&r.info, 0, sizeof r.info);
      std::memset(&r.airp, 0, sizeof r.airp);
      records_set = false;
    }
    void ClearFacts() {
      if (!facts_set) return;
      std::memset(r.ra, 0, sizeof r.ra);
      std::memset(r.ta, 0, sizeof r.ta);
      std::memset(r.ssid, 0, sizeof r.ssid);
      std::memset(r.da, 0, sizeof r.da);
      std::memset(r.sa, 0, sizeof r.sa);
      std::memset(r.bssid, 0, sizeof r.bssid);
      r.has_ra = r.has_ta = r.has_da = r.has_sa = r.has_bssid = 0;
      r.has_frame_control = r.frame_type = r.frame_flags = 0;
      r.has_ssid = r.ssid_length = 0;
      r.code = 0;
      r.replay_counter = 0;
      std::memset(r.pmkid, 0, sizeof r.pmkid);
      r.has_reason = r.has_status = r.has_replay_counter = r.has_pmkid = r.eapol_msg = r.eapol_kind = 0;
      PutRadioElements(RadioElements{}, &r);
      ClearSecurity();
      facts_set = false;
    }
    // The row's security facts, security_label to reserved_security.
    void ClearSecurity() {
      if (!security_set) return;
      std::memset(&r.security_label, 0,
                  offsetof(wlandec_frame_row, reserved_security) - offsetof(wlandec_frame_row, security_label));
      security_set = false;
    }
    void SetSecurity(const FrameFacts& facts) {
      if (!facts.has_security) {
        ClearSecurity();
        return;
      }
      PutSecurity(facts.security, &r);
      security_set = true;
    }
  };

  static void PutSecurity(const SecurityFacts& s, wlandec_frame_row* r) {
    r->security_label = static_cast<uint8_t>(s.label);
    r->security_elements = s.elements;
    r->pmf_mode = static_cast<uint8_t>(s.pmf);
    r->rsnxe_bits = s.rsnxe;
    r->has_wps = s.wps;
    r->wps_state = s.wps_state;
    r->has_group_cipher = s.has_group_cipher;
    r->has_group_mgmt_cipher = s.has_group_mgmt_cipher;
    r->has_rsn_capabilities = s.has_rsn_capabilities;
    r->suites_more = s.more;
    r->rsn_capabilities = s.rsn_capabilities;
    std::memcpy(r->group_cipher_suite, s.group_cipher, sizeof r->group_cipher_suite);
    std::memcpy(r->group_mgmt_cipher_suite, s.group_mgmt_cipher, sizeof r->group_mgmt_cipher_suite);
    r->pairwise_count = s.pairwise_count;
    r->akm_count = s.akm_count;
    static_assert(sizeof r->pairwise_suites == sizeof s.pairwise && sizeof r->akm_suites == sizeof s.akm,
                  "suites kept");
    std::memcpy(r->pairwise_suites, s.pairwise, sizeof r->pairwise_suites);
    std::memcpy(r->akm_suites, s.akm, sizeof r->akm_suites);
  }

  // Whether rows carry the records (and the frame's facts): what the
  // options ask for, and what the selections and the filter test.
  bool records() const {
    return !figures_only || where != nullptr || (selection != nullptr && selection->records_active());
  }
  bool facts() const { return !figures_only || where != nullptr; }

  bool Make(Batch* batch, const PacketRef& p, Scratch* scratch, Row* row, AdaptedFrame* a, FrameFacts* facts) const {
    const Adapted adapted = AdaptAndNote(batch, p, scratch, selection, a);
    return Fill(batch, p, scratch, adapted, row, a, facts);
  }

  // The row of a packet AdaptAndNote has adapted.
  bool Fill(Batch* batch, const PacketRef& p, Scratch* scratch, Adapted adapted, Row* row, AdaptedFrame* a,
            FrameFacts* facts) const {
    if (adapted == Adapted::kSkipped || adapted == Adapted::kUnselected) return false;
    wlandec_frame_row* r = &row->r;
    r->number = p.number;
    // The two's complement seconds of a time before 1970 are its signed value.
    r->seconds = static_cast<int64_t>(p.header.seconds);
    r->nanoseconds = p.header.nanoseconds;
    r->time_ns = p.header.seconds * 1000000000u + p.header.nanoseconds;
    r->has_time = (p.header.notes & kNoteNoTime) == 0 ? 1 : 0;
    r->original_length = p.header.original;
    r->captured_length = p.header.captured;
    r->linktype = p.config->linktype;
    r->interface_id = p.header.interface;
    r->header_length = a->header_in;
    r->data_pad = a->data_pad;
    r->data_text_size = -1;
    r->decode_flags = 0;
    r->library_header = r->library_length = 0;
    r->fcs_present = r->fcs_invalid = r->damaged = r->decoded = 0;
    r->has_signal = r->has_channel = r->has_noise = r->has_trailer = 0;
    // A damaged header's facts are all unknown (the adapter left them so).
    PutRadioFacts(a->radio, r);
    r->xml_offset = 0;
    r->xml_length = 0;
    if (adapted == Adapted::kDamaged) {
      r->damaged = 1;
      row->ClearRecords();
      row->ClearFacts();
      return Kept(*r, facts);
    }
    if (records()) {
      // Both records from one decode.
      DecodeRecords(*a, scratch->frame.data(), &r->info, &r->airp);
      row->records_set = true;
      const uint32_t code = RecordU32(&r->info, offsetof(MessageInfo, TypeSubtypeCode)) >> 16;
      r->decoded = Decoded(code);
      batch->counts.decoded += r->decoded;
      if (!Selected(selection, r->info, *a, scratch->frame.data(), p.config->raw, facts)) return false;
    } else {
      row->ClearRecords();
    }
    r->decode_flags = a->flags;
    r->library_header = a->header_out;
    r->library_length = a->length;
    if (a->trailer) r->data_text_size = a->data_text_size;
    r->has_trailer = a->trailer;
    r->fcs_present = a->fcs_present;
    r->fcs_invalid = a->fcs_invalid;
    r->has_signal = a->has_signal;
    r->has_channel = a->has_channel;
    r->has_noise = a->has_noise;
    if (!this->facts()) {
      row->ClearFacts();
      return true;
    }
    ReadAdaptedFacts(*a, scratch->frame.data(), p.config->raw, facts);
    row->facts_set = true;
    std::memcpy(r->ra, facts->ra, 6);
    std::memcpy(r->ta, facts->ta, 6);
    std::memcpy(r->da, facts->da, 6);
    std::memcpy(r->sa, facts->sa, 6);
    std::memcpy(r->bssid, facts->bssid, 6);
    r->has_ra = facts->has_ra;
    r->has_ta = facts->has_ta;
    r->has_da = facts->has_da;
    r->has_sa = facts->has_sa;
    r->has_bssid = facts->has_bssid;
    r->has_frame_control = facts->has_frame_control;
    r->frame_type = static_cast<uint8_t>(facts->kind);
    r->frame_flags = facts->flags;
    r->has_ssid = facts->has_ssid;
    r->ssid_length = facts->ssid_length;
    const std::size_t kept = std::min<std::size_t>(facts->ssid_length, sizeof r->ssid);
    std::memcpy(r->ssid, facts->ssid, kept);
    std::memset(r->ssid + kept, 0, sizeof r->ssid - kept);
    row->SetSecurity(*facts);
    SetExchange(*facts, r);
    PutRadioElements(facts->elements, r);
    return Kept(*r, facts);
  }

  // The filter takes the finished row.
  bool Kept(const wlandec_frame_row& r, const FrameFacts* facts) const {
    if (where == nullptr) return true;
    const WhereFrame frame{&r, facts->ssid};
    return where->Matches(&frame);
  }
};

}  // namespace wlandec::capture
