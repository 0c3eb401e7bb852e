// One capture read through the capture library (include/wlandec/capture.h)
// for a command of the tool: the command line's options handed over, the
// capture's link types checked, and while it runs, each part's text written
// out, its damage notes and the progress line on standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "frame_writers.h"
#include "options.h"
#include "output_file.h"
#include "placed_output.h"
#include "progress.h"
#include "wlandec/capture.h"

namespace wlandec_tool {
// The capture library's text and format helpers, which the tool writes with.
using namespace wlandec::capture;

constexpr int kExitOk = 0;
constexpr int kExitDamaged = 1;
constexpr int kExitUsage = 2;

class LibraryRun {
 public:
  LibraryRun() = default;
  LibraryRun(const LibraryRun&) = delete;
  LibraryRun& operator=(const LibraryRun&) = delete;
  ~LibraryRun();

  // Opens input with the options; statistics: what a run gathers
  // (WLANDEC_CAPTURE_STATISTICS, _REPORT, or 0); writer: the frame format
  // when the run shows frames. False after saying why on standard error.
  bool Open(const Options& o, const std::string& input, int statistics, const FrameWriter* writer);
  wlandec_capture* capture() const { return capture_; }

  // Whether path (an output) is the capture; says so on standard error.
  bool RefusesOutput(const std::string& path) const;

  // Runs the capture: every part's text written to file (when not null),
  // its notes and the progress shown. False when a write failed (its errno
  // in write_errno()) or the library gave up; damage is noted, not failed.
  // Into a temporary output (placed: a regular file of the run's own) on
  // tmpfs the parts are copied into place on several threads (the decoding
  // threads, or at -j 1 writer threads); elsewhere they are written in
  // order (at -j 1 by a writer thread beside the decoding).
  bool Run(FILE* file, bool placed = false);
  int write_errno() const { return write_errno_; }

  // After the run's own output: the progress line wiped, the damage count
  // and the count lines written. Whether the run found nothing it could
  // decode (said on standard error).
  bool Finish();
  bool damaged() const { return damage_ && damage_->any(); }

 private:
  static int Frame(void* user, wlandec_part* part, const wlandec_frame* frame);
  static int Part(void* user, const wlandec_part* part);
  static void Placed(void* user, const wlandec_part* part);
  bool FinishPlaced();

  const Options* o_ = nullptr;
  std::string input_;
  const FrameWriter* writer_ = nullptr;
  wlandec_capture* capture_ = nullptr;
  std::unique_ptr<Progress> progress_;
  std::unique_ptr<DamageReport> damage_;
  FILE* file_ = nullptr;
  std::unique_ptr<PlacedOutput> placed_;
  std::unique_ptr<WriterThread> writer_thread_;
  uint64_t placed_start_ = 0;  // the file's bytes before the run's text
  uint64_t placed_end_ = 0;    // the end of the text placed so far
  uint64_t frames_ = 0;
  int write_errno_ = 0;
  bool write_failed_ = false;
  // Keeps the first failure of the output, with its errno; 1, the result
  // that stops a run.
  int WriteFailed(int error) {
    if (!write_failed_) {
      write_errno_ = error;
      write_failed_ = true;
    }
    return 1;
  }
};

// The captures of a command line, each opened and checked before anything
// is written, so that a missing or wrong one among them fails the command
// as it would alone. A regular file other than the first is closed again
// and opened once more for its turn, so that a command can read more
// captures than the process may hold open files; a stream, which cannot be
// read twice, stays open until its turn.
class CaptureList {
 public:
  // Opens o.inputs as LibraryRun::Open does; none of them may be one of
  // outputs (empty ones are none). False after saying why.
  bool Open(const Options& o, int statistics, const FrameWriter* writer,
            std::initializer_list<const std::string*> outputs);
  // The run of capture i, once; null after saying why (a file that went
  // away since it was checked).
  std::unique_ptr<LibraryRun> Take(std::size_t i);

 private:
  const Options* o_ = nullptr;
  int statistics_ = 0;
  const FrameWriter* writer_ = nullptr;
  std::vector<const std::string*> outputs_;
  std::vector<std::unique_ptr<LibraryRun>> open_;
};

// The output -o names opened (standard output without one); false after
// saying why. *file is where to write.
bool OpenOutput(const std::string& path, OutputFile* out, FILE** file);
// The output written to the end: the file put in place, or standard output
// flushed; false after saying why.
bool FinishOutput(const std::string& path, OutputFile* out);
// "writing failed" for path (standard output when empty), the output
// abandoned.
void WriteFailed(const std::string& path, int error, OutputFile* out);

}  // namespace wlandec_tool
