/*
 * Keeps a single status line redrawn in place and prints damage notes without mixing the two. The
 * status line ends without a newline, so DamageReport calls Progress::Clear before each message it
 * prints, and the next Update that is due draws the line again.
 */
#include "progress.h"

#include <unistd.h>

namespace wlandec_tool {

using Clock = std::chrono::steady_clock;

Progress::Progress(bool enabled, uint64_t total_bytes)
    : enabled_(enabled && isatty(STDERR_FILENO) == 1), total_(total_bytes), start_(Clock::now()), last_(start_) {}

void Progress::Update(uint64_t frames, uint64_t bytes_read) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // Short runs show nothing; long ones redraw five times a second.
  if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double mb_per_s = static_cast<double>(bytes_read) / 1e6 / seconds;
  char line[160];
  int n = std::snprintf(line, sizeof line, "\rwlandec: %llu frames, %.1f MB/s", static_cast<unsigned long long>(frames),
                        mb_per_s);
  // Without a known total there is no estimate; the other tests prevent a division by zero and an
  // unsigned wrap in the subtraction. With 100 of 300 MB read in 2 seconds, 200 MB at 50 MB/s
  // gives 33% and ETA 0:04.
  if (total_ > 0 && bytes_read <= total_ && bytes_read > 0 && n > 0) {
    const double left = static_cast<double>(total_ - bytes_read) / (static_cast<double>(bytes_read) / seconds);
    const auto eta = static_cast<unsigned long long>(left + 0.5);
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", %3.0f%%, ETA %llu:%02llu  ",
                  100.0 * static_cast<double>(bytes_read) / static_cast<double>(total_), eta / 60, eta % 60);
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void DamageReport::Frame(const std::string& note) {
  // Counts every damaged frame but prints only the first kShown.
  if (frames_++ < kShown) {
    progress_->Clear();
    std::fprintf(stream_, "wlandec: %s: %s\n", path_.c_str(), note.c_str());
  }
}

void DamageReport::File(const std::string& note) {
  file_ = true;
  progress_->Clear();
  std::fprintf(stream_, "wlandec: %s: %s\n", path_.c_str(), note.c_str());
}

void DamageReport::Finish() {
  // At exactly kShown each note was already printed, so the total appears only from 21 on.
  if (frames_ > kShown) {
    progress_->Clear();
    std::fprintf(stream_, "wlandec: %s: %llu damaged frames in all\n", path_.c_str(),
                 static_cast<unsigned long long>(frames_));
  }
}

}  // namespace wlandec_tool
