// Which frames a run keeps: the record selections of the command line
// (--type, --subtype, --bssid, --ssid, --address) tested on a frame's
// MessageInfo, and a --bpf filter tested on the record as captured.
//
// Threads: Compile is called by one thread (the one reading the capture,
// when a link type first appears); Matches and MatchesBpf may run on any
// number of threads at the same time, also while Compile adds a program
// for another link type. A program, once published, never changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "run_options.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {

class Selection {
 public:
  explicit Selection(const RunOptions& options);
  ~Selection();
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  // Any selection at all (records or BPF).
  bool active() const { return records_active() || bpf_active(); }
  // Matches can refuse a frame: its MessageInfo is needed.
  bool records_active() const { return records_active_; }
  bool bpf_active() const { return !bpf_.empty(); }

  // Every record selection given holds for the frame (true when none is
  // given). A frame the library did not decode matches none.
  bool Matches(const MessageInfo& mi) const;

  // Compiles the --bpf expression for a link type, once: true when there is
  // no expression, or it compiles (now or before); else false with
  // libpcap's message in *error.
  bool Compile(int linktype, std::string* error);
  // The --bpf program of the link type takes the record (true without
  // --bpf). A link type never compiled takes nothing.
  bool MatchesBpf(int linktype, const uint8_t* packet, uint32_t captured, uint32_t original) const;

 private:
  struct Program;
  const Program* Find(int linktype) const;

  uint8_t type_mask_ = 0;      // bit per frame type
  uint64_t subtype_mask_ = 0;  // bit type * 16 + subtype
  std::vector<MacAddress> bssids_;
  std::vector<MacAddress> addresses_;
  std::vector<std::string> ssids_;
  bool records_active_ = false;

  std::string bpf_;
  // A list that Compile prepends to and readers only walk: a reader sees
  // either the old head or the new one, each complete.
  std::atomic<const Program*> programs_{nullptr};
  std::vector<std::unique_ptr<Program>> owned_;  // touched by Compile alone
  std::mutex compile_mutex_;
};

}  // namespace wlandec::capture
