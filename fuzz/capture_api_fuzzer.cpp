// The capture library's C interface driven from memory: the first bytes of
// the input choose the options (threads, FCS policy, XML, a kind, a
// selection, a where filter, a frame range, typed or as text, a part's offsets, the options' size field) and
// whether the capture is read in batches or run through a visitor that asks
// for room of any size, or read as columns, the rest is the capture. Every batch is read; on
// every input the rows count up in frame order, each row's XML lies in its
// batch's text, offsets past the file or out of order are refused, room no
// memory holds is refused with the part's text kept, and a handle closed
// half way frees everything.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "wlandec/capture.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  __builtin_trap();
  (void)what;
}

// The bytes in front of the capture.
constexpr std::size_t kChoices = 12;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A part's offset from a 3-bit mode and 16 bits of the input, relative to
// the capture's size: inside the file, at its end, past it, inside a pcap
// file header, or as far out as 64 bits go.
uint64_t Offset(unsigned mode, uint16_t raw, std::size_t size) {
  switch (mode & 7) {
    case 0: return 0;
    case 1: return raw;
    case 2: return raw % (uint64_t{size} + 1);
    case 3: return size;
    case 4: return uint64_t{size} + 1 + raw;
    case 5: return std::numeric_limits<uint64_t>::max() - raw;
    case 6: return (uint64_t{1} << 63) + raw;
    default: return 1 + raw % 23;
  }
}

// The options' size field as a caller may set it: this library's, older
// libraries' (up to fcs_verdicts, figures_only, any_linktype, statistics), a newer
// library's larger one, and sizes no library had.
std::size_t OptionsSize(uint8_t mode) {
  constexpr std::size_t kFull = sizeof(wlandec_capture_options);
  const std::size_t sizes[] = {kFull,
                               offsetof(wlandec_capture_options, fcs_verdicts) + sizeof(const char*),
                               offsetof(wlandec_capture_options, figures_only) + sizeof(int32_t),
                               offsetof(wlandec_capture_options, any_linktype) + sizeof(int32_t),
                               offsetof(wlandec_capture_options, statistics) + sizeof(int32_t),
                               offsetof(wlandec_capture_options, selection) + sizeof(wlandec_capture_selection),
                               kFull + 64,
                               0,
                               4,
                               offsetof(wlandec_capture_options, fcs_verdicts)};
  return sizes[mode % (sizeof sizes / sizeof sizes[0])];
}

// Sizes a part's text cannot take once a frame has committed a byte: past
// PTRDIFF_MAX bytes in all, and sums that wrap.
constexpr std::size_t kHuge[] = {
    std::numeric_limits<std::size_t>::max(),
    std::numeric_limits<std::size_t>::max() - 4095,
    (std::size_t{1} << 63) + 4096,
    std::size_t{1} << 63,
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()),
};

struct Visit {
  wlandec_capture* capture = nullptr;
  uint8_t reserve = 0;    // which room each frame asks for
  uint64_t text_end = 0;  // of the parts taken in order
  uint64_t parts = 0;
  std::atomic<uint64_t> placed_bytes{0};
  std::atomic<uint64_t> placed{0};
};

// Each frame commits a line, asks for room no memory holds (NULL, the text
// unchanged), then for room of a size from the input, which it fills to
// its end and keeps part of.
int VisitFrame(void* user, wlandec_part* part, const wlandec_frame* frame) {
  auto* v = static_cast<Visit*>(user);
  const std::string line = std::to_string(frame->row->number) + "\n";
  char* room = wlandec_part_reserve(part, line.size());
  if (room == nullptr) Finding("no room for a line");
  std::memcpy(room, line.data(), line.size());
  wlandec_part_commit(part, room + line.size());
  std::size_t before = 0;
  const char* text = wlandec_part_text(part, &before);
  const char last = text[before - 1];
  if (wlandec_part_reserve(part, kHuge[v->reserve % (sizeof kHuge / sizeof kHuge[0])]) != nullptr)
    Finding("room past PTRDIFF_MAX");
  std::size_t after = 0;
  text = wlandec_part_text(part, &after);
  if (after != before || text[after - 1] != last) Finding("a refused reserve changed the text");
  const std::size_t wanted = static_cast<std::size_t>(v->reserve) * 97;
  room = wlandec_part_reserve(part, wanted);
  if (room == nullptr) Finding("no room for a small reserve");
  std::memset(room, 'x', wanted);
  wlandec_part_commit(part, room + wanted / 2);
  std::size_t kept = 0;
  wlandec_part_commit(part, wlandec_part_text(part, &kept));  // in front of the room: ignored
  std::size_t now = 0;
  wlandec_part_text(part, &now);
  if (now != kept) Finding("a commit in front of the room cut the text");
  return 1;
}

