#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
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

// Every signal whose default action ends the process and that a handler
// can catch (SIGKILL and SIGSTOP cannot be caught; the stopping and ignored
// ones leave the process alive), the real-time ones besides: each of them,
// from a terminal, a file size limit (SIGXFSZ), a CPU limit or another
// process, must not leave a temporary output behind.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,    SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGIO,  SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void OnFatalSignal(int signal_number) {
  RemoveTemporaryOutputs();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto catch_ending = [](int s) {
      // A signal the tool was started ignoring (nohup's SIGHUP) stays
      // ignored, one with a handler keeps it.
      struct sigaction was {};
      if (sigaction(s, nullptr, &was) != 0 || was.sa_handler != SIG_DFL) return;
      struct sigaction action {};
      action.sa_handler = OnFatalSignal;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    };
    for (const int s : kEndingSignals) catch_ending(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catch_ending(s);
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

// Where path leads through symbolic links when the file at their end does
// not exist: the path of that file. False with the reason when a link
// cannot be read or the links loop.
bool FollowLinks(std::string path, std::string* out, std::string* error) {
  constexpr int kMostLinks = 40;  // the kernel's own bound, beyond which open gives ELOOP
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = path;
      return true;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) {
      *error = std::strerror(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string next(target, static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : Directory(path) + "/" + next;
  }
  *error = std::strerror(ELOOP);
  return false;
}

constexpr unsigned long kTmpfsMagic = 0x01021994;  // TMPFS_MAGIC of linux/magic.h

// A file of no name in folder, for an output on tmpfs: the tool copies the
// text into a mapping of it there, and a file no other process can open
// cannot be cut under the mapping (a page past the end of a mapped file is
// a SIGBUS). It is given a name at the end through /proc/self/fd. -1 where
// the file system, the kernel or a missing /proc does not allow it.
int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0 || static_cast<unsigned long>(fs.f_type) != kTmpfsMagic) return -1;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::access(proc, F_OK) == 0) return fd;
  ::close(fd);
#else
  (void)folder;
#endif
  return -1;
}

}  // namespace

void RemoveTemporaryOutputs() {
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i] != 0) ::unlink(g_temporary[i]);
}

bool OutputFile::SameFile(const std::string& a, const std::string& b) {
  // "-" is standard output, never the file of that name.
  if (a == b || a == "-" || b == "-") return a == b;
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  if (path == "-") {
    file_ = stdout;
    target_ = path;
    return true;
  }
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
  // A symbolic link keeps pointing where it did: its target is replaced,
  // or, when it points to no file yet, made, as a shell's redirection makes
  // it (the link is never replaced by a file of its own).
  target_ = path;
  if (exists) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target_ = resolved;
  } else if (!FollowLinks(path, &target_, error)) {
    return false;
  }
  int fd = OpenUnnamed(Directory(target_));
  if (fd >= 0) {
    unnamed_ = true;
  } else {
    std::string temporary = Directory(target_) + "/." + BaseName(target_) + ".wlandec-XXXXXX";
    const int slot = Claim(temporary);
    if (slot < 0) {
      *error = "too many outputs, or a path too long";
      return false;
    }
    // mkstemp writes the name into the slot itself, so that a signal in
    // between removes the right file.
    char* name = g_temporary[slot];
    fd = ::mkstemp(name);
    if (fd < 0) {
      *error = std::strerror(errno);
      g_used[slot] = 0;
      return false;
    }
    temporary_ = name;
  }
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
  if (file_ == stdout) {
    file_ = nullptr;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
    *error = std::strerror(errno);
    return false;
  }
  bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  int flush_errno = errno;
  if (flushed && unnamed_ && !Name(&flush_errno)) flushed = false;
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

bool OutputFile::Name(int* error) {
  // A name beside the target's, which the rename then replaces the target
  // with (a link cannot replace a file).
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fileno(file_));
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%06lx",
                  static_cast<unsigned long>(now.tv_nsec ^ (::getpid() << 12) ^ (attempt * 0x9e37)) & 0xffffffUL);
    const std::string name = Directory(target_) + "/." + BaseName(target_) + ".wlandec-" + suffix;
    if (Claim(name) < 0) {
      *error = ENAMETOOLONG;
      return false;
    }
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = name;
      unnamed_ = false;
      return true;
    }
    *error = errno;
    Release(name);
    if (*error != EEXIST) return false;
  }
  return false;
}

void OutputFile::Abandon() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  unnamed_ = false;
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  Release(temporary_);
  temporary_.clear();
}

OutputFile::~OutputFile() { Abandon(); }

}  // namespace wlandec_tool
