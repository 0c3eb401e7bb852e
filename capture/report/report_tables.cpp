#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "report_parts.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace report_html {
namespace {

// SSIDs as the access point table shows them: one per line, a hidden one
// (an SSID element of no bytes) as such.
template <class Ap>
void AppendSsidCell(std::string* out, const Ap& ap) {
  out->append("<td class=\"ssid\">");
  if (ap.ssids.empty()) out->append("<bdi class=\"muted\">none seen</bdi>");
  for (const auto& s : ap.ssids) {
    if (s.element && s.bytes.empty()) {
      out->append("<bdi class=\"muted\">hidden</bdi>");
    } else if (!s.element && s.library.empty()) {
      out->append("<bdi class=\"muted\">none</bdi>");
    } else {
      out->append("<bdi>");
      Esc(out, s.element ? s.bytes : s.library);
      out->append("</bdi>");
    }
  }
  out->append("</td>");
}

void AppendCutNote(std::string* out, std::size_t shown, std::size_t all, const char* what) {
  if (shown == all) return;
  out->append("<p class=\"cut\">The first ");
  out->append(U64(shown));
  out->append(" of ");
  out->append(U64(all));
  out->append(" ");
  out->append(what);
  out->append(" are shown; <code>wlandec stats</code> lists them all.</p>");
}

// Generation, widest channel and most streams of the radio block, as the
// statistics' radio table has them.
template <class Radio>
void AppendCapabilityCells(std::string* out, const Radio& r) {
  Cell(out, nullptr, StatsCollector::GenerationText(r.generation));
  SignedCell(out, r.width != 0, r.width);
  SignedCell(out, r.streams != 0, r.streams);
}

template <class Radio>
void AppendSignalCells(std::string* out, const Radio& r) {
  const bool has = r.has_signal();
  SignedCell(out, has, has ? r.SignalMin() : 0);
  SignedCell(out, has, has ? r.SignalMedian() : 0);
  SignedCell(out, has, has ? r.SignalMax() : 0);
}

}  // namespace

void AppendApTable(std::string* out, const Page& page) {
  const auto& aps = page.stats.access_points();
  const OuiTable& oui = page.stats.manufacturers();
  out->append("<section id=\"access-points\" aria-labelledby=\"aps-h\"><h2 id=\"aps-h\">Access points (");
  out->append(U64(aps.size()));
  out->append(")</h2>");
  const std::size_t shown = std::min(aps.size(), kTableRows);
  AppendCutNote(out, shown, aps.size(), "access points");
  out->append(
      "<div class=\"scroll\"><table class=\"sortable\" id=\"ap-table\"><thead><tr><th>SSID</th><th>BSSID</th>"
      "<th>Manufacturer</th><th>Kind</th><th class=\"n\">Channel</th><th>Band</th><th>Generation</th>"
      "<th class=\"n\">Width (MHz)</th><th class=\"n\">Streams</th><th>Security</th>"
      "<th class=\"n\">Beacons</th><th class=\"n\">Probe responses</th><th class=\"n\">Clients</th>"
      "<th class=\"n\">Signal min (dBm)</th><th class=\"n\">Median</th><th class=\"n\">Max</th>"
      "<th class=\"n\">Mean</th></tr></thead><tbody>");
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& ap = aps[i];
    out->append("<tr>");
    AppendSsidCell(out, ap);
    Cell(out, "mac", MacText(ap.bssid));
    Cell(out, nullptr, oui.Lookup(ap.bssid));
    Cell(out, nullptr, StatsCollector::KindOf(ap));
    const int channel = StatsCollector::RadioChannel(ap.radio);
    SignedCell(out, channel != 0, channel);
    const char* band = StatsCollector::RadioBand(ap.radio);
    Cell(out, nullptr, *band != '\0' ? band : "-");
    AppendCapabilityCells(out, ap.radio);
    Cell(out, nullptr, StatsCollector::SecurityOf(ap));
    NumberCell(out, ap.beacons);
    NumberCell(out, ap.probe_responses);
    const auto clients = page.clients.find(MacKey(ap.bssid));
    NumberCell(out, clients == page.clients.end() ? 0 : clients->second);
    AppendSignalCells(out, ap.radio);
    const bool has_mean = ap.signal_count > 0;
    SignedCell(out, has_mean, has_mean ? StatsCollector::RoundedMean(ap.signal_sum, ap.signal_count) : 0);
    out->append("</tr>");
  }
  out->append("</tbody></table></div></section>\n");
}

