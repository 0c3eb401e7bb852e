// The progress line on standard error (frames, MB/s, ETA), shown only when
// standard error is a terminal and the work lasts long enough to need it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace wlandec_tool {

class Progress {
 public:
  Progress(bool enabled, uint64_t total_bytes);
  // After each batch: frames done and bytes of the file read so far.
  void Update(uint64_t frames, uint64_t bytes_read);
  // Wipes the line so that another message can be written.
  void Clear();
  void Finish() { Clear(); }

 private:
  bool enabled_;
  bool shown_ = false;
  uint64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// Damage notes on standard error: the first ones in full, then a count.
class DamageReport {
 public:
  DamageReport(std::string path, Progress* progress) : path_(std::move(path)), progress_(progress) {}
  void Frame(const std::string& note);
  void File(const std::string& note);
  void Finish();
  bool any() const { return frames_ > 0 || file_; }

 private:
  static constexpr uint64_t kShown = 20;
  FILE* stream_ = stderr;
  std::string path_;
  Progress* progress_;
  uint64_t frames_ = 0;
  bool file_ = false;
};

}  // namespace wlandec_tool
