#include "where_row.h"

#include <cstddef>
#include <cstring>

#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

// The upper half of TypeSubtypeCode: 0x8000 once frame control was read,
// then type << 8 | subtype.
uint32_t CodeOf(const wlandec_frame_row& r) { return RecordU32(&r.info, offsetof(MessageInfo, TypeSubtypeCode)) >> 16; }
bool Known(const wlandec_frame_row& r) { return r.damaged == 0 && (CodeOf(r) & 0x8000) != 0; }

bool Mac(uint8_t has, const uint8_t* mac, WhereValue* v) {
  v->bytes = mac;
  v->size = 6;
  return has != 0;
}
bool Signed(bool has, int64_t value, WhereValue* v) {
  v->i = value;
  return has;
}
bool Unsigned(bool has, uint64_t value, WhereValue* v) {
  v->u = value;
  return has;
}

using Reader = bool (*)(const WhereFrame& f, WhereValue* v);

constexpr WhereLabel kFcsLabels[] = {{0, "none"}, {1, "good"}, {2, "bad"}};

struct Entry {
  std::string_view name;
  WhereKind kind;
  Reader read;
  const WhereLabel* labels = nullptr;
  std::size_t label_count = 0;
};

// The columns as csv names them, each missing exactly where csv leaves its
// field empty.
const Entry kEntries[] = {
    {"frame", WhereKind::kUint, [](const WhereFrame& f, WhereValue* v) { return Unsigned(true, f.row->number, v); }},
    {"time", WhereKind::kTime,
     [](const WhereFrame& f, WhereValue* v) {
       return Signed(f.row->has_time != 0, f.row->seconds * 1000000000 + f.row->nanoseconds, v);
     }},
    {"type", WhereKind::kUint,
     [](const WhereFrame& f, WhereValue* v) { return Unsigned(Known(*f.row), (CodeOf(*f.row) >> 8) & 0x3, v); }},
    {"subtype", WhereKind::kUint,
     [](const WhereFrame& f, WhereValue* v) { return Unsigned(Known(*f.row), CodeOf(*f.row) & 0xF, v); }},
    {"message", WhereKind::kText,
     [](const WhereFrame& f, WhereValue* v) {
       if (!Known(*f.row)) return false;
       int32_t length = 0;
       const char* name = GetSubtypeName(static_cast<int32_t>(CodeOf(*f.row)), &length);
       v->bytes = static_cast<const uint8_t*>(static_cast<const void*>(name));
       v->size = name != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
       return name != nullptr;
     }},
    {"ra", WhereKind::kMac, [](const WhereFrame& f, WhereValue* v) { return Mac(f.row->has_ra, f.row->ra, v); }},
    {"ta", WhereKind::kMac, [](const WhereFrame& f, WhereValue* v) { return Mac(f.row->has_ta, f.row->ta, v); }},
    {"da", WhereKind::kMac, [](const WhereFrame& f, WhereValue* v) { return Mac(f.row->has_da, f.row->da, v); }},
    {"sa", WhereKind::kMac, [](const WhereFrame& f, WhereValue* v) { return Mac(f.row->has_sa, f.row->sa, v); }},
    {"bssid", WhereKind::kMac,
     [](const WhereFrame& f, WhereValue* v) { return Mac(f.row->has_bssid, f.row->bssid, v); }},
    {"ssid", WhereKind::kText,
     [](const WhereFrame& f, WhereValue* v) {
       v->bytes = f.ssid;
       v->size = f.row->ssid_length;
       return f.row->damaged == 0 && f.row->has_ssid != 0 && f.ssid != nullptr;
     }},
    {"ssid_hex", WhereKind::kBytes,
     [](const WhereFrame& f, WhereValue* v) {
       v->bytes = f.ssid;
       v->size = f.row->ssid_length;
       return f.row->damaged == 0 && f.row->has_ssid != 0 && f.ssid != nullptr;
     }},
    {"channel", WhereKind::kInt,
     [](const WhereFrame& f, WhereValue* v) {
       const MessageInfo& mi = f.row->info;
       const int32_t channel =
           mi.DsChannel > 0 ? mi.DsChannel : (f.row->has_channel != 0 ? mi.CaptureChannelNumber : 0);
       return Signed(channel > 0, channel, v);
     }},
    {"frequency", WhereKind::kInt,
     [](const WhereFrame& f, WhereValue* v) {
       const int32_t mhz = f.row->info.CaptureChannelFrequency;
       return Signed(f.row->has_channel != 0 && mhz > 0, mhz, v);
     }},
    {"signal", WhereKind::kInt,
     [](const WhereFrame& f, WhereValue* v) { return Signed(f.row->has_signal != 0, f.row->info.SignalDbm, v); }},
    {"rate", WhereKind::kFloat,
     [](const WhereFrame& f, WhereValue* v) {
       // Mb/s, from half units.
       const int32_t half = f.row->info.CaptureRate;
       v->f = half / 2.0;
       return half > 0;
     }},
    {"retry", WhereKind::kBool,
     [](const WhereFrame& f, WhereValue* v) {
       return Unsigned(f.row->damaged == 0, (f.row->frame_flags & 0x08) != 0 ? 1 : 0, v);
     }},
    {"fcs_status", WhereKind::kEnum,
     [](const WhereFrame& f, WhereValue* v) {
       return Signed(f.row->damaged == 0, f.row->fcs_invalid != 0 ? 2 : (f.row->fcs_present != 0 ? 1 : 0), v);
     },
     kFcsLabels, sizeof kFcsLabels / sizeof kFcsLabels[0]},
    {"length", WhereKind::kUint,
     [](const WhereFrame& f, WhereValue* v) { return Unsigned(true, f.row->original_length, v); }},
    {"captured", WhereKind::kUint,
     [](const WhereFrame& f, WhereValue* v) { return Unsigned(true, f.row->captured_length, v); }},
    {"noise", WhereKind::kInt,
     [](const WhereFrame& f, WhereValue* v) { return Signed(f.row->has_noise != 0, f.row->info.NoiseDbm, v); }},
    {"sequence", WhereKind::kUint,
     [](const WhereFrame& f, WhereValue* v) {
       // Management and data frames carry a sequence number.
       const bool has = f.row->damaged == 0 && (f.row->frame_type == 0 || f.row->frame_type == 2);
       return Unsigned(has, static_cast<uint64_t>(RecordI32(&f.row->airp, offsetof(AirpInfo, SequenceNumber))), v);
     }},
};

}  // namespace

bool RowColumns::Find(std::string_view name, WhereColumn* column) const {
  for (std::size_t i = 0; i < sizeof kEntries / sizeof kEntries[0]; ++i) {
    const Entry& e = kEntries[i];
    if (e.name != name) continue;
    column->id = static_cast<uint32_t>(i);
    column->kind = e.kind;
    column->labels = e.labels;
    column->label_count = e.label_count;
    return true;
  }
  return false;
}

bool RowColumns::Read(uint32_t id, const void* frame, WhereValue* value) const {
  if (id >= sizeof kEntries / sizeof kEntries[0]) return false;
  return kEntries[id].read(*static_cast<const WhereFrame*>(frame), value);
}

const RowColumns& RowColumns::Get() {
  static const RowColumns columns;
  return columns;
}

}  // namespace wlandec::capture