// Every byte of a part's text read (ASan sees a read outside it); its size.
std::size_t ReadText(const wlandec_part* part) {
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  volatile char sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum = static_cast<char>(sum + text[i]);
  return size;
}

int VisitPart(void* user, const wlandec_part* part) {
  auto* v = static_cast<Visit*>(user);
  const std::size_t size = ReadText(part);
  if (wlandec_part_text_offset(part) != v->text_end) Finding("a part's offset is not the end of those before it");
  v->text_end += size;
  ++v->parts;
  // A second call on the handle while it runs is turned away.
  wlandec_batch* b = nullptr;
  if (wlandec_capture_read(v->capture, &b) != WLANDEC_CAPTURE_EBUSY || b != nullptr) Finding("read inside a run");
  return 0;
}

// Out of the order, on any thread: the whole text read, its size added.
void PlacePart(void* user, const wlandec_part* part) {
  auto* v = static_cast<Visit*>(user);
  const std::size_t size = ReadText(part);
  v->placed_bytes += size;
  ++v->placed;
}

void Run(wlandec_capture* c, uint8_t reserve, uint8_t stop_after, bool statistics) {
  Visit v;
  v.capture = c;
  v.reserve = reserve;
  wlandec_visitor visitor;
  std::memset(&visitor, 0, sizeof visitor);
  visitor.size = sizeof visitor;
  visitor.user = &v;
  visitor.frame = statistics ? nullptr : VisitFrame;
  visitor.part = VisitPart;
  visitor.part_frames = 1 + stop_after % 16;
  visitor.placed = PlacePart;
  // A visitor of the size before `placed` has none.
  const bool older = (stop_after & 0x20) != 0;
  if (older) visitor.size = offsetof(wlandec_visitor, placed);
  const int rc = wlandec_capture_run(c, &visitor);
  if (rc != WLANDEC_CAPTURE_OK && rc != WLANDEC_CAPTURE_EDAMAGED) Finding("run");
  if (v.placed != (older ? 0 : v.parts) || v.placed_bytes != (older ? 0 : v.text_end))
    Finding("the parts placed are not those taken in order");
  if (!statistics) return;
  wlandec_stats* stats = wlandec_capture_stats(c);
  // The page places the frames without a capture channel by what the
  // frames' beacons announced: every frame's addresses reach it.
  if (stats != nullptr) {
    const wlandec_stats* const pages[] = {stats};
    std::size_t page_size = 0;
    wlandec_string_free(wlandec_report_page(pages, 1, &page_size));
  }
  wlandec_stats_free(stats);
}

