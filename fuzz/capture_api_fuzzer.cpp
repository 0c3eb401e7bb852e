// The capture library's C interface driven from memory: the first bytes of
// the input choose the options (threads, FCS policy, XML, a kind, a
// selection, a frame range), the rest is the capture. Every batch is read;
// on every input the rows count up in frame order, each row's XML lies in
// its batch's text, and a handle closed half way frees everything.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wlandec/capture.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  __builtin_trap();
  (void)what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const uint8_t choice = data[0];
  const uint8_t extra = data[1];
  const uint8_t stop_after = data[2];
  const uint8_t range = data[3];
  data += 4;
  size -= 4;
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
  wlandec_capture* c = nullptr;
  if (wlandec_capture_open_memory(data, size, &o, &c, error, sizeof error) != WLANDEC_CAPTURE_OK) {
    if (c != nullptr) Finding("a failed open gave a handle");
    if (std::memchr(error, '\0', sizeof error) == nullptr) Finding("error text not terminated");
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
