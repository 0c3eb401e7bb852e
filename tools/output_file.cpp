#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace wlandec_tool {
namespace {

// The temporary files open now, for the signal handlers: fixed slots of
// fixed size, so that the handlers need no allocation and no lock.
constexpr int kSlots = 8;
constexpr std::size_t kPathRoom = PATH_MAX + 64;
char g_temporary[kSlots][kPathRoom];
volatile sig_atomic_t g_used[kSlots];
std::mutex g_slots_mutex;

int Claim(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_slots_mutex);
  if (path.size() + 1 > kPathRoom) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i] != 0) continue;
    std::memcpy(g_temporary[i], path.c_str(), path.size() + 1);
    g_used[i] = 1;
    return i;
  }
  return -1;
}

void Release(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_slots_mutex);
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i] != 0 && path == g_temporary[i]) g_used[i] = 0;
}

void OnFatalSignal(int signal_number) {
  RemoveTemporaryOutputs();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
      struct sigaction action {};
      action.sa_handler = OnFatalSignal;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    }
  });
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void RemoveTemporaryOutputs() {
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i] != 0) ::unlink(g_temporary[i]);
}

bool OutputFile::SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  InstallHandlers();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      *error = std::strerror(errno);
      return false;
    }
    target_ = path;
    return true;
  }
  // A symbolic link keeps pointing where it did: its target is replaced.
  target_ = path;
  if (exists) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target_ = resolved;
  }
  std::string temporary = Directory(target_) + "/." + BaseName(target_) + ".wlandec-XXXXXX";
  const int slot = Claim(temporary);
  if (slot < 0) {
    *error = "too many outputs, or a path too long";
    return false;
  }
  // mkstemp writes the name into the slot itself, so that a signal in
  // between removes the right file.
  char* name = g_temporary[slot];
  const int fd = ::mkstemp(name);
  if (fd < 0) {
    *error = std::strerror(errno);
    g_used[slot] = 0;
    return false;
  }
  temporary_ = name;
  // The new file gets the old one's permissions, or those a new file gets.
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    *error = std::strerror(errno);
    ::close(fd);
    Abandon();
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (file_ == nullptr) return true;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const int flush_errno = errno;
  const bool closed = std::fclose(file_) == 0;
  const int close_errno = errno;
  file_ = nullptr;
  if (!flushed || !closed) {
    *error = std::strerror(!flushed ? flush_errno : close_errno);
    Abandon();
    return false;
  }
  if (temporary_.empty()) return true;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = std::strerror(errno);
    Abandon();
    return false;
  }
  Release(temporary_);
  temporary_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  Release(temporary_);
  temporary_.clear();
}

OutputFile::~OutputFile() { Abandon(); }

}  // namespace wlandec_tool
