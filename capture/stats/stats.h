// What a monitoring host builds from a capture: access points (and mesh
// points and IBSS networks), stations, and frame and byte counts by type and
// subtype, destination class, retries and FCS errors. Bytes are the frames'
// original lengths as the capture file records them (capture header
// included, as tshark's frame.len).
//
// The library's records decide which counters a frame goes to, and give an
// access point's channel, security, signal and SSID texts; the frame's own
// bytes (frame_facts.h) give who sent and who received it, the SSID's bytes
// and the events of an exchange: deauthentications and disassociations by
// reason, authentication and association by status, EAPOL frames and the
// SSIDs a station probed for.
//
// An access point is listed by the BSSID of its beacons and probe responses
// (a mesh point by its own address), of data frames, and of the frames of
// exchanges; its first and last seen are of those frames. A station is any
// other individual address a frame names as its transmitter or receiver.
//
// A frame whose FCS check failed counts in the frame counts only: its
// addresses and fields cannot be trusted, so it names no access point or
// station and adds no event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture_batch.h"
#include "exchange_stats.h"
#include "frame_facts.h"
#include "oui.h"
#include "position_index.h"
#include "radio_elements.h"
#include "radio_facts.h"

namespace wlandec::capture {

// What the statistics take from one frame: the packet's figures, the
// MessageInfo fields they count, copied out of the record, and the frame's
// facts.
struct FrameSummaryFields {
  uint64_t number = 0;
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;
  bool has_time = true;  // false for a record without time (a pcapng simple packet block)
  uint32_t original = 0;
  bool damaged = false;
  int linktype = 0;          // of the frame's interface (or, behind PPI, of what PPI names)
  bool skipped = false;      // of a link type the tool does not decode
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
  uint8_t ssid[sizeof(MessageInfo::Ssid)] = {};  // the library's text of the SSID
};

struct FrameSummary : FrameSummaryFields {
  // The frame's facts, what its elements announce among them
  // (facts.elements).
  FrameFacts facts;
  // The capture header's radio facts.
  RadioFacts radio;
};

// How many SSIDs an access point and a station's probes list at most.
constexpr std::size_t kSsidsPerAp = 8;
constexpr std::size_t kProbedSsidsPerStation = 16;

class StatsCollector {
 public:
  // Frames in frame order.
  void Add(const FrameSummary& frame);
  // What a collector of the frames that follow this one's gathered: the
  // same as adding those frames here.
  void Merge(const StatsCollector& later);
  // Frames counted.
  uint64_t frames() const { return total_.frames; }
  // Empty again, keeping the memory.
  void Clear();
  // Manufacturer names for the tables and JSON; OuiTable::Default() (read
  // when the first one is written) unless set.
  void UseManufacturers(const OuiTable* table) { oui_ = table; }

  void WriteTable(std::string* out, const std::string& file, int linktype, const std::string& linktype_name) const;
  void WriteJson(std::string* out, const std::string& file, int linktype, const std::string& linktype_name) const;
  // The access point and station tables as CSV (RFC 4180, a header row).
  void WriteApsCsv(std::string* out) const;
  void WriteStationsCsv(std::string* out) const;

  // Everything the collector holds as bytes, and back (stats_archive.cpp),
  // so that statistics gathered in one process merge in another.
  void Save(std::string* out) const;
  bool Load(const uint8_t* data, std::size_t size, std::string* error);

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
    // Its members for merge and archive (stats_members.h).
    template <class F, class... S>
    static void Members(F&& f, S&... s);
  };
  struct Time {
    uint64_t seconds = 0;  // two's complement: negative before 1970
    uint32_t nanoseconds = 0;
    bool known = false;  // false until a frame with a time is seen
    // Its members for merge and archive (stats_members.h).
    template <class F, class... S>
    static void Members(F&& f, S&... s);
  };
  // Frames by a reason or status code, in code order.
  class CodeCounts {
   public:
    void Add(uint16_t code, uint64_t frames);
    void Merge(const CodeCounts& later);
    const std::vector<std::pair<uint16_t, uint64_t>>& entries() const { return entries_; }