// The capture's columns: frame numbers, the transmitter address as codes,
// and a field the input places (refused exactly when it leaves the row or is
// longer than a value may be); numbers count up, codes name a value.
void RunColumns(wlandec_capture* c, uint8_t reserve, uint8_t stop_after) {
  const uint32_t offset = static_cast<uint32_t>(reserve) * 3u;
  const uint32_t length = 1u + stop_after;
  // And the csv text of a column the input picks, as codes into its texts.
  std::size_t field_count = 0;
  const wlandec_field* fields = wlandec_frame_row_fields(&field_count);
  std::vector<uint32_t> texts;
  for (std::size_t i = 0; i < field_count; ++i)
    if ((fields[i].flags & WLANDEC_FIELD_CSV) != 0) texts.push_back(static_cast<uint32_t>(i + 1));
  const uint32_t text_field = texts.empty() ? 0 : texts[reserve % texts.size()];
  const wlandec_column_request requests[] = {
      {offsetof(wlandec_frame_row, number), 8, 0, 0, 0, 0},
      {offsetof(wlandec_frame_row, ta), 6, 0, 0, 1, 0},
      {offset, length, offset / 2, length / 2, stop_after & 1, 0},
      {0, 0, 0, 0, 0, text_field},
  };
  const bool inside = offset + length <= WLANDEC_FRAME_ROW_SIZE &&
                      ((stop_after & 1) == 0 || offset / 2 + length / 2 <= WLANDEC_FRAME_ROW_SIZE) &&
                      length + ((stop_after & 1) != 0 ? length / 2 : 0) <= WLANDEC_COLUMN_KEY_MAX;
  wlandec_columns* columns = nullptr;
  const int rc = wlandec_capture_columns(c, requests, text_field != 0 ? 4 : 3, sizeof requests[0], &columns);
  if (!inside) {
    if (rc != WLANDEC_CAPTURE_EUSAGE || columns != nullptr) Finding("a column outside the row taken");
    return;
  }
  if (rc != WLANDEC_CAPTURE_OK && rc != WLANDEC_CAPTURE_EDAMAGED) Finding("columns");
  const uint64_t rows = wlandec_columns_rows(columns);
  std::size_t size = 0;
  const auto* numbers = static_cast<const uint8_t*>(wlandec_columns_data(columns, 0, &size));
  if (size != rows * 8) Finding("numbers of another size");
  const auto* codes = static_cast<const uint8_t*>(wlandec_columns_data(columns, 1, &size));
  if (size != rows * 4) Finding("codes of another size");
  std::size_t values = 0;
  wlandec_columns_values(columns, 1, &values);
  uint64_t last = 0;
  for (uint64_t i = 0; i < rows; ++i) {
    uint64_t number = 0;
    std::memcpy(&number, numbers + 8 * i, 8);
    uint32_t code = 0;
    std::memcpy(&code, codes + 4 * i, 4);
    if (number <= last) Finding("column rows out of frame order");
    if (code >= values) Finding("a code past the values");
    last = number;
  }
  if (text_field != 0) {
    std::size_t distinct = 0;
    const uint8_t* text = wlandec_columns_values(columns, 3, &distinct);
    const auto* text_codes = static_cast<const uint8_t*>(wlandec_columns_data(columns, 3, &size));
    if (size != rows * 4) Finding("text codes of another size");
    for (std::size_t i = 0; i < distinct; ++i)
      if (text[i * WLANDEC_COLUMN_KEY_MAX] >= WLANDEC_COLUMN_KEY_MAX) Finding("a text longer than its value");
    for (uint64_t i = 0; i < rows; ++i) {
      uint32_t code = 0;
      std::memcpy(&code, text_codes + 4 * i, 4);
      if (code >= distinct) Finding("a text code past the texts");
    }
  }
  wlandec_columns_free(columns);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kChoices) return 0;
  const uint8_t choice = data[0];
  const uint8_t extra = data[1];
  const uint8_t stop_after = data[2];
  const uint8_t range = data[3];
  const uint8_t part = data[4];
  const uint16_t start_raw = Le16(data + 5);
  const uint16_t end_raw = Le16(data + 7);
  const uint8_t reserve = data[9];
  const uint8_t options_size = data[10];
  const uint8_t how = data[11];
  data += kChoices;
  size -= kChoices;
  wlandec_capture_options o;
  wlandec_capture_options_init(&o);
  o.threads = 1 + (choice & 0x3);
  o.fcs = (choice >> 2) % 3;
  o.want_xml = (choice >> 4) & 1;
  o.only_libpcap = (choice >> 5) & 1;
  if ((choice >> 6) & 1) {
    o.kind = 1 + (extra & 0x3);
    o.trailer_mode = extra >> 2;
  }
  static const char* const kSelections[][2] = {{nullptr, nullptr},
                                               {"type=data", nullptr},
                                               {"subtype=Management_Beacon_Messages", nullptr},
                                               {"bpf=type mgt", nullptr},
                                               {"address=00:11:22:33:44:55", nullptr},
                                               {"ssid=test", nullptr}};
  o.select = kSelections[(choice >> 7) ? (extra % 6) : 0];
  const char* const kRanges[] = {nullptr, "2-", "1,3,5", "-3", "4-6"};
  o.frames = kRanges[range % 5];
  // Typed frame ranges and selections beside the texts, of any value the
  // input gives: wrong ones are refused.
  const wlandec_frame_range typed_ranges[] = {{uint64_t{range} >> 3, start_raw}, {end_raw, UINT64_MAX}};
  if ((range & 0x4) != 0) {
    o.frame_ranges = typed_ranges;
    o.frame_range_count = 1 + ((range >> 7) & 1);
  }
  const int32_t types[] = {static_cast<int32_t>(static_cast<int8_t>(stop_after)) % 6};
  const uint16_t codes[] = {static_cast<uint16_t>(0x8000 ^ end_raw)};
  uint8_t macs[2][6] = {};
  std::memcpy(macs, data, size < sizeof macs ? size : sizeof macs);
  const wlandec_bytes ssids[] = {{data, size < 40 ? size : stop_after % 40u}};
  const unsigned typed = (reserve >> 5) & 7;
  if (typed == 1) o.selection.types = types, o.selection.type_count = 1;
  if (typed == 2) o.selection.subtype_codes = codes, o.selection.subtype_code_count = 1;
  if (typed == 3) o.selection.bssids = macs, o.selection.bssid_count = 2;
  if (typed == 4) o.selection.addresses = macs, o.selection.address_count = 1 + (reserve & 1);
  if (typed == 5) o.selection.ssids = ssids, o.selection.ssid_count = 1;
  if (typed == 6) o.selection.bpf = (reserve & 1) != 0 ? "wlan addr2 00:11:22:33:44:55" : "(";
  if (typed == 7) o.selection.type_count = 1;  // a count without its list
  o.start_offset = Offset(part, start_raw, size);
  o.end_offset = Offset(part >> 3, end_raw, size);
  o.start_frame = (part >> 6) != 0 ? start_raw : 0;
  const bool run = (how & 1) != 0;
  const bool statistics = run && (how & 2) != 0;
  o.statistics = statistics ? 1 + ((how >> 2) & 1) : 0;
  o.figures_only = run && (how & 8) != 0;
  // A filter over the rows: of every column kind, one that never holds, and
  // one that does not compile.
  static const char* const kWhere[] = {nullptr,
                                       "signal > -60 or not exists signal",
                                       "exists ssid and not retry == true",
                                       "ta in {00:11:22:33:44:55, ff:ff:ff:ff:ff:ff} or length < 40",
                                       "fcs_status == bad or frame > 3 and rate >= 5.5",
                                       "ssid contains \"\\x00\" or message contains Beacon",
                                       "time < 1 and type == 2",
                                       "sgnal > 1"};
  o.where = kWhere[how >> 5];
  // The options as the caller's block of exactly the size it names: a
  // library that reads a field past it reads past the block.
  const std::size_t declared = OptionsSize(options_size);
  o.size = static_cast<uint32_t>(declared);
  std::vector<uint8_t> block(declared < sizeof o ? (declared < sizeof o.size ? sizeof o.size : declared) : declared);
  std::memcpy(block.data(), &o, block.size() < sizeof o ? block.size() : sizeof o);
  const auto* options = reinterpret_cast<const wlandec_capture_options*>(block.data());

  // The same bytes as saved statistics: refused or loaded, never more.
  wlandec_stats* stats = nullptr;
  char error[256];
  if (wlandec_stats_load(data, size, &stats, error, sizeof error) == WLANDEC_CAPTURE_OK) {
    char* json = wlandec_stats_json(stats);
    wlandec_string_free(json);
    // The texts for people, whose SSIDs and file names come from the bytes.
    std::size_t text_size = 0;
    wlandec_string_free(wlandec_stats_text(stats, WLANDEC_STATS_TABLE, &text_size));
    const wlandec_stats* const pages[] = {stats};
    wlandec_string_free(wlandec_report_page(pages, 1, &text_size));
    wlandec_stats_merge(stats, stats);
    wlandec_stats_free(stats);
  }
  const bool outside =
      o.start_offset > size || o.end_offset > size || (o.end_offset != 0 && o.start_offset > o.end_offset);
  const bool too_small = declared < offsetof(wlandec_capture_options, fcs_verdicts) + sizeof o.fcs_verdicts;
  wlandec_capture* c = nullptr;
  const int opened = wlandec_capture_open_memory(data, size, options, &c, error, sizeof error);
  if (opened != WLANDEC_CAPTURE_OK) {
    if (c != nullptr) Finding("a failed open gave a handle");
    if (std::memchr(error, '\0', sizeof error) == nullptr) Finding("error text not terminated");
    return 0;
  }
  if (outside) Finding("a part outside the file opened");
  if (too_small) Finding("options of a size no library had opened");
  if (run && (how & 16) != 0 && !statistics) {
    RunColumns(c, reserve, stop_after);
    wlandec_capture_close(c);
    return 0;
  }
  if (run) {
    Run(c, reserve, stop_after, statistics);
    wlandec_capture_close(c);
    return 0;
  }
  uint64_t last = 0;
  unsigned batches = 0;
  wlandec_batch* b = nullptr;
  std::vector<wlandec_batch*> held;
  int rc;
  while ((rc = wlandec_capture_read(c, &b)) == WLANDEC_CAPTURE_OK) {
    std::size_t count = 0;
    const wlandec_frame_row* rows = wlandec_batch_rows(b, &count);
    std::size_t xml_size = 0;
    wlandec_batch_xml(b, &xml_size);
    for (std::size_t i = 0; i < count; ++i) {
      if (rows[i].number <= last) Finding("rows out of frame order");
      last = rows[i].number;
      if (rows[i].xml_offset + rows[i].xml_length > xml_size) Finding("a row's XML outside its batch");
      if (rows[i].captured_length > rows[i].original_length) Finding("captured beyond original");
      if (rows[i].captured_length > size) Finding("a frame larger than the capture");
    }
    held.push_back(b);
    if (++batches == 1u + stop_after % 8 && (stop_after & 0x80) != 0) break;
  }
  if (rc != WLANDEC_CAPTURE_OK && rc != WLANDEC_CAPTURE_END && rc != WLANDEC_CAPTURE_EDAMAGED) Finding("read");
  wlandec_capture_close(c);
  // Batches outlive their handle.
  for (wlandec_batch* batch : held) {
    std::size_t count = 0;
    const wlandec_frame_row* rows = wlandec_batch_rows(batch, &count);
    volatile uint64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum = sum + rows[i].number;
    wlandec_batch_free(batch);
  }
  return 0;
}
