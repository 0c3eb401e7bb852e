#include "where_row.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_columns.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

// The column table's kinds as the filter reads their values, by
// WLANDEC_COLUMN_... (0: none).
constexpr WhereKind kKinds[] = {
    WhereKind::kInt,  WhereKind::kInt,   WhereKind::kUint, WhereKind::kBool,  WhereKind::kMac,
    WhereKind::kText, WhereKind::kBytes, WhereKind::kTime, WhereKind::kFloat, WhereKind::kEnum,
};
static_assert(sizeof kKinds / sizeof kKinds[0] == WLANDEC_COLUMN_ENUM + 1, "a kind per column kind");

bool Known(const wlandec_frame_row& r) { return (columns::CodeOf(r) & 0x8000) != 0; }

bool Signed(bool has, int64_t value, WhereValue* v) {
  v->i = value;
  return has;
}
bool Unsigned(bool has, uint64_t value, WhereValue* v) {
  v->u = value;
  return has;
}
bool SsidBytes(const WhereFrame& f, WhereValue* v) {
  v->bytes = f.ssid;
  v->size = f.row->ssid_length;
  return f.row->damaged == 0 && f.row->has_ssid != 0 && f.ssid != nullptr;
}

using Reader = bool (*)(const WhereFrame& f, WhereValue* v);

// The values a column's CSV writer makes of the row rather than reads from
// it (and the SSID, whose whole element the frame keeps beside the row):
// each missing exactly where csv leaves its field empty.
struct Derived {
  std::string_view name;
  Reader read;
};
const Derived kDerived[] = {
    {"time",
     [](const WhereFrame& f, WhereValue* v) {
       return Signed(f.row->has_time != 0, f.row->seconds * 1000000000 + f.row->nanoseconds, v);
     }},
    {"type",
     [](const WhereFrame& f, WhereValue* v) { return Unsigned(Known(*f.row), (columns::CodeOf(*f.row) >> 8) & 3, v); }},
    {"subtype",
     [](const WhereFrame& f, WhereValue* v) { return Unsigned(Known(*f.row), columns::CodeOf(*f.row) & 0xF, v); }},
    {"message",
     [](const WhereFrame& f, WhereValue* v) {
       if (!Known(*f.row)) return false;
       int32_t length = 0;
       const char* name = GetSubtypeName(static_cast<int32_t>(columns::CodeOf(*f.row)), &length);
       v->bytes = static_cast<const uint8_t*>(static_cast<const void*>(name));
       v->size = name != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
       return name != nullptr;
     }},
    {"ssid", SsidBytes},
    {"ssid_hex", SsidBytes},
    {"info.SsidBytes", SsidBytes},
    {"info.SsidText", SsidBytes},
    {"info.CaptureRate",
     [](const WhereFrame& f, WhereValue* v) {
       v->f = f.row->info.CaptureRate / 2.0;
       return true;
     }},
    {"retry",
     [](const WhereFrame& f, WhereValue* v) {
       return Unsigned(f.row->damaged == 0, (f.row->frame_flags & columns::kFlagRetry) != 0 ? 1 : 0, v);
     }},
    {"fcs_status",
     [](const WhereFrame& f, WhereValue* v) {
       // By the labels' order: good, bad, none.
       return Signed(f.row->damaged == 0, f.row->fcs_invalid != 0 ? 1 : (f.row->fcs_present != 0 ? 0 : 2), v);
     }},
    {"sequence",
     [](const WhereFrame& f, WhereValue* v) {
       // Management and data frames carry a sequence number.
       const bool has = f.row->damaged == 0 && (f.row->frame_type == 0 || f.row->frame_type == 2);
       return Signed(has, RecordI32(&f.row->airp, offsetof(AirpInfo, SequenceNumber)), v);
     }},
    {"decode.kind",
     [](const WhereFrame& f, WhereValue* v) { return Signed(true, f.row->decode_flags & WLANDEC_KIND_MASK, v); }},
    {"decode.trailer_mode",
     [](const WhereFrame& f, WhereValue* v) {
       return Signed(true, (f.row->decode_flags >> WLANDEC_TRAILER_MODE_SHIFT) & WLANDEC_TRAILER_MODE_MASK, v);
     }},
};

// A field as laid out: a little-endian integer of 1 to 8 bytes, a MAC, text
// up to its first zero byte, or bytes.
bool ReadLaid(const FrameColumn& c, const wlandec_frame_row& r, WhereValue* v) {
  const auto* row = static_cast<const uint8_t*>(static_cast<const void*>(&r));
  if (c.offset + c.size > sizeof r) return false;
  if (c.presence >= 0 && row[c.presence] == 0) return false;
  const uint8_t* at = row + c.offset;
  switch (c.kind) {
    case WLANDEC_COLUMN_MAC:
      v->bytes = at;
      v->size = 6;
      return true;
    case WLANDEC_COLUMN_TEXT: {
      const void* nul = std::memchr(at, 0, c.size);
      v->bytes = at;
      v->size = nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - at) : c.size;
      return true;
    }
    case WLANDEC_COLUMN_BYTES:
      v->bytes = at;
      v->size = c.size;
      return true;
    default: break;
  }
  uint64_t u = 0;
  for (uint32_t i = 0; i < c.size; ++i) u |= uint64_t{at[i]} << (8 * i);
  if (c.type == 'i' && c.size < 8 && ((u >> (8 * c.size - 1)) & 1) != 0) u |= ~uint64_t{0} << (8 * c.size);
  v->u = c.kind == WLANDEC_COLUMN_BOOL ? (u != 0 ? 1 : 0) : u;
  v->i = static_cast<int64_t>(u);
  v->f = c.type == 'i' ? static_cast<double>(v->i) : static_cast<double>(u);
  return true;
}