   private:
    friend class StatsCollector;  // its archive
    std::vector<std::pair<uint16_t, uint64_t>> entries_;
  };
  // Deauthentication or disassociation frames, by reason code where the
  // frame shows one (not protected, long enough).
  struct Notices {
    uint64_t frames = 0;
    CodeCounts reasons;
  };
  // Authentication or association: requests, and responses by status code.
  // An authentication frame is a response when the access point sent it
  // (its transmitter is the BSSID), a request otherwise.
  struct Exchange {
    uint64_t requests = 0;
    uint64_t responses = 0;
    CodeCounts statuses;
  };
  struct Events {
    Notices deauthentication;
    Notices disassociation;
    Exchange authentication;
    Exchange association;
    uint64_t eapol = 0;
    void Merge(const Events& later);
    bool any() const;
    // Its members for merge and archive (stats_members.h).
    template <class F, class... S>
    static void Members(F&& f, S&... s);
  };
  // An SSID as seen in one frame: the element's bytes (none when the frame
  // had no whole SSID element) and the library's text of it.
  struct SsidSeen {
    bool element = false;
    std::string bytes;
    std::string library;
    bool operator==(const SsidSeen& o) const {
      return element == o.element && bytes == o.bytes && library == o.library;
    }
    // Its members for merge and archive (stats_members.h).
    template <class F, class... S>
    static void Members(F&& f, S&... s);
  };
  // Radio figures of an access point or a station, in their own block: the
  // channel and frequency its frames were captured on (the 802.11 channel
  // rules), the channel it announces, its generation, widest channel and
  // most streams (an AP's from its beacons and probe responses, a station's
  // from its association requests), and its signal levels by dBm, whose
  // minimum, median and maximum the tables give.
  // Frames by signal level (dBm + 128), kept as the levels seen: merged
  // by adding, archived as (level, frames) pairs like counts by code.
  class SignalLevels {
   public:
    void Add(int8_t dbm) { Add(static_cast<uint16_t>(dbm + 128), 1); }
    void Add(uint16_t level, uint64_t frames);
    void Merge(const SignalLevels& later);
    bool any() const { return !frames_.empty(); }
    int Min() const;
    int Median() const;  // the lower median
    int Max() const;
    // The levels seen, in level order, with their frames.
    std::vector<std::pair<uint16_t, uint64_t>> entries() const;

   private:
    // (level, frames) of the levels seen, in level order: a station sees
    // a few dozen levels, and a batch's collector starts empty each time.
    std::vector<std::pair<uint8_t, uint64_t>> frames_;
  };
  struct RadioSeen {
    uint16_t channel = 0;  // 0: not captured with a frequency
    uint16_t frequency = 0;
    // An access point's beacons and probe responses by the channel they
    // announce (code = channel): a BSS that switched channels names several.
    CodeCounts announcements;
    uint8_t generation = 0;
    uint8_t streams = 0;
    uint16_t width = 0;
    SignalLevels signals;
    void Capabilities(const RadioElements& e);
    // The channel announced most often, the lowest of a tie; 0 for none.
    int MostAnnounced() const;
    bool has_signal() const { return signals.any(); }
    int SignalMin() const { return signals.Min(); }
    int SignalMedian() const { return signals.Median(); }
    int SignalMax() const { return signals.Max(); }
    // Its members for merge and archive (stats_members.h).
    template <class F, class... S>
    static void Members(F&& f, S&... s);
  };
  // A frame's radio into an access point's entry (called for its beacons
  // and probe responses) or its transmitter's; a station's capabilities come
  // from its (re)association requests only.
  void AddRadio(const FrameSummary& f, int subtype, RadioSeen* ap, RadioSeen* station);
  void WriteRadioTable(std::string* out) const;

  enum class NetworkKind : uint8_t { kUnknown, kAp, kMesh, kIbss };
  struct AccessPoint {
    uint8_t bssid[6] = {};
    NetworkKind kind = NetworkKind::kUnknown;  // of the last beacon or probe response
    std::vector<SsidSeen> ssids;               // in the order seen
    int32_t channel = 0;
    int32_t security_type = 0;  // of the last beacon or probe response
    int32_t privacy = 0;
    uint64_t beacons = 0;
    uint64_t probe_responses = 0;
    int64_t signal_sum = 0;
    uint64_t signal_count = 0;
    Time first;
    Time last;
    Events events;
    // Security: its last beacon's or probe response's (security_facts.h);
    // label kNone until one is seen.
    SecurityFacts security = {};
    RadioSeen radio;
    // Its members for merge and archive (stats_members.h).
    template <class F, class... S>
    static void Members(F&& f, S&... s);
  };
  struct Station {
    uint8_t address[6] = {};
    uint8_t bssid[6] = {};
    bool has_bssid = false;
    uint64_t tx_frames = 0;  // frames whose transmitter it is
    uint64_t tx_bytes = 0;
    uint64_t rx_frames = 0;  // frames whose receiver it is
    uint64_t rx_bytes = 0;
    uint64_t retries = 0;  // of the frames it transmitted
    Time first;
    Time last;
    Events events;
    std::vector<std::string> probed;  // SSID bytes of its probe requests, in the order seen
    // Security: what its last (re)association request chose; kNone without one.
    SecurityLabel associated = SecurityLabel::kNone;
    // Its handshakes' messages (exchange_stats.h).
    Handshake handshake;
    RadioSeen radio;
    // Its members for merge and archive (stats_members.h).
    template <class F, class... S>
    static void Members(F&& f, S&... s);
  };

