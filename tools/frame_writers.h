// The tool's frame formats (xml, json, csv) as a visitor of the capture
// library's runs (include/wlandec/capture.h): each decoding thread writes
// what the format makes of its frames into their part's text, which the
// tool writes out part by part in file order.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "options.h"
#include "wlandec/capture.h"

namespace wlandec_tool {
// The capture library's text and format helpers, which the tool writes with.
using namespace wlandec::capture;

class FrameWriter {
 public:
  // command: kXml, kJson, kCsv or kEvents; csv_fields: the csv columns;
  // events_json: events as JSON Lines rather than CSV.
  FrameWriter(Command command, std::vector<CsvField> csv_fields, bool events_json = false);

  // One frame's text into its part. Returns whether the library decoded the
  // frame, as far as the format decodes it.
  int Write(wlandec_part* part, const wlandec_frame& frame) const;

  // What the format writes of a frame at most, for the size of parts.
  void SetTextBounds(wlandec_visitor* visitor) const;
  // A run of xml writes rows of figures and decodes each frame itself.
  bool figures_only() const { return command_ == Command::kXml; }

  // Whether a frame found no memory for its text: the run is to stop.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  // Frames of several captures in one output: each frame says its file,
  // as the first CSV column and JSON member (file), and the XML document
  // holds a Capture element per file in a Captures element. Called before
  // the first Begin.
  void SetSeveral(bool several) { several_ = several; }
  // The file of the frames the next run writes (with several captures
  // only), set between runs.
  void SetFile(const std::string& file);

  // The text of the output before its first capture and after its last.
  std::string DocumentBegin() const;
  std::string DocumentEnd() const;
  // The text before each capture's first frame and after its last.
  std::string Begin(const std::string& file, int linktype) const;
  std::string End() const;

 private:
  int Xml(wlandec_part* part, const wlandec_frame& f) const;
  int Json(wlandec_part* part, const wlandec_frame& f) const;
  int Csv(wlandec_part* part, const wlandec_frame& f) const;
  int Events(wlandec_part* part, const wlandec_frame& f) const;

  // Room for a frame's text; null (and failed) when there is no memory.
  char* Reserve(wlandec_part* part, std::size_t size) const;
  void Append(wlandec_part* part, const std::string& text) const;

  Command command_;
  std::vector<CsvField> csv_fields_;
  bool several_ = false;
  // With several captures, what starts each frame's line: the file as a
  // CSV field and its comma, or the JSON object's opening and file member.
  std::string file_csv_;
  std::string file_json_;
  bool events_json_ = false;
  // Their writers, in their order: one call a column, no look-up.
  std::vector<CsvWriter> csv_writers_;
  mutable std::atomic<bool> failed_{false};
};

}  // namespace wlandec_tool