// Any other column formed from several fields, by its CSV writer: the text
// csv shows, read back by the column's kind (an enumeration by its labels,
// a number by its digits); missing where csv leaves the field empty. The
// text stays the thread's until its next read, and the filter uses a value
// before it reads the next.
bool ReadCsvText(const FrameColumn& c, const WhereFrame& f, const std::vector<WhereLabel>& labels, WhereValue* v) {
  const wlandec_frame frame = {f.row, nullptr, f.ssid, ""};
  const std::string_view shown = CsvTextOf(c.csv, frame);
  // Numbers are read by strtoll and strtod, which want their end.
  thread_local std::string text;
  text.assign(shown.data(), shown.size());
  if (text.empty()) return false;
  switch (c.kind) {
    case WLANDEC_COLUMN_ENUM:
      for (const WhereLabel& l : labels)
        if (text == l.label) {
          v->i = l.code;
          return true;
        }
      return false;
    case WLANDEC_COLUMN_INT:
    case WLANDEC_COLUMN_UINT:
    case WLANDEC_COLUMN_BOOL:
      v->i = std::strtoll(text.c_str(), nullptr, 10);
      v->u = static_cast<uint64_t>(v->i);
      v->f = static_cast<double>(v->i);
      return true;
    case WLANDEC_COLUMN_FLOAT: v->f = std::strtod(text.c_str(), nullptr); return true;
    default:
      v->bytes = static_cast<const uint8_t*>(static_cast<const void*>(text.data()));
      v->size = text.size();
      return true;
  }
}

// What the filter knows of each column of the table, built once.
struct Index {
  struct Entry {
    const FrameColumn* column;
    WhereKind kind;
    Reader derived;  // null: read as laid out, or by its csv text
    std::vector<WhereLabel> labels;
    bool readable;
    bool csv_text;  // formed from several fields: read back from its csv text
  };
  std::vector<Entry> entries;

  Index() {
    for (const FrameColumn& c : kFrameColumns) {
      Entry e{&c, WhereKind::kInt, nullptr, {}, true, false};
      if (c.kind >= 0 && c.kind <= WLANDEC_COLUMN_ENUM) e.kind = kKinds[c.kind];
      for (const Derived& d : kDerived)
        if (d.name == c.name) e.derived = d.read;
      for (uint32_t i = 0; i < c.label_count; ++i)
        if (c.labels[i] != nullptr && c.labels[i][0] != '\0')
          e.labels.push_back({static_cast<int64_t>(i), c.labels[i]});
      // A derived value needs its reader; a number needs a field of at
      // most 8 bytes (not a list).
      const bool number = e.kind != WhereKind::kMac && e.kind != WhereKind::kText && e.kind != WhereKind::kBytes;
      e.csv_text = e.derived == nullptr && (c.flags & WLANDEC_FIELD_DERIVED) != 0 && c.csv != nullptr &&
                   c.kind != WLANDEC_COLUMN_MAC && c.kind != WLANDEC_COLUMN_TIME;
      if (e.derived == nullptr && !e.csv_text &&
          ((c.flags & WLANDEC_FIELD_DERIVED) != 0 || (number && c.size > 8) ||
           (c.kind == WLANDEC_COLUMN_MAC && c.size != 6)))
        e.readable = false;
      entries.push_back(std::move(e));
    }
  }
  static const Index& Get() {
    static const Index index;
    return index;
  }
};

}  // namespace

bool RowColumns::Find(std::string_view name, WhereColumn* column) const {
  const Index& index = Index::Get();
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    const Index::Entry& e = index.entries[i];
    if (e.column->name != name || !e.readable) continue;
    column->id = static_cast<uint32_t>(i);
    column->kind = e.kind;
    column->labels = e.labels.data();
    column->label_count = e.labels.size();
    return true;
  }
  return false;
}

std::string RowColumns::Untestable(std::string_view name) const {
  for (const Index::Entry& e : Index::Get().entries)
    if (e.column->name == name && !e.readable) return "a list or a value the filter cannot read";
  return "";
}

bool RowColumns::Read(uint32_t id, const void* frame, WhereValue* value) const {
  const Index& index = Index::Get();
  if (id >= index.entries.size()) return false;
  const Index::Entry& e = index.entries[id];
  const auto& f = *static_cast<const WhereFrame*>(frame);
  if (e.derived != nullptr) return e.derived(f, value);
  return e.csv_text ? ReadCsvText(*e.column, f, e.labels, value) : ReadLaid(*e.column, *f.row, value);
}

const RowColumns& RowColumns::Get() {
  static const RowColumns columns;
  return columns;
}

}  // namespace wlandec::capture
