/*
 * Builds one report page from several captures. Each capture is opened, run to its end and asked
 * for its statistics; the page is made from all of these together and written in one piece. A
 * usage or write error ends the run without a finished output, while damage in a capture only
 * changes the exit status.
 */
#include "report_run.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "library_run.h"
#include "output_file.h"
#include "wlandec/capture.h"

namespace wlandec_tool {

int RunReport(const Options& o) {
  // Every capture opened and checked before anything is written.
  std::vector<std::unique_ptr<LibraryRun>> runs;
  for (const std::string& name : o.inputs) {
    runs.push_back(std::make_unique<LibraryRun>());
    if (!runs.back()->Open(o, name, WLANDEC_CAPTURE_REPORT, nullptr)) return kExitUsage;
  }
  // Nothing is opened for writing before the output is known to be none
  // of the captures.
  for (const auto& run : runs)
    if (run->RefusesOutput(o.output)) return kExitUsage;
  OutputFile output_file;
  FILE* file = nullptr;
  if (!OpenOutput(o.output, &output_file, &file)) return kExitUsage;

  // Frees the statistics on every return path. Being declared after runs, it is destroyed first,
  // while the captures are still open.
  struct Captures {
    std::vector<wlandec_stats*> stats;
    ~Captures() {
      for (wlandec_stats* s : stats) wlandec_stats_free(s);
    }
  } captures;
  bool damaged = false;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    LibraryRun& run = *runs[i];
    if (!run.Run(nullptr)) {
      output_file.Abandon();
      return kExitUsage;
    }
    if (run.Finish()) {
      std::fprintf(stderr, "wlandec: %s: no frame could be decoded\n", o.inputs[i].c_str());
      // The capture still contributes its statistics, and the loop goes on to the next one.
      damaged = true;
    }
    damaged = damaged || run.damaged();
    captures.stats.push_back(wlandec_capture_stats(run.capture()));
    if (captures.stats.back() == nullptr) {
      std::fprintf(stderr, "wlandec: %s: out of memory\n", o.inputs[i].c_str());
      output_file.Abandon();
      return kExitUsage;
    }
  }

  std::size_t size = 0;
  char* page = wlandec_report_page(captures.stats.data(), captures.stats.size(), &size);
  const bool written = page != nullptr && std::fwrite(page, 1, size, file) == size;
  // Saved at once, since freeing the page may change errno before the failure is reported.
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
