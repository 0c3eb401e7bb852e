// The three commands as jobs of the ordered pool: each worker adapts and
// decodes its batch's frames, the collecting thread writes them in order.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "ordered_pool.h"
#include "progress.h"
#include "stats.h"

namespace wlandec_tool {

// What every job's collecting side shares: where output goes, the damage
// report and the progress line.
struct Output {
  FILE* file = nullptr;
  bool write_failed = false;
  DamageReport* damage = nullptr;
  Progress* progress = nullptr;
  uint64_t frames = 0;

  void Write(const char* text, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
};

class FrameJob : public Job {
 public:
  FrameJob(const AdapterConfig& config, Output* output) : config_(config), output_(output) {}
  void Collect(Batch* batch) override;

 protected:
  virtual void CollectMore(Batch* /*batch*/) {}
  const AdapterConfig& config_;
  Output* output_;
};

// One XML document: <Capture> holding a <Frame> per frame with the
// library's Message text.
class XmlJob : public FrameJob {
 public:
  using FrameJob::FrameJob;
  void Work(Batch* batch, Scratch* scratch) override;
  static std::string Begin(const std::string& file, int linktype, const std::string& linktype_name);
  static std::string End();
};

// JSON Lines: every MessageInfo and AirpInfo field of each frame.
class JsonJob : public FrameJob {
 public:
  using FrameJob::FrameJob;
  void Work(Batch* batch, Scratch* scratch) override;
};

// Records into the stats collector.
class StatsJob : public FrameJob {
 public:
  StatsJob(const AdapterConfig& config, Output* output, StatsCollector* stats)
      : FrameJob(config, output), stats_(stats) {}
  void Work(Batch* batch, Scratch* scratch) override;

 protected:
  void CollectMore(Batch* batch) override;

 private:
  StatsCollector* stats_;
};

}  // namespace wlandec_tool
