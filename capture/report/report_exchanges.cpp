// The report's tables of exchanges: who deauthenticates or disassociates
// whom, the transmitters that do so in bursts, and the stations'
// handshakes, as `wlandec stats` lists them.
#include <algorithm>
#include <string>
#include <vector>

#include "report_parts.h"

namespace wlandec::capture {
namespace report_html {
namespace {

// Joins the pairs in the order given: code 7 seen 12 times and code 3 seen once give "7 ×12, 3
// ×1". An empty list gives an empty text, so the cell stays blank.
std::string ReasonsText(const std::vector<std::pair<uint16_t, uint64_t>>& reasons) {
  std::string out;
  for (const auto& [code, frames] : reasons) {
    if (!out.empty()) out += ", ";
    // The sign is written as its two UTF-8 bytes. The literal ends right after them, because a hex
    // escape takes in every hex digit that follows it.
    out += std::to_string(code) + " \xC3\x97" + std::to_string(frames);  // U+00D7 multiplication sign
  }
  return out;
}

// Bit i of the messages stands for name i of kHandshakeMessageNames, so a value of 5 (bits 0 and
// 2) lists the first and the third name with a space between. Bits from 6 up are ignored, and the
// names come in bit order, not in the order the messages were seen.
std::string MessagesText(const Handshake& h) {
  std::string out;
  for (std::size_t i = 0; i < 6; ++i) {
    if ((h.messages & (1u << i)) == 0) continue;
    if (!out.empty()) out += ' ';
    out += kHandshakeMessageNames[i];
  }
  return out;
}

}  // namespace

// The heading counts all pairs, even when the table below is cut. The pair table is written even
// if it has no rows, the burst table only if some sender has a burst.
void AppendDeauthTable(std::string* out, const Page& page) {
  const DeauthStats& d = page.stats.deauths();
  out->append(
      "<section id=\"deauthentications\" aria-labelledby=\"deauth-h\"><h2 id=\"deauth-h\">Who deauthenticates "
      "whom (");
  out->append(U64(d.pairs().size()));
  out->append(")</h2>");
  // Bursts() runs once per sender and its summary is kept, since the sentence above the table
  // needs the number of bursting senders before the first row is written.
  std::vector<std::pair<const DeauthStats::Sender*, BurstSummary>> bursts;
  for (const DeauthStats::Sender& s : d.senders()) {
    const BurstSummary b = s.Bursts();
    if (b.bursts > 0) bursts.emplace_back(&s, b);
  }
  if (!bursts.empty()) {
    out->append("<p class=\"cut\">Bursts: more than ");
    out->append(U64(kBurstFrames));
    out->append(" deauthentications or disassociations within a second from ");
    out->append(U64(bursts.size()));
    out->append(bursts.size() == 1 ? " transmitter.</p>" : " transmitters.</p>");
    out->append(
        "<div class=\"scroll\"><table class=\"sortable\" id=\"burst-table\"><thead><tr><th>Transmitter</th>"
        "<th class=\"n\">Frames</th><th class=\"n\">Bursts</th><th class=\"n\">Most within a second</th>"
        "<th>First burst (UTC)</th></tr></thead><tbody>");
    for (const auto& [s, b] : bursts) {
      out->append("<tr>");
      Cell(out, "mac", MacText(s->address));
      NumberCell(out, s->frames);
      NumberCell(out, b.bursts);
      NumberCell(out, b.peak);
      Cell(out, nullptr, UtcText(b.FirstSeconds(), b.FirstNanoseconds()));
      out->append("</tr>");
    }
    out->append("</tbody></table></div>");
  }
  // Keeps the loop below inside the list and the page at a bounded size. The rows are the first
  // ones in the collector's order; nothing is sorted here.
  const std::size_t shown = std::min(d.pairs().size(), kTableRows);
  if (shown < d.pairs().size()) {
    out->append("<p class=\"cut\">The first ");
    out->append(U64(shown));
    out->append(" pairs are shown; <code>wlandec stats</code> lists them all.</p>");
  }
  out->append(
      "<div class=\"scroll\"><table class=\"sortable\" id=\"deauth-table\"><thead><tr><th>Transmitter</th>"
      "<th>Receiver</th><th class=\"n\">Deauthentications</th><th class=\"n\">Disassociations</th>"
      "<th>Reason codes</th></tr></thead><tbody>");
  for (std::size_t i = 0; i < shown; ++i) {
    const DeauthStats::Pair& p = d.pairs()[i];
    out->append("<tr>");
    Cell(out, "mac", MacText(p.transmitter));
    Cell(out, "mac", MacText(p.receiver));
    NumberCell(out, p.deauthentications);
    NumberCell(out, p.disassociations);
    Cell(out, nullptr, ReasonsText(p.reasons));
    out->append("</tr>");
  }
  out->append("</tbody></table></div></section>\n");
}

// Lists only stations with some handshake data, so the number in the heading is theirs and not
// that of all stations.
void AppendHandshakeTable(std::string* out, const Page& page) {
  // Takes the type of the collector's own list, which must be returned by value: a reference could
  // not be declared without an initialiser. Its elements are pointers, so the filter copies no
  // station.
  decltype(page.stats.stations()) with;
  for (const auto* s : page.stats.stations())
    if (s->handshake.any()) with.push_back(s);
  out->append("<section id=\"handshakes\" aria-labelledby=\"handshakes-h\"><h2 id=\"handshakes-h\">Handshakes (");
  out->append(U64(with.size()));
  out->append(")</h2>");
  const std::size_t shown = std::min(with.size(), kTableRows);
  if (shown < with.size()) {
    out->append("<p class=\"cut\">The first ");
    out->append(U64(shown));
    out->append(" stations are shown; <code>wlandec stats</code> lists them all.</p>");
  }
  out->append(
      "<div class=\"scroll\"><table class=\"sortable\" id=\"handshake-table\"><thead><tr><th>Station</th>"
      "<th>BSSID</th><th>Messages</th><th>Complete (M1-M4)</th><th>PMKID</th></tr></thead><tbody>");
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& s = *with[i];
    out->append("<tr>");
    Cell(out, "mac", MacText(s.address));
    // A station that has no BSSID gets an empty cell, so the unset address bytes are not printed
    // as if they were one.
    Cell(out, "mac", s.has_bssid ? MacText(s.bssid) : std::string());
    Cell(out, nullptr, MessagesText(s.handshake));
    // The answer comes from the handshake's own test and not from the text in the cell before it,
    // which can name up to six messages.
    Cell(out, nullptr, s.handshake.complete() ? "yes" : "no");
    Cell(out, nullptr, s.handshake.pmkid ? "yes" : "no");
    out->append("</tr>");
  }
  out->append("</tbody></table></div></section>\n");
}

}  // namespace report_html
}  // namespace wlandec::capture
