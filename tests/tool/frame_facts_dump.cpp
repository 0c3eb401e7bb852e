// The frame facts of every frame of a capture, one tab-separated line per
// frame, for stats_check.py to set beside tshark's fields:
//
//   frame_facts_dump CAPTURE yes|no
//
// The second argument says whether frames whose capture header is silent
// about an FCS end in one (what the tool decided for the file). Columns:
// number, type, subtype, flags, RA, TA, BSSID, reason, authentication
// algorithm, authentication sequence, status, capability, SSID (hex), EAPOL,
// the 4-way handshake message, the EAPOL kind, the key replay counter, the
// PMKID (hex) and the frame's name;
// an empty column where the frame has no such field, "damaged" in the type
// column of a frame whose capture header is damaged.
#include <pcap/pcap.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame_facts.h"
#include "link_adapter.h"
#include "text_format.h"

namespace {

using wlandec::capture::FrameFacts;

void Mac(std::string* line, bool has, const uint8_t* mac) {
  line->push_back('\t');
  if (has) wlandec::capture::AppendMac(line, mac);
}

void Number(std::string* line, bool has, unsigned value) {
  line->push_back('\t');
  if (has) *line += std::to_string(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frame_facts_dump CAPTURE yes|no\n");
    return 2;
  }
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* pcap = pcap_open_offline(argv[1], error);
  if (pcap == nullptr) {
    std::fprintf(stderr, "%s\n", error);
    return 2;
  }
  wlandec::capture::AdapterConfig config;
  config.linktype = pcap_datalink(pcap);
  config.silent_frames_have_fcs = std::string(argv[2]) == "yes";
  std::vector<uint8_t> scratch(wlandec::capture::kAdaptedCapacity + 64);
  pcap_pkthdr* header = nullptr;
  const u_char* bytes = nullptr;
  unsigned long number = 0;
  std::string line;
  while (pcap_next_ex(pcap, &header, &bytes) == 1) {
    ++number;
    wlandec::capture::AdaptedFrame a;
    wlandec::capture::AdaptPacket(config, bytes, header->caplen, header->len, scratch.data(), &a);
    line = std::to_string(number);
    if (!a.damage.empty()) {
      line += "\tdamaged\n";
      std::fputs(line.c_str(), stdout);
      continue;
    }
    const uint32_t length = a.frame_bytes - (a.fcs_present ? 4u : 0u);
    const FrameFacts f = wlandec::capture::ReadFrameFacts(scratch.data() + a.header_out, length);
    Number(&line, f.has_frame_control, static_cast<unsigned>(f.kind));
    Number(&line, f.has_frame_control, f.subtype);
    Number(&line, f.has_frame_control, f.flags);
    Mac(&line, f.has_ra, f.ra);
    Mac(&line, f.has_ta, f.ta);
    Mac(&line, f.has_bssid, f.bssid);
    Number(&line, f.has_reason, f.reason);
    Number(&line, f.has_auth_algorithm, f.auth_algorithm);
    Number(&line, f.has_auth_sequence, f.auth_sequence);
    Number(&line, f.has_status, f.status);
    Number(&line, f.has_capability, f.capability);
    line.push_back('\t');
    if (f.has_ssid) {
      static const char kDigits[] = "0123456789abcdef";
      for (std::size_t i = 0; i < f.ssid_length; ++i) {
        line.push_back(kDigits[f.ssid[i] >> 4]);
        line.push_back(kDigits[f.ssid[i] & 0xF]);
      }
      if (f.ssid_length == 0) line += "-";  // present and empty
    }
    line += f.eapol ? "\t1" : "\t0";
    const wlandec::capture::EapolFacts& e = f.handshake;
    Number(&line, wlandec::capture::PairwiseMessage(e.kind) != 0, wlandec::capture::PairwiseMessage(e.kind));
    line.push_back('\t');
    line += wlandec::capture::EapolKindName(e.kind);
    line.push_back('\t');
    if (e.has_key_replay_counter) line += std::to_string(e.key_replay_counter);
    line.push_back('\t');
    if (e.has_pmkid) wlandec::capture::AppendHex(&line, e.pmkid, sizeof e.pmkid);
    line.push_back('\t');
    line +=
        wlandec::capture::FrameName(f.has_frame_control, f.version, static_cast<uint8_t>(f.kind), f.subtype, f.flags);
    line.push_back('\n');
    std::fputs(line.c_str(), stdout);
  }
  pcap_close(pcap);
  return 0;
}
