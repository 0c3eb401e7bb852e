/*
 * Writes the whole report as one HTML page appended to a string. WriteReport first fills a Page
 * with references to the collectors' results and with figures derived from them: totals over the
 * buckets, the time frame of the charts and two lookups by BSSID. The section writers then only
 * read that Page and append to the same string, so the order of the calls is the order on the
 * page. The head holds hashes of the style sheet and the script, which ties it to the exact bytes
 * written between their tags.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "report.h"
#include "report_parts.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace report_html {
namespace {

// The page's one style sheet and one script, allowed by their hashes.
constexpr std::string_view kStyle = R"(
:root{color-scheme:light}
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","DejaVu Sans",sans-serif;color:#1b1b1b;background:#fff}
header,main{max-width:1240px;margin:0 auto;padding:0 16px}
header{padding-top:14px}
h1{font-size:1.6em;margin:0 0 4px}
h2{font-size:1.25em;margin:28px 0 10px;border-bottom:2px solid #0072B2;padding-bottom:2px}
h3{font-size:1em;margin:0}
.files{margin:0;color:#444;overflow-wrap:anywhere}
.figures{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,210px),1fr));gap:8px 16px;margin:0 0 14px}
.figures div{border-left:3px solid #0072B2;padding:2px 8px}
.figures dt{font-size:.78em;color:#505050;text-transform:uppercase;letter-spacing:.03em}
.figures dd{margin:0;font-weight:600;overflow-wrap:anywhere}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,500px),1fr));gap:16px}
figure{margin:0;border:1px solid #c8c8c8;border-radius:6px;padding:10px 12px;break-inside:avoid;min-width:0}
figcaption p{margin:2px 0 6px;font-size:.85em;color:#505050}
svg.chart{display:block;width:100%;height:auto}
svg.chart text{font-size:12px;fill:#1b1b1b}
svg.chart .axis-title{fill:#404040}
svg.chart .value{font-size:11px;fill:#404040}
svg.chart .grid{stroke:#e0e0e0;stroke-width:1}
svg.chart .axis{stroke:#505050;stroke-width:1}
svg.chart .line,.legend .line{fill:none;stroke-width:2;stroke-linecap:round;stroke-linejoin:round}
svg.chart .marker,.legend .marker{fill:#fff;stroke-width:1.5}
.empty{margin:4px 0;font-size:.85em;color:#505050;font-style:italic}
.legend{list-style:none;margin:6px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:4px 14px;font-size:.85em}
.legend li{display:flex;align-items:center;gap:5px;min-width:0;overflow-wrap:anywhere}
.legend svg{width:28px;height:12px;flex:none}
.scroll{overflow-x:auto;border:1px solid #c8c8c8;border-radius:6px}
table{border-collapse:collapse;width:100%;font-size:.85em;font-variant-numeric:tabular-nums}
th,td{padding:4px 8px;text-align:left;vertical-align:top;border-bottom:1px solid #e6e6e6}
th{background:#f0f0f0;white-space:nowrap}
th.n,td.n{text-align:right}
td.mac{font-family:ui-monospace,"DejaVu Sans Mono",monospace;white-space:nowrap}
td.ssid{overflow-wrap:anywhere;min-width:9em}
td.ssid bdi{display:block}
.muted{color:#606060;font-style:italic}
th button{font:inherit;font-weight:700;background:none;border:0;padding:0;cursor:pointer;color:inherit;text-align:inherit}
th[aria-sort=ascending] button::after{content:" \25B2"}
th[aria-sort=descending] button::after{content:" \25BC"}
.cut,.notes{font-size:.85em;color:#353535}
@media (max-width:640px){body{font-size:14px}header,main{padding:0 8px}figure{padding:8px}svg.chart text{font-size:17px}svg.chart .label{font-size:14px}svg.chart .value{font-size:13px}}
@media print{body{font-size:10pt}h2{break-after:avoid}.charts{grid-template-columns:1fr 1fr}.scroll{overflow:visible;border:0}figure{border-color:#888}}
)";

// Sorts a table by the column whose header is clicked: numbers by their
// data-v (cells without one last), text by its letters.
constexpr std::string_view kScript = R"(
(function(){
function num(row,c){var v=row.cells[c].getAttribute("data-v");return v===null?null:Number(v);}
document.querySelectorAll("table.sortable").forEach(function(table){
var heads=table.tHead.rows[0].cells;
Array.prototype.forEach.call(heads,function(th,c){
var b=document.createElement("button");
b.type="button";
while(th.firstChild)b.appendChild(th.firstChild);
th.appendChild(b);
b.addEventListener("click",function(){
var up=th.getAttribute("aria-sort")!=="ascending";
Array.prototype.forEach.call(heads,function(h){h.removeAttribute("aria-sort");});
th.setAttribute("aria-sort",up?"ascending":"descending");
var numeric=th.classList.contains("n");
var body=table.tBodies[0];
var rows=Array.prototype.slice.call(body.rows);
rows.sort(function(x,y){
var r;
if(numeric){var a=num(x,c),d=num(y,c);if(a===null||d===null)return a===d?0:(a===null?1:-1);r=a-d;}
else r=x.cells[c].textContent.localeCompare(y.cells[c].textContent);
return up?r:-r;});
rows.forEach(function(r){body.appendChild(r);});
});});});
})();
)";

// Writes everything up to the closing head tag. WriteReport opens the body itself.
void AppendHead(std::string* out, const Page& page) {
  out->append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  // Nothing but the page's own style and script, and no fetch of anything.
  out->append("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'sha256-");
  // The browser hashes the exact text between the script tags, including the line breaks at both
  // ends of the raw string. WriteReport must therefore write kScript with nothing added around it,
  // or the browser refuses to run it.
  out->append(Sha256Base64(kScript));
  out->append("'; style-src 'sha256-");
  // The same holds for the style sheet. A hash does not cover style attributes on elements, so
  // sections have to use classes, or SVG attributes such as fill and stroke.
  out->append(Sha256Base64(kStyle));
  out->append("'; img-src 'none'; base-uri 'none'; form-action 'none'\">\n");
  out->append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  out->append("<meta name=\"referrer\" content=\"no-referrer\">\n<title>wlandec report: ");
  for (std::size_t i = 0; i < page.files.size(); ++i) {
    if (i > 0) out->append(", ");
    // File names are escaped here too, since a title's text could otherwise be ended early by a
    // tag in a name.
    Esc(out, page.files[i].name);
  }
  out->append("</title>\n<style>");
  out->append(kStyle);
  out->append("</style>\n</head>\n");
}

// Writes two views of the same figures: a list for all files together, then a table with one row
// per file. Frame counts come summed from the report, while skipped frames and cut files are known
// only per file and are added up here.
void AppendSummary(std::string* out, const Page& page) {
  const CaptureFigures& all = page.report.figures();
  out->append("<section id=\"summary\" aria-labelledby=\"summary-h\"><h2 id=\"summary-h\">Summary</h2>");
  out->append("<dl class=\"figures\">");
  Figure(out, "Files", Grouped(page.files.size()));
  // Without a frame that has a time, first and last mean nothing, so the three entries are left
  // out. The file table further down must keep its columns and shows a dash there.
  if (all.timed > 0) {
    Figure(out, "First frame (UTC)", UtcText(all.first));
    Figure(out, "Last frame (UTC)", UtcText(all.last));
    Figure(out, "Duration", DurationText(all.last - all.first));
  }
  Figure(out, "Frames", Grouped(all.frames));
  Figure(out, "Bytes", Grouped(all.bytes));
  std::string linktypes;
  // Link types already listed, by number. Each number appears once, at its first place and with
  // the name found there: files listing 127 and then 127, 105 give two entries, 127 first. The
  // linear search suits the few types a capture has.
  std::vector<int> seen;
  for (const ReportFile& f : page.files) {
    for (const auto& [number, name] : f.linktypes) {
      if (std::find(seen.begin(), seen.end(), number) != seen.end()) continue;
      seen.push_back(number);
      if (!linktypes.empty()) linktypes += ", ";
      linktypes += std::to_string(number) + " " + name;
    }
  }
  Figure(out, "Link types", linktypes.empty() ? "none" : linktypes);
  Figure(out, "FCS errors", Grouped(all.fcs_errors) + " (" + Share(all.fcs_errors, all.frames) + ")");
  // The share is taken of the decoded frames only: 1000 frames with 10 damaged and 40 undecoded
  // leave 950. This relies on the two counts being separate parts of all frames.
  Figure(out, "Retries",
         Grouped(all.retries) + " (" + Share(all.retries, all.frames - all.damaged - all.undecoded) +
             " of decoded frames)");
  uint64_t skipped = 0;
  std::size_t cut = 0;
  for (const ReportFile& f : page.files) {
    skipped += f.skipped;
    // A file counts as cut when its damage text is not empty, so the sum is a number of files, not
    // of frames.
    cut += f.damage.empty() ? 0u : 1u;
  }
  std::string problems;
  // Adds one entry to the list and leaves out counts of zero, so the text names only what
  // occurred. With 3 damaged frames and 1 cut file it reads "3 frames with a damaged capture
  // header; 1 file cut short". It writes to the string above by reference, so the order of the
  // calls is the order of the entries.
  auto problem = [&problems](uint64_t n, const std::string& what) {
    if (n == 0) return;
    if (!problems.empty()) problems += "; ";
    problems += Grouped(n) + " " + what;
  };
  problem(all.damaged, "frames with a damaged capture header");
  problem(all.undecoded, "frames not decoded");
  problem(skipped, "frames of other link types skipped");
  problem(cut, cut == 1 ? "file cut short" : "files cut short");
  Figure(out, "Decode problems", problems.empty() ? "none" : problems);
  Figure(out, "Access points", Grouped(page.stats.access_points().size()));
  Figure(out, "Stations", Grouped(page.stats.stations().size()));
  std::string events;
  // Unlike the problems, every kind is listed even when its count is zero. The looks and the
  // totals share one index, so both must stay in the order of EventKind.
  for (std::size_t k = 0; k < kEventKinds; ++k) {
    if (!events.empty()) events += ", ";
    events += std::string(kEventLooks[k].lane) + " " + Grouped(page.totals.events[k]);
  }
  Figure(out, "Events (frames)", events);
  out->append("</dl>");

  // This table lacks the class "sortable", so the script leaves it alone and its rows stay in the
  // order of the files.
  out->append(
      "<div class=\"scroll\"><table id=\"file-table\"><thead><tr><th>File</th><th>Link types</th>"
      "<th class=\"n\">Frames</th><th class=\"n\">Bytes</th><th>First frame (UTC)</th><th>Duration</th>"
      "<th class=\"n\">FCS errors</th><th>Problems</th></tr></thead><tbody>");
  for (const ReportFile& f : page.files) {
    out->append("<tr>");
    Cell(out, "file", f.name);
    // Here each file shows its own list as it stands; a type shared by several files is repeated
    // in each row.
    std::string types;
    for (const auto& [number, name] : f.linktypes) {
      if (!types.empty()) types += ", ";
      types += std::to_string(number) + " " + name;
    }
    Cell(out, nullptr, types);
    NumberCell(out, f.figures.frames);
    NumberCell(out, f.figures.bytes);
    Cell(out, nullptr, f.figures.timed > 0 ? UtcText(f.figures.first) : "-");
    Cell(out, nullptr, f.figures.timed > 0 ? DurationText(f.figures.last - f.figures.first) : "-");
    NumberCell(out, f.figures.fcs_errors);
    std::string notes;
    // The per-file counterpart of the lambda above, with shorter texts because the column already
    // says what is counted.
    auto note = [&notes](uint64_t n, const char* what) {
      if (n == 0) return;
      if (!notes.empty()) notes += "; ";
      notes += U64(n) + " " + what;
    };
    note(f.figures.damaged, "damaged capture headers");
    note(f.figures.undecoded, "not decoded");
    note(f.skipped, "of other link types");
    // The parentheses are needed: without them the damage text would belong to the second branch
    // only and be lost whenever it is the file's sole problem.
    if (!f.damage.empty()) notes += (notes.empty() ? "" : "; ") + f.damage;
    Cell(out, nullptr, notes.empty() ? "none" : notes);
    out->append("</tr>");
  }
  out->append("</tbody></table></div></section>\n");
}

// Explains to the reader how the figures are made. The rules for airtime, channels and failed
// checks are plain text here, so a change to those calculations needs a change to these sentences;
// the bucket numbers are filled in from the constants and the data.
void AppendNotes(std::string* out, const Page& page) {
  out->append("<section id=\"notes\" aria-labelledby=\"notes-h\"><h2 id=\"notes-h\">Notes</h2><ol class=\"notes\">");
  out->append(
      "<li id=\"note-airtime\">Airtime is an estimate per frame: its length on the air (802.11 header, "
      "body and FCS) in bits over the data rate its capture header gives, plus the preamble of its PHY: "
      "192&nbsp;&micro;s at 1, 2, 5.5 and 11&nbsp;Mb/s (DSSS and CCK, long preamble), 20&nbsp;&micro;s at "
      "the OFDM rates. Interframe spaces, backoff, and the airtime of frames whose capture header gives no "
      "rate (raw 802.11 captures, HT and VHT frames that give only an MCS) are not counted.</li>");
  out->append(
      "<li id=\"note-channels\">A frame's channel is the one its capture header's frequency names. "
      "Without one, a frame of a BSS (by its BSSID, or a transmitter or receiver that is an access point) "
      "is on the channel the BSS's beacons and probe responses announce (DS Parameter Set, else HT "
      "Operation's primary channel), the one announced most often when it switched channels, the lowest "
      "of a tie; a probe request of no known BSS is on the channel its DS Parameter Set names; otherwise "
      "it is unknown.</li>");
  out->append("<li id=\"note-buckets\">The charts over time divide the capture into at most ");
  out->append(U64(TimeBuckets::kCount));
  out->append(" buckets of a width that doubles whenever the capture outgrows them; here ");
  out->append(U64(page.report.buckets().used()));
  out->append(" buckets of ");
  std::string width;
  // The width is kept in seconds and shown in milliseconds with three decimals: 0.016777216 s
  // reads 16.777.
  AppendFixed(&width, page.frame.width * 1e3, 3);
  out->append(width);
  out->append("&nbsp;ms. Signal and rates are drawn per ");
  // The shift is a power of two, so a shift of 3 would read 8 buckets.
  out->append(U64(std::size_t{1} << kSignalShift));
  out->append(" buckets.</li>");
  out->append(
      "<li id=\"note-trust\">Frames whose FCS check failed count among the frames but name no access "
      "point or station and are no event. Every text taken from a frame or a file name is shown as "
      "printable ASCII and well-formed UTF-8, any other byte as \\xHH and the backslash as \\\\.</li>");
  out->append("</ol></section>\n");
}

}  // namespace
}  // namespace report_html

// Appends the page to the string without clearing it. The Page only refers to the three arguments,
// so they must stay unchanged until the last section is written, and it must be complete before
// the first one reads it.
void WriteReport(std::string* out, const std::vector<ReportFile>& files, const StatsCollector& stats,
                 const ReportCollector& report) {
  // The page's pieces (report_parts.h).
  using namespace report_html;
  // The values go to the members in the order Page declares them. A member added in the middle of
  // the struct needs its place here too.
  Page page{files, stats, report, {}, 0, {}, {}, {}};
  const TimeBuckets& b = report.buckets();
  // The totals are the sum of all used buckets, so they are made once here and the sections need
  // not walk the buckets again.
  for (std::size_t i = 0; i < b.used(); ++i) page.totals.Add(b.at(i));
  page.first = report.figures().first;
  // A capture with no buckets still gets one of the finest width, so the charts have a time span
  // above zero to draw an empty axis over.
  if (b.empty()) {
    page.frame.buckets = 1;
    page.frame.width = Seconds(ReportTime{1} << TimeBuckets::kFinestLevel);
  } else {
    page.frame.buckets = b.used();
    page.frame.width = Seconds(b.width());
    // Chart time counts from the first frame. Where the first bucket begins before that frame, the
    // start is negative.
    page.frame.start = Offset(b.start(0), page.first);
  }
  const auto& aps = stats.access_points();
  // Maps a BSSID to its index in the statistics' list, so the index is good only for that list in
  // its present order. If a BSSID came twice, emplace would keep the first place.
  for (std::size_t i = 0; i < aps.size(); ++i) page.ap_at.emplace(MacKey(aps[i].bssid), i);
  // The index operator starts a new BSSID at zero before it is incremented. Stations without a
  // BSSID are skipped, and a BSSID that is no listed access point still gets a count.
  for (const auto* s : stats.stations())
    if (s->has_bssid) ++page.clients[MacKey(s->bssid)];

  AppendHead(out, page);
  out->append("<body>\n<header><h1>Capture report</h1><p class=\"files\">");
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out->append(", ");
    // Each name is isolated for text direction, so a right-to-left name cannot reorder the commas
    // or its neighbours.
    out->append("<bdi>");
    Esc(out, files[i].name);
    out->append("</bdi>");
  }
  out->append("</p></header>\n<main>\n");
  AppendSummary(out, page);
  // The grid opened here is closed after the last chart, so each chart function has to leave its
  // own elements closed.
  out->append(
      "<section id=\"charts\" aria-labelledby=\"charts-h\"><h2 id=\"charts-h\">Charts</h2>"
      "<div class=\"charts\">\n");
  AppendRateChart(out, page);
  AppendChannelChart(out, page);
  AppendSignalChart(out, page);
  AppendQualityChart(out, page);
  AppendSubtypeChart(out, page);
  AppendEventsChart(out, page);
  AppendPhyChart(out, page);
  AppendStationSignalChart(out, page);
  out->append("</div></section>\n");
  AppendApTable(out, page);
  AppendEncryptionTable(out, page);
  AppendStationTable(out, page);
  AppendDeauthTable(out, page);
  AppendHandshakeTable(out, page);
  AppendNotes(out, page);
  // The script stands after all tables because it looks for them as soon as it runs and does not
  // wait for the page to load.
  out->append("</main>\n<script>");
  out->append(kScript);
  out->append("</script>\n</body>\n</html>\n");
}

}  // namespace wlandec::capture
