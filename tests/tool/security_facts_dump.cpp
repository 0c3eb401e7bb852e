// The security facts of every frame row of a capture, read through the
// capture library's C interface, one tab-separated line per row, for
// security_check.py to set beside tshark's fields:
//
//   security_facts_dump CAPTURE
//
// Columns: number, fcs_present, security label (its number), elements, AKM
// types, pairwise types (each '+'-joined, in element order, the OUI written
// as OUI:type when it is neither 00:0F:AC nor 00:50:F2), group cipher type,
// group management cipher type, MFPC, MFPR, PMF, suites_more, RSNXE, WPS,
// WPS state; an empty column where the row has no such field.
#include <cstdio>
#include <string>

#include "wlandec/capture.h"

namespace {

void Suite(std::string* line, const uint8_t* s) {
  const bool known = (s[0] == 0x00 && s[1] == 0x0F && s[2] == 0xAC) || (s[0] == 0x00 && s[1] == 0x50 && s[2] == 0xF2);
  if (!known) {
    char oui[16];
    std::snprintf(oui, sizeof oui, "%02x%02x%02x:", s[0], s[1], s[2]);
    *line += oui;
  }
  *line += std::to_string(s[3]);
}

void Suites(std::string* line, const uint8_t* suites, unsigned count, unsigned kept) {
  line->push_back('\t');
  for (unsigned i = 0; i < count && i < kept; ++i) {
    if (i > 0) line->push_back('+');
    Suite(line, suites + 4 * i);
  }
}

void Number(std::string* line, bool has, unsigned value) {
  line->push_back('\t');
  if (has) *line += std::to_string(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: security_facts_dump CAPTURE\n");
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
    size_t count = 0;
    const wlandec_frame_row* rows = wlandec_batch_rows(batch, &count);
    for (size_t i = 0; i < count; ++i) {
      const wlandec_frame_row& r = rows[i];
      line = std::to_string(r.number);
      Number(&line, true, r.fcs_present);
      Number(&line, r.security_label != 0, r.security_label);
      Number(&line, r.security_label != 0, r.security_elements);
      Suites(&line, r.akm_suites, r.akm_count, 6);
      Suites(&line, r.pairwise_suites, r.pairwise_count, 3);
      line.push_back('\t');
      if (r.has_group_cipher) Suite(&line, r.group_cipher_suite);
      line.push_back('\t');
      if (r.has_group_mgmt_cipher) Suite(&line, r.group_mgmt_cipher_suite);
      Number(&line, r.has_rsn_capabilities, (r.rsn_capabilities >> 7) & 1u);
      Number(&line, r.has_rsn_capabilities, (r.rsn_capabilities >> 6) & 1u);
      Number(&line, r.security_label != 0, r.pmf_mode);
      Number(&line, r.security_label != 0, r.suites_more);
      Number(&line, r.security_label != 0, r.rsnxe_bits);
      Number(&line, r.security_label != 0, r.has_wps);
      Number(&line, r.wps_state != 0, r.wps_state);
      line.push_back('\n');
      std::fputs(line.c_str(), stdout);
    }
    wlandec_batch_free(batch);
    batch = nullptr;
  }
  const char* damage = wlandec_capture_error(capture);
  if (damage != nullptr && *damage != '\0') std::fprintf(stderr, "%s\n", damage);
  wlandec_capture_close(capture);
  return 0;
}
