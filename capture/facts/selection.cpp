#include "selection.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "text_format.h"

namespace wlandec::capture {
namespace {

// TypeSubtypeCode carries 0x8000 | type << 8 | subtype in its upper 16 bits;
// bit 15 says the library got as far as frame control.
constexpr int kCodeShift = 16;
constexpr uint32_t kRecordDecoded = 0x8000;
constexpr int kTypeShift = 8;
constexpr uint32_t kTypeMask = 0x3;
constexpr uint32_t kSubtypeMask = 0xF;
constexpr int kSubtypesPerType = 16;

// The slots --address looks in.
constexpr std::size_t kAddressSlots[] = {
    offsetof(MessageInfo, SourceAddress),
    offsetof(MessageInfo, DestinationAddress),
    offsetof(MessageInfo, TransmitterAddress),
    offsetof(MessageInfo, Bssid),
};

bool AnyMac(const std::vector<MacAddress>& macs, const uint8_t* slot) {
  for (const MacAddress& mac : macs)
    if (std::memcmp(mac.data(), slot, mac.size()) == 0) return true;
  return false;
}

// Snap length of the dead handle the programs are compiled on; the filter
// itself is bounded by each record's captured length.
constexpr int kSnapLength = 262144;

}  // namespace

struct Selection::Program {
  int linktype = 0;
  bpf_program code{};
  const Program* next = nullptr;

  ~Program() { pcap_freecode(&code); }
};

Selection::Selection(const RunOptions& o) : bssids_(o.bssids), addresses_(o.addresses), ssids_(o.ssids), bpf_(o.bpf) {
  for (int type : o.types)
    type_mask_ = static_cast<uint8_t>(type_mask_ | (1u << (static_cast<uint32_t>(type) & kTypeMask)));
  for (uint16_t code : o.subtype_codes) {
    const uint32_t type = (code >> kTypeShift) & kTypeMask;
    const uint32_t subtype = code & kSubtypeMask;
    subtype_mask_ |= uint64_t{1} << (type * kSubtypesPerType + subtype);
  }
  records_active_ = type_mask_ != 0 || subtype_mask_ != 0 || !bssids_.empty() || !addresses_.empty() || !ssids_.empty();
}

Selection::~Selection() = default;

bool Selection::Matches(const MessageInfo& mi) const {
  if (!records_active_) return true;
  const auto* record = static_cast<const uint8_t*>(static_cast<const void*>(&mi));
  const uint32_t code = RecordU32(record, offsetof(MessageInfo, TypeSubtypeCode)) >> kCodeShift;
  if ((code & kRecordDecoded) == 0) return false;
  const uint32_t type = (code >> kTypeShift) & kTypeMask;
  const uint32_t subtype = code & kSubtypeMask;
  if (type_mask_ != 0 && ((type_mask_ >> type) & 1u) == 0) return false;
  if (subtype_mask_ != 0 && ((subtype_mask_ >> (type * kSubtypesPerType + subtype)) & 1u) == 0) return false;
  if (!bssids_.empty() && !AnyMac(bssids_, record + offsetof(MessageInfo, Bssid))) return false;
  if (!addresses_.empty() && std::none_of(std::begin(kAddressSlots), std::end(kAddressSlots),
                                          [&](std::size_t slot) { return AnyMac(addresses_, record + slot); }))
    return false;
  if (!ssids_.empty()) {
    const uint8_t* ssid = record + offsetof(MessageInfo, Ssid);
    const std::size_t length = SsidLength(ssid, sizeof mi.Ssid);
    const bool any = std::any_of(ssids_.begin(), ssids_.end(), [&](const std::string& s) {
      return s.size() == length && std::memcmp(s.data(), ssid, length) == 0;
    });
    if (!any) return false;
  }
  return true;
}

const Selection::Program* Selection::Find(int linktype) const {
  for (const Program* p = programs_.load(std::memory_order_acquire); p != nullptr; p = p->next)
    if (p->linktype == linktype) return p;
  return nullptr;
}

bool Selection::Compile(int linktype, std::string* error) {
  if (bpf_.empty()) return true;
  std::lock_guard<std::mutex> lock(compile_mutex_);
  if (Find(linktype) != nullptr) return true;
  pcap_t* dead = pcap_open_dead(linktype, kSnapLength);
  if (dead == nullptr) {
    *error = "--bpf: no libpcap handle for link type " + std::to_string(linktype);
    return false;
  }
  auto program = std::make_unique<Program>();
  program->linktype = linktype;
  const bool compiled = pcap_compile(dead, &program->code, bpf_.c_str(), 1, PCAP_NETMASK_UNKNOWN) == 0;
  if (!compiled) {
    const char* name = pcap_datalink_val_to_name(linktype);
    *error = "--bpf: \"" + bpf_ + "\" does not compile for link type " + std::to_string(linktype) +
             (name != nullptr ? std::string(" (") + name + ")" : std::string()) + ": " + pcap_geterr(dead);
  }
  pcap_close(dead);
  if (!compiled) return false;
  program->next = programs_.load(std::memory_order_relaxed);
  programs_.store(program.get(), std::memory_order_release);
  owned_.push_back(std::move(program));
  return true;
}

bool Selection::MatchesBpf(int linktype, const uint8_t* packet, uint32_t captured, uint32_t original) const {
  if (bpf_.empty()) return true;
  const Program* program = Find(linktype);
  if (program == nullptr) return false;
  pcap_pkthdr header{};
  header.caplen = captured;
  // A record shorter on the air than in the file is damage; the filter
  // sees at least the bytes it has.
  header.len = std::max(original, captured);
  return pcap_offline_filter(&program->code, &header, packet) != 0;
}

}  // namespace wlandec::capture
