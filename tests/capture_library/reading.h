// Reading a capture whole through the capture library's C interface, for
// the tests of that interface.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "wlandec/capture.h"

namespace capture_test {

inline std::string Corpus(const char* name) { return std::string(WLANDEC_CORPUS) + "/" + name; }

// A test's name after the corpus file it reads: letters and digits kept.
template <class ParamInfo>
std::string FileTestName(const ParamInfo& param) {
  std::string name = param.param;
  // GoogleTest takes only letters, digits and underscores here: "wiki-http-ppi.pcap" becomes
  // "wiki_http_ppi_pcap". Names that differ only in punctuation would collide.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// The texts lie in xml end to end in row order, so a row's text starts at the sum of the
// xml_length values before it. After a complete reading status is WLANDEC_CAPTURE_END, not OK.
struct Reading {
  std::vector<wlandec_frame_row> rows;
  std::string xml;
  int status = 0;
  std::string error;
};

// Every batch of a handle that open gave (status, with its message), then
// the handle closed; the rows with their XML texts, the XML offsets made 0.
inline Reading ReadOpened(int status, wlandec_capture* c, const char* error) {
  Reading r;
  r.status = status;
  if (r.status != WLANDEC_CAPTURE_OK) {
    r.error = error;
    return r;
  }
  wlandec_batch* b = nullptr;
  while ((r.status = wlandec_capture_read(c, &b)) == WLANDEC_CAPTURE_OK) {
    std::size_t count = 0;
    const wlandec_frame_row* rows = wlandec_batch_rows(b, &count);
    std::size_t xml_size = 0;
    const char* xml = wlandec_batch_xml(b, &xml_size);
    for (std::size_t i = 0; i < count; ++i) {
      wlandec_frame_row row = rows[i];
      r.xml.append(xml + row.xml_offset, row.xml_length);
      row.xml_offset = 0;  // batch-relative
      r.rows.push_back(row);
    }
    wlandec_batch_free(b);
  }
  r.error = wlandec_capture_error(c);
  wlandec_capture_close(c);
  return r;
}

inline Reading ReadAll(const std::string& path, wlandec_capture_options options) {
  wlandec_capture* c = nullptr;
  char error[512] = "";
  const int status = wlandec_capture_open(path.c_str(), &options, &c, error, sizeof error);
  return ReadOpened(status, c, error);
}

// The same of a capture in memory.
inline Reading ReadMemory(const std::string& bytes, wlandec_capture_options options) {
  wlandec_capture* c = nullptr;
  char error[512] = "";
  const int status = wlandec_capture_open_memory(bytes.data(), bytes.size(), &options, &c, error, sizeof error);
  return ReadOpened(status, c, error);
}

inline wlandec_capture_options Defaults() {
  wlandec_capture_options o;
  wlandec_capture_options_init(&o);
  return o;
}

inline bool SameRows(const std::vector<wlandec_frame_row>& a, const std::vector<wlandec_frame_row>& b) {
  // Compares raw bytes, padding included, and order counts. The empty check keeps a null data()
  // away from memcmp.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

}  // namespace capture_test