  template <class Archive>
  void Serialize(Archive& a);
  // Every member of the statistics, for merge and archive: see
  // stats_members.h, where a new member is listed.
  template <class F, class... S>
  static void Members(F&& f, S&... s);

  AccessPoint* ApAt(const uint8_t* bssid, const FrameSummary& f);
  Station* StationAt(const uint8_t* address, const FrameSummary& f);
  void AddAccessPoint(const FrameSummary& f, int subtype);
  void AddStations(const FrameSummary& f);
  void AddEvents(const FrameSummary& f);
  void AddAssociationSecurity(const FrameSummary& f);
  std::vector<const Station*> Stations() const;
  const OuiTable& Manufacturers() const { return oui_ != nullptr ? *oui_ : OuiTable::Default(); }

  Counter total_;
  Counter damaged_;
  Counter undecoded_;
  // Frames by the link type of their interface, in the order first seen;
  // skipped ones are of link types the tool does not decode.
  struct Link {
    int linktype = 0;
    bool skipped = false;
    Counter frames;
    // Its members for merge and archive (stats_members.h).
    template <class F, class... S>
    static void Members(F&& f, S&... s);
  };
  std::vector<Link> links_;
  // One frame of bytes bytes of the link type.
  void AddLink(int linktype, bool skipped, uint64_t bytes);
  Counter by_type_[4];
  Counter by_subtype_[4][16];
  Counter unicast_;
  Counter multicast_;
  Counter broadcast_;
  Counter no_destination_class_;
  Counter retries_;
  Counter fcs_errors_;
  AddressIndex ap_index_;
  std::vector<AccessPoint> aps_;
  AddressIndex station_index_;
  std::vector<Station> stations_;
  const OuiTable* oui_ = nullptr;
  // Who deauthenticates or disassociates whom, and bursts of it.
  DeauthStats deauths_;

 public:
  // Read-only, for the HTML report (report.h), which lays out the same
  // figures: the entries as this class keeps them.
  const Counter& total() const { return total_; }
  const Counter& damaged() const { return damaged_; }
  const Counter& undecoded() const { return undecoded_; }
  const Counter& by_subtype(int type, int subtype) const { return by_subtype_[type & 3][subtype & 15]; }
  const Counter& retries() const { return retries_; }
  const Counter& fcs_errors() const { return fcs_errors_; }
  const std::vector<AccessPoint>& access_points() const { return aps_; }
  const DeauthStats& deauths() const { return deauths_; }
  // The channel the access point of address (its 48 bits as a number)
  // announces most often in its beacons and probe responses, the lowest of
  // a tie; 0 when address is no access point or it announced none. The
  // report places frames the capture header gives no channel by it.
  int AnnouncedChannel(uint64_t address) const;
  // Without the access points themselves, busiest first, as the tables list them.
  std::vector<const Station*> stations() const { return Stations(); }
  const OuiTable& manufacturers() const { return Manufacturers(); }
  // An access point's security and kind as the tables write them; empty
  // when nothing announced them.
  static std::string SecurityOf(const AccessPoint& ap);
  static std::string KindOf(const AccessPoint& ap);
  // Its security label, AKM names ("PSK+SAE"), pairwise and group ciphers
  // ("CCMP-128"), group management cipher, PMF and WPS ("configured") as the
  // tables write them; empty when not announced.
  struct SecurityTexts {
    std::string label, akm_names, pairwise, group_cipher, group_mgmt_cipher, pmf, wps;
  };
  static SecurityTexts SecurityTextsOf(const SecurityFacts& s);
  // The radio block as the tables write it, for the report to show the
  // same. The channel: the captured one, else the one announced most often
  // (the lowest of a tie); its band ("2.4 GHz", ...; "" when neither tells);
  // the generation's name ("Wi-Fi 6"; "-" for none known).
  static int RadioChannel(const RadioSeen& r);
  static const char* RadioBand(const RadioSeen& r);
  static const char* GenerationText(uint8_t generation);
  // A mean of signal levels to the nearest dBm, halves away from zero (an
  // access point's signal_sum over signal_count); count is not 0.
  static int64_t RoundedMean(int64_t sum, uint64_t count);
};

}  // namespace wlandec::capture
