// The radio facts of every frame of a capture as the capture library's rows
// carry them, one tab-separated line per frame, for radio_check.py to set
// beside tshark's wlan_radio fields:
//
//   radio_facts_dump CAPTURE
//
// Columns: number, frequency, channel, phy, mcs, nss, bandwidth, gi, rate
// (Mb/s, three decimals), signal, noise, antennas (comma-separated),
// ds_channel, capabilities, generation, streams, width; an empty column where
// the row says the fact is not known.
#include <cstdio>
#include <string>

#include "wlandec/capture.h"

namespace {

void Put(std::string* line, bool has, long value) {
  line->push_back('\t');
  if (has) *line += std::to_string(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: radio_facts_dump CAPTURE\n");
    return 2;
  }
  wlandec_capture* capture = nullptr;
  char error[512];
  if (wlandec_capture_open(argv[1], nullptr, &capture, error, sizeof error) != 0) {
    std::fprintf(stderr, "%s\n", error);
    return 2;
  }
  wlandec_batch* batch = nullptr;
  std::string line;
  while (wlandec_capture_read(capture, &batch) == 0 && batch != nullptr) {
    std::size_t count = 0;
    const wlandec_frame_row* rows = wlandec_batch_rows(batch, &count);
    for (std::size_t i = 0; i < count; ++i) {
      const wlandec_frame_row& r = rows[i];
      line = std::to_string(r.number);
      Put(&line, r.has_radio_frequency != 0, r.radio_frequency);
      Put(&line, r.has_radio_channel != 0, r.radio_channel);
      Put(&line, r.has_phy != 0, r.phy);
      Put(&line, r.has_mcs != 0, r.mcs);
      Put(&line, r.has_nss != 0, r.nss);
      Put(&line, r.has_bandwidth != 0, r.bandwidth);
      Put(&line, r.has_gi != 0, r.gi);
      line.push_back('\t');
      if (r.has_rate != 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.3f", r.rate_kbps / 1000.0);
        line += rate;
      }
      Put(&line, r.has_radio_signal != 0, r.radio_signal_dbm);
      Put(&line, r.has_radio_noise != 0, r.radio_noise_dbm);
      line.push_back('\t');
      for (unsigned a = 0; a < r.antenna_count && a < 8; ++a) {
        if (a != 0) line.push_back(',');
        line += std::to_string(r.antenna_signal_dbm[a]);
      }
      Put(&line, r.has_ds_channel != 0, r.ds_channel);
      Put(&line, true, r.capabilities);
      Put(&line, r.generation != 0, r.generation);
      Put(&line, r.max_streams != 0, r.max_streams);
      Put(&line, r.has_max_width != 0, r.max_width);
      line.push_back('\n');
      std::fputs(line.c_str(), stdout);
    }
    wlandec_batch_free(batch);
    batch = nullptr;
  }
  wlandec_capture_close(capture);
  return 0;
}
