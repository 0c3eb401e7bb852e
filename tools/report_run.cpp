#include "report_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "library_run.h"
#include "output_file.h"
#include "wlandec/capture.h"

namespace wlandec_tool {

namespace {

// Whether a capture can be opened a second time from its start: a regular
// file can; standard input, a pipe or a process substitution cannot.
bool Reopens(const std::string& name) {
  struct stat st;
  return name != "-" && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int RunReport(const Options& o) {
  // Every capture opened and checked before anything is written. Files are
  // closed again and reopened for their turn, so that a report of more
  // captures than the process may hold open files holds one at a time;
  // streams, which cannot be read twice, stay open until theirs.
  std::vector<std::unique_ptr<LibraryRun>> streams(o.inputs.size());
  for (std::size_t i = 0; i < o.inputs.size(); ++i) {
    auto run = std::make_unique<LibraryRun>();
    if (!run->Open(o, o.inputs[i], WLANDEC_CAPTURE_REPORT, nullptr)) return kExitUsage;
    // Nothing is opened for writing before the output is known to be none
    // of the captures.
    if (run->RefusesOutput(o.output)) return kExitUsage;
    if (!Reopens(o.inputs[i])) streams[i] = std::move(run);
  }
  OutputFile output_file;
  FILE* file = nullptr;
  if (!OpenOutput(o.output, &output_file, &file)) return kExitUsage;

  struct Captures {
    std::vector<wlandec_stats*> stats;
    ~Captures() {
      for (wlandec_stats* s : stats) wlandec_stats_free(s);
    }
  } captures;
  bool damaged = false;
  for (std::size_t i = 0; i < o.inputs.size(); ++i) {
    const std::string& name = o.inputs[i];
    // Read and closed: its statistics outlive the handle.
    std::unique_ptr<LibraryRun> run = std::move(streams[i]);
    if (!run) {
      run = std::make_unique<LibraryRun>();
      if (!run->Open(o, name, WLANDEC_CAPTURE_REPORT, nullptr) || run->RefusesOutput(o.output)) {
        output_file.Abandon();
        return kExitUsage;
      }
    }
    if (!run->Run(nullptr)) {
      output_file.Abandon();
      return kExitUsage;
    }
    if (run->Finish()) {
      std::fprintf(stderr, "wlandec: %s: no frame could be decoded\n", name.c_str());
      damaged = true;
    }
    damaged = damaged || run->damaged();
    captures.stats.push_back(wlandec_capture_stats(run->capture()));
    if (captures.stats.back() == nullptr) {
      std::fprintf(stderr, "wlandec: %s: out of memory\n", name.c_str());
      output_file.Abandon();
      return kExitUsage;
    }
  }

  std::size_t size = 0;
  char* page = wlandec_report_page(captures.stats.data(), captures.stats.size(), &size);
  const bool written = page != nullptr && std::fwrite(page, 1, size, file) == size;
  const int write_errno = errno;
  wlandec_string_free(page);
  if (!written) {
    WriteFailed(o.output, write_errno, &output_file);
    return kExitUsage;
  }
  if (!FinishOutput(o.output, &output_file)) return kExitUsage;
  return damaged ? kExitDamaged : kExitOk;
}

}  // namespace wlandec_tool
