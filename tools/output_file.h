// A file the tool writes (-o, the CSV tables, the report): never the capture
// being read, and never left half-written. The output goes to a temporary
// file beside the named one and replaces it only when the run has written
// all of it; a failed or interrupted run leaves the named file as it was.
// On tmpfs the temporary file has no name until then (so that no other
// process can open it: see OpenUnnamed), and a run that ends in any way,
// SIGKILL included, leaves nothing.
// Files that are not regular files (/dev/null, a FIFO, a terminal) are
// written in place, "-" is standard output. A symbolic link is followed to
// the file it names, which is made when it does not exist yet (as a shell's
// redirection makes it), so that the link stays a link. A temporary file is
// removed on every signal that ends the process (the handlers are the
// tool's own, installed with the first output).
#pragma once

#include <cstdio>
#include <string>

namespace wlandec_tool {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Whether two output paths name the same file.
  static bool SameFile(const std::string& a, const std::string& b);

  // Opens the temporary file (or the file itself, when it is not a regular
  // one); false with the reason in *error.
  bool Open(const std::string& path, std::string* error);
  FILE* file() const { return file_; }
  // Whether it writes a temporary file of its own (a regular file no other
  // process reads until it is put in place).
  bool temporary() const { return unnamed_ || !temporary_.empty(); }
  // Closes and puts the written file in place; false with the reason.
  bool Commit(std::string* error);
  // Closes and removes what was written; the named file stays as it was.
  void Abandon();

 private:
  // Links the unnamed file under a temporary name; false with the errno.
  bool Name(int* error);

  std::string target_;
  std::string temporary_;  // empty when written in place or unnamed
  bool unnamed_ = false;   // a file of no name yet
  FILE* file_ = nullptr;
};

// Removes every temporary output file; async-signal-safe, for the handlers
// of fatal signals.
void RemoveTemporaryOutputs();

}  // namespace wlandec_tool
