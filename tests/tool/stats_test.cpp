// The statistics gathered batch by batch and merged in frame order equal
// the statistics of the same frames added one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stats.h"

namespace wlandec_tool {
namespace {

// Frames that exercise every merge rule: access points seen in several
// batches with more than eight SSIDs in all, changing channels (0 keeps the
// last one), security and signal; stations whose BSSID changes or is absent;
// damaged and undecoded frames; and every frame type.
std::vector<FrameSummary> MixedFrames() {
  std::vector<FrameSummary> frames;
  for (uint32_t n = 1; n <= 3000; ++n) {
    FrameSummary f;
    f.number = n;
    f.seconds = 1000 + n / 10;
    f.nanoseconds = (n * 7919u) % 1000000000u;
    f.original = 40 + n % 300;
    f.damaged = n % 97 == 0;
    const uint32_t kind = n % 7;
    const uint32_t type = kind < 3 ? 0 : (kind < 5 ? 2 : 1);
    const uint32_t subtype = kind == 0 ? 8 : (kind == 1 ? 5 : (kind == 2 ? 4 : n % 16));
    f.type_subtype_code = n % 89 == 0 ? 0 : (0x8000u + type * 256 + subtype) << 16;
    f.unicast = n % 3 == 0;
    f.multicast = n % 5 == 0;
    f.broadcast = n % 3 != 0 && n % 5 != 0;
    f.retry = n % 11 == 0;
    f.fcs_status = n % 13 == 0;
    f.ds_channel = n % 17 == 0 ? 0 : static_cast<int32_t>(1 + n % 13);
    f.capture_frequency = 2412 + static_cast<int32_t>(n % 13) * 5;
    f.has_channel = n % 2 == 0;
    f.has_signal = n % 4 != 0;
    f.signal_dbm = -30 - static_cast<int32_t>(n % 60);
    f.security_type = static_cast<int32_t>(n % 3);
    f.privacy = static_cast<int32_t>(n % 2);
    const uint8_t ap = static_cast<uint8_t>(n % 5);
    const uint8_t bssid[6] = {0x00, 0x11, 0x22, 0x33, 0x44, ap};
    std::memcpy(f.bssid, bssid, 6);
    const uint8_t sta = static_cast<uint8_t>(n % 23);
    const uint8_t transmitter[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, sta};
    if (kind < 3) std::memcpy(f.transmitter, bssid, 6);
    else if (n % 19 != 0) std::memcpy(f.transmitter, transmitter, 6);
    if (n % 29 == 0) std::memset(f.bssid, 0xFF, 6);  // no BSSID for the station
    const std::string ssid = n % 31 == 0 ? "" : "net-" + std::to_string((n / 7) % 12);
    std::memcpy(f.ssid, ssid.data(), ssid.size());
    frames.push_back(f);
  }
  return frames;
}

std::string Json(const StatsCollector& c) {
  std::string out;
  c.WriteJson(&out, "mixed.pcap", 127, "IEEE802_11_RADIO");
  return out;
}
std::string Table(const StatsCollector& c) {
  std::string out;
  c.WriteTable(&out, "mixed.pcap", 127, "IEEE802_11_RADIO");
  return out;
}

TEST(StatsMerge, BatchesMergedInOrderEqualFramesAddedInOrder) {
  const std::vector<FrameSummary> frames = MixedFrames();
  StatsCollector whole;
  for (const FrameSummary& f : frames) whole.Add(f);
  for (const std::size_t batch : {1u, 7u, 64u, 500u, 2999u}) {
    StatsCollector merged;
    StatsCollector partial;
    for (std::size_t start = 0; start < frames.size(); start += batch) {
      partial.Clear();  // reused, as each batch's collector is
      for (std::size_t i = start; i < frames.size() && i < start + batch; ++i) partial.Add(frames[i]);
      merged.Merge(partial);
    }
    EXPECT_EQ(Json(merged), Json(whole)) << "batches of " << batch;
    EXPECT_EQ(Table(merged), Table(whole)) << "batches of " << batch;
  }
}

TEST(StatsMerge, ClearedCollectorIsEmpty) {
  StatsCollector fresh;
  StatsCollector used;
  for (const FrameSummary& f : MixedFrames()) used.Add(f);
  used.Clear();
  EXPECT_EQ(Json(used), Json(fresh));
}

}  // namespace
}  // namespace wlandec_tool
