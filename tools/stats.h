// What a monitoring host builds from the records: access points, stations,
// and frame and byte counts by type and subtype, receiver class, retries and
// FCS errors. Bytes are the frames' original lengths as the capture file
// records them (capture header included, as tshark's frame.len); the records
// decide which counters a frame goes to.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "ordered_pool.h"

namespace wlandec_tool {

// What the statistics take from one frame: the packet's figures and the
// MessageInfo fields they count, copied out of the record.
struct FrameSummary {
  uint64_t number = 0;
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint32_t original = 0;
  bool damaged = false;
  bool has_signal = false;   // the capture header carries a signal level
  bool has_channel = false;  // and a channel
  uint32_t type_subtype_code = 0;
  int32_t unicast = 0;
  int32_t multicast = 0;
  int32_t broadcast = 0;
  int32_t retry = 0;
  int32_t fcs_status = 0;
  int32_t ds_channel = 0;
  int32_t capture_frequency = 0;
  int32_t security_type = 0;
  int32_t privacy = 0;
  int32_t signal_dbm = 0;
  uint8_t bssid[6] = {};
  uint8_t transmitter[6] = {};
  uint8_t ssid[sizeof(MessageInfo::Ssid)] = {};
};

class StatsCollector {
 public:
  // Frames in frame order.
  void Add(const FrameSummary& frame);
  // What a collector of the frames that follow this one's gathered: the
  // same as adding those frames here.
  void Merge(const StatsCollector& later);
  // Empty again, keeping the memory.
  void Clear();
  void WriteTable(std::string* out, const std::string& file, int linktype, const std::string& linktype_name) const;
  void WriteJson(std::string* out, const std::string& file, int linktype, const std::string& linktype_name) const;

 private:
  struct Counter {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    void Add(uint64_t b) {
      ++frames;
      bytes += b;
    }
    void Add(const Counter& c) {
      frames += c.frames;
      bytes += c.bytes;
    }
  };
  struct Time {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
  };
  struct AccessPoint {
    uint8_t bssid[6] = {};
    std::vector<std::string> ssids;  // in the order seen; "" for a hidden SSID
    int32_t channel = 0;
    int32_t security_type = 0;  // of the last frame seen
    int32_t privacy = 0;
    uint64_t beacons = 0;
    uint64_t probe_responses = 0;
    int64_t signal_sum = 0;
    uint64_t signal_count = 0;
    Time first;
    Time last;
  };
  struct Station {
    uint8_t address[6] = {};
    uint8_t bssid[6] = {};
    bool has_bssid = false;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    uint64_t retries = 0;
  };

  void AddAccessPoint(const FrameSummary& f, int subtype);
  void AddStation(const FrameSummary& f);
  std::vector<const Station*> Stations() const;
  std::string PrimarySsid(const AccessPoint& ap) const;

  Counter total_;
  Counter damaged_;
  Counter undecoded_;
  Counter by_type_[4];
  Counter by_subtype_[4][16];
  Counter unicast_;
  Counter multicast_;
  Counter broadcast_;
  Counter retries_;
  Counter fcs_errors_;
  std::unordered_map<uint64_t, std::size_t> ap_index_;
  std::vector<AccessPoint> aps_;
  std::unordered_map<uint64_t, std::size_t> station_index_;
  std::vector<Station> stations_;
};

}  // namespace wlandec_tool