// Encryption: the access points by the security label of their last beacon
// or probe response, in the labels' order; those that announced none last.
void AppendEncryptionTable(std::string* out, const Page& page) {
  uint64_t by_label[kSecurityLabels] = {};
  for (const auto& ap : page.stats.access_points()) {
    const auto label = static_cast<std::size_t>(ap.security.label);
    ++by_label[label < kSecurityLabels ? label : 0];
  }
  out->append(
      "<section id=\"encryption\" aria-labelledby=\"encryption-h\"><h2 id=\"encryption-h\">Encryption</h2>"
      "<div class=\"scroll\"><table id=\"encryption-table\"><thead><tr><th>Security</th>"
      "<th class=\"n\">Access points</th></tr></thead><tbody>");
  for (std::size_t i = 1; i <= kSecurityLabels; ++i) {
    const std::size_t label = i % kSecurityLabels;  // none announced last
    if (by_label[label] == 0) continue;
    out->append("<tr>");
    Cell(out, nullptr, label == 0 ? std::string("none announced") : SecurityLabelName(static_cast<uint8_t>(label)));
    NumberCell(out, by_label[label]);
    out->append("</tr>");
  }
  out->append("</tbody></table></div></section>\n");
}

void AppendStationTable(std::string* out, const Page& page) {
  const auto stations = page.stats.stations();
  const OuiTable& oui = page.stats.manufacturers();
  out->append("<section id=\"stations\" aria-labelledby=\"stations-h\"><h2 id=\"stations-h\">Stations (");
  out->append(U64(stations.size()));
  out->append(")</h2>");
  const std::size_t shown = std::min(stations.size(), kTableRows);
  AppendCutNote(out, shown, stations.size(), "stations, the busiest first,");
  out->append(
      "<div class=\"scroll\"><table class=\"sortable\" id=\"station-table\"><thead><tr><th>Address</th>"
      "<th>Manufacturer</th><th>BSSID</th><th class=\"n\">TX frames</th><th class=\"n\">TX bytes</th>"
      "<th class=\"n\">RX frames</th><th class=\"n\">RX bytes</th><th class=\"n\">Retries</th>"
      "<th>Generation</th><th class=\"n\">Width (MHz)</th><th class=\"n\">Streams</th>"
      "<th class=\"n\">Signal min (dBm)</th><th class=\"n\">Median</th><th class=\"n\">Max</th>"
      "<th>Last seen (UTC)</th><th>Probed SSIDs</th></tr></thead><tbody>");
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& s = *stations[i];
    out->append("<tr>");
    Cell(out, "mac", MacText(s.address));
    Cell(out, nullptr, oui.Lookup(s.address));
    Cell(out, "mac", s.has_bssid ? MacText(s.bssid) : std::string());
    NumberCell(out, s.tx_frames);
    NumberCell(out, s.tx_bytes);
    NumberCell(out, s.rx_frames);
    NumberCell(out, s.rx_bytes);
    NumberCell(out, s.retries);
    // A station's capabilities are those of its (re)association requests.
    AppendCapabilityCells(out, s.radio);
    AppendSignalCells(out, s.radio);
    Cell(out, nullptr, s.last.known ? UtcText(s.last.seconds, s.last.nanoseconds) : std::string("-"));
    out->append("<td class=\"ssid\">");
    for (const std::string& ssid : s.probed) {
      out->append("<bdi>");
      Esc(out, ssid);
      out->append("</bdi>");
    }
    out->append("</td></tr>");
  }
  out->append("</tbody></table></div></section>\n");
}
}  // namespace report_html
}  // namespace wlandec::capture
