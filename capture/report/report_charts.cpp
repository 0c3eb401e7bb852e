/*
 * Turns the statistics held by a Page into HTML figures appended to one output string. Each chart
 * function first reduces the page's counts to time series, bar rows or event lanes, then writes
 * the caption through OpenFigure, hands the data to a chart writer and closes the figure itself.
 * The page is read through a const reference and no state is kept between calls, so the order of
 * calls sets only the order of the figures. Two time grids are in use: the rate and event charts
 * share page.frame, while the signal and quality charts use a coarser grid made by shifting bucket
 * indexes by kSignalShift.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "capture_headers.h"
#include "report_parts.h"
#include "report_svg.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace report_html {
namespace {

// Short names of the subtypes for the frame mix (IEEE 802.11-2020 Table
// 9-1), by type * 16 + subtype; the library's message name goes in the
// tooltip.
constexpr const char* kSubtypeNames[64] = {
    "Association Request",
    "Association Response",
    "Reassociation Request",
    "Reassociation Response",
    "Probe Request",
    "Probe Response",
    "Timing Advertisement",
    "Management 7",
    "Beacon",
    "ATIM",
    "Disassociation",
    "Authentication",
    "Deauthentication",
    "Action",
    "Action No Ack",
    "Management 15",
    "Control 0",
    "Control 1",
    "Trigger",
    "TACK",
    "Beamforming Report Poll",
    "NDP Announcement",
    "Control Frame Extension",
    "Control Wrapper",
    "Block Ack Request",
    "Block Ack",
    "PS-Poll",
    "RTS",
    "CTS",
    "ACK",
    "CF-End",
    "CF-End+CF-Ack",
    "Data",
    "Data+CF-Ack",
    "Data+CF-Poll",
    "Data+CF-Ack+CF-Poll",
    "Null",
    "CF-Ack",
    "CF-Poll",
    "CF-Ack+CF-Poll",
    "QoS Data",
    "QoS Data+CF-Ack",
    "QoS Data+CF-Poll",
    "QoS Data+CF-Ack+CF-Poll",
    "QoS Null",
    "Data 13",
    "QoS CF-Poll",
    "QoS CF-Ack+CF-Poll",
    "DMG Beacon",
    "S1G Beacon",
    "Extension 2",
    "Extension 3",
    "Extension 4",
    "Extension 5",
    "Extension 6",
    "Extension 7",
    "Extension 8",
    "Extension 9",
    "Extension 10",
    "Extension 11",
    "Extension 12",
    "Extension 13",
    "Extension 14",
    "Extension 15",
};

// The strongest access points the signal chart draws.
constexpr std::size_t kSignalLines = 6;

}  // namespace

// Leaves the figure element open after the caption, so the caller must append the chart, any
// legend and then the closing tag. The title and note are escaped, but the id is written as it
// stands and must already be fit for an attribute value.
void OpenFigure(std::string* out, const char* id, const char* title, const std::string& note) {
  out->append("<figure id=\"");
  out->append(id);
  out->append("\"><figcaption><h3>");
  Esc(out, title);
  out->append("</h3><p>");
  Esc(out, note);
  out->append("</p></figcaption>");
}

// A bucket's width: "2.1 ms", "8.4 s", "1 h 10 min".
std::string WidthText(double seconds) {
  // From one second up the width is rounded to whole nanoseconds for DurationText. Shorter widths
  // are printed in milliseconds with three significant digits, so 0.0021 gives "2.1 ms".
  if (seconds >= 1) return DurationText(static_cast<ReportTime>(std::llround(seconds * 1e9)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g ms", seconds * 1e3);
  return buf;
}

// Builds four stacked layers from the per-bucket tallies, first as frames per second, then
// rescaled to the unit that suits the busiest bucket. The caption and the axis title both take
// their text from that unit.
void AppendRateChart(std::string* out, const Page& page) {
  const TimeBuckets& b = page.report.buckets();
  // Management, control, data; extension and undecoded frames together.
  constexpr std::size_t kLayers = 4;
  std::vector<TimeSeries> layers(kLayers);
  const char* names[kLayers] = {"Management", "Control", "Data", "Other (extension, not decoded)"};
  for (std::size_t l = 0; l < kLayers; ++l) {
    layers[l].name = names[l];
    layers[l].colour = kTrafficLooks[l].colour;
    // Zero-filled for the whole page frame, so buckets past b.used() count as no frames. The loop
    // below writes values[i] unchecked, which needs page.frame.buckets to be at least b.used().
    layers[l].values.assign(page.frame.buckets, 0.0);
  }
  // The last layer holds several traffic kinds, so it takes the undecoded colour in place of the
  // one set by its index in the loop above.
  layers[3].colour = kTrafficLooks[Index(TrafficKind::kUndecoded)].colour;
  for (std::size_t i = 0; i < b.used(); ++i) {
    const Tally& t = b.at(i);
    for (std::size_t k = 0; k < kTrafficKinds; ++k) {
      // Kinds 0 to 2 keep their own layer and those from 3 up share the last one: kind 4 becomes
      // min(4, 3) = 3.
      const std::size_t l = std::min(k, kLayers - 1);
      // Dividing by the bucket width in seconds makes this a rate: 30 frames in a bucket of 0.5 s
      // add 60 per second.
      layers[l].values[i] += static_cast<double>(t.frames[k]) / page.frame.width;
    }
  }
  // The totals are whole frame counts for the page. The unit scaling further down touches only the
  // values, so these stay counts whichever unit is chosen.
  for (std::size_t k = 0; k < kTrafficKinds; ++k) layers[std::min(k, kLayers - 1)].total += page.totals.frames[k];
  // Per second, or per minute, hour or day for a capture of few frames over
  // a long time, so that the busiest bucket reads as one or more.
  struct RateUnit {
    const char* title;
    double seconds;
  };
  static constexpr RateUnit kUnits[] = {
      {"Frames per second", 1}, {"Frames per minute", 60}, {"Frames per hour", 3600}, {"Frames per day", 86400}};
  // The height that matters is that of the whole stack, so the layers are summed per bucket before
  // the maximum is taken.
  double busiest = 0;
  for (std::size_t i = 0; i < page.frame.buckets; ++i) {
    double stacked = 0;
    for (const TimeSeries& layer : layers) stacked += layer.values[i];
    busiest = std::max(busiest, stacked);
  }
  // Moves to longer units until the busiest bucket reaches 1 or the last unit is reached. A peak
  // of 0.005 per second gives 0.3 per minute and 18 per hour, so hours are used. A chart with no
  // frames ends at frames per day.
  const RateUnit* unit = &kUnits[0];
  while (unit + 1 != std::end(kUnits) && busiest * unit->seconds < 1) ++unit;
  for (TimeSeries& layer : layers)
    for (double& v : layer.values) v *= unit->seconds;
  OpenFigure(out, "fig-rate", "Frames over time",
             std::string(unit->title) + ", stacked by frame type. Buckets of " + WidthText(page.frame.width) + ".");
  AppendStackedChart(out, "chart-rate", page.frame, layers, "Time since first frame", unit->title);
  AppendLegend(out, layers, false);
  out->append("</figure>\n");
}

// Draws two bars per channel, its share of all frames and its share of all estimated airtime. Slot
// 0 of the table stands for frames whose channel is unknown; the other slots are channel numbers.
void AppendChannelChart(std::string* out, const Page& page) {
  const ChannelTable table = page.report.Channels(page.stats);
  auto channel = [&](std::size_t c) -> const ChannelUse& { return table.use[c]; };
  uint64_t frames = 0;
  uint64_t by_bss = 0;
  uint64_t by_frame = 0;
  uint64_t airtime = 0;
  uint64_t timed = 0;
  // The sums take in slot 0 as well, so the shares are of the whole capture and not only of the
  // frames with a known channel.
  for (std::size_t c = 0; c < kChannelSlots; ++c) {
    frames += channel(c).frames;
    airtime += channel(c).airtime_ns;
    timed += channel(c).timed_frames;
    by_bss += table.by_bss[c];
    by_frame += table.by_frame[c];
  }
  // The busiest channels by frames, shown in channel order, unknown last.
  constexpr std::size_t kMaxRows = 24;
  // Starts at 1 to keep the unknown slot out of the ranking; it gets its own row later whatever
  // its size.
  std::vector<std::size_t> slots;
  for (std::size_t c = 1; c < kChannelSlots; ++c)
    if (channel(c).frames > 0) slots.push_back(c);
  // The slots enter in ascending order and the sort is stable, so among channels with equal counts
  // the lower number ranks first and the cut at kMaxRows is repeatable.
  std::stable_sort(slots.begin(), slots.end(),
                   [&](std::size_t a, std::size_t b) { return channel(a).frames > channel(b).frames; });
  std::vector<std::size_t> others;
  // With 30 channels in use, the 24 busiest stay and the other 6 go to a summed row. The tail must
  // be copied before resize drops it.
  if (slots.size() > kMaxRows) {
    others.assign(slots.begin() + kMaxRows, slots.end());
    slots.resize(kMaxRows);
  }
  // The ranking has done its work by now, so the kept channels return to numeric order. The
  // unknown slot is added after this sort, as its index 0 would otherwise put it first.
  std::sort(slots.begin(), slots.end());
  if (channel(0).frames > 0) slots.push_back(0);
  BarChartSpec spec;
  spec.id = "chart-channels";
  spec.value_title = "Share of all frames and of the estimated airtime (%)";
  spec.value_names = {"frames", "airtime"};
  spec.value_colours = {"#0072B2", "#E69F00"};
  spec.label_width = 96;
  spec.percent = true;
  std::vector<BarRow> rows;
  // How many of a channel's frames were placed by announcements, for the
  // analyst who weighs the capture header's channel above them.
  auto placed_by = [](uint64_t bss, uint64_t own) {
    // With 5 and 2 the result is " (5 by their BSS's announced channel, 2 by the channel a probe
    // request names)". With both zero it is empty, so the title can append it without a test.
    std::string t;
    if (bss > 0) t += " (" + U64(bss) + " by their BSS's announced channel";
    if (own > 0) t += std::string(bss > 0 ? ", " : " (") + U64(own) + " by the channel a probe request names";
    if (!t.empty()) t += ")";
    return t;
  };
  auto row_of = [&](const std::string& label, const std::string& key, const ChannelUse& use, const std::string& tip,
                    const std::string& placed) {
    BarRow row;
    row.label = label;
    row.key = key;
    row.title = tip + ": " + U64(use.frames) + " frames" + placed + ", " + U64(use.bytes) + " bytes, " +
                U64(use.airtime_ns / 1000) + " \u00B5s of airtime estimated from " + U64(use.timed_frames) + " frames";
    // The entries follow the order of spec.value_names, frames then airtime, and so do the counts
    // below. Each total is tested for zero on its own, because a capture can have frames but no
    // timed ones. A channel with 50 of 200 frames gets 25.
    row.values = {frames > 0 ? 100.0 * static_cast<double>(use.frames) / static_cast<double>(frames) : 0.0,
                  airtime > 0 ? 100.0 * static_cast<double>(use.airtime_ns) / static_cast<double>(airtime) : 0.0};
    // Airtime is kept in nanoseconds and given here in whole microseconds, the remainder dropped,
    // to match the figure in the title.
    row.counts = {use.frames, use.airtime_ns / 1000};
    rows.push_back(std::move(row));
  };
  for (const std::size_t c : slots) {
    const ChannelUse& use = channel(c);
    if (c == 0) {
      row_of("unknown", "unknown", use, "Channel unknown", std::string());
      continue;
    }
    // A frequency of 0 means there is none to show, and the title then leaves out the MHz part.
    const uint16_t mhz = ChannelFrequency(static_cast<uint32_t>(c));
    row_of("ch " + std::to_string(c), std::to_string(c), use,
           "Channel " + std::to_string(c) + (mhz != 0 ? " (" + std::to_string(mhz) + " MHz)" : std::string()),
           placed_by(table.by_bss[c], table.by_frame[c]));
  }
  // Folding the remaining channels into one row keeps the frame shares adding up to 100%. This row
  // comes after the unknown one, so the chart has at most 26 rows: 24 channels, unknown and the
  // rest.
  if (!others.empty()) {
    ChannelUse sum;
    uint64_t sum_bss = 0;
    uint64_t sum_frame = 0;
    for (const std::size_t c : others) {
      sum_bss += table.by_bss[c];
      sum_frame += table.by_frame[c];
      sum.frames += channel(c).frames;
      sum.bytes += channel(c).bytes;
      sum.airtime_ns += channel(c).airtime_ns;
      sum.timed_frames += channel(c).timed_frames;
    }
    row_of(std::to_string(others.size()) + " more", "others", sum, std::to_string(others.size()) + " other channels",
           placed_by(sum_bss, sum_frame));
  }
  std::string note = "Frames on each channel and the airtime they took, as shares of all. ";
  if (by_bss + by_frame > 0)
    note += Grouped(by_bss + by_frame) + " frames whose capture header gives no channel are placed by announcements" +
            " (see the notes). ";
  note += timed > 0 ? "Airtime estimated from the " + Grouped(timed) + " frames whose capture header gives a rate" +
                          " (see the notes)."
                    : "No frame's capture header gives a rate: no airtime is estimated.";
  OpenFigure(out, "fig-channels", "Frames and airtime by channel", note);
  AppendBarChart(out, spec, rows);
  // The series carry only a name and a colour for the legend. Taking the colours from the spec
  // keeps the legend in step with the bars.
  std::vector<TimeSeries> keys(2);
  keys[0].name = "Frames";
  keys[0].colour = spec.value_colours[0];
  keys[1].name = "Airtime (estimated)";
  keys[1].colour = spec.value_colours[1];
  AppendLegend(out, keys, false);
  out->append("</figure>\n");
}

// The SSID bytes an access point is named by in the legend: the first one
// seen with a text (escaped where written, as every text of the page is).
template <class Ap>
std::string ApName(const Ap& ap) {
  // An entry from an element is judged by its raw bytes alone, any other by the library's text. An
  // entry that is empty is passed over in favour of the next, and "(hidden)" is left for access
  // points with no usable entry.
  for (const auto& s : ap.ssids) {
    if (s.element && !s.bytes.empty()) return s.bytes;
    if (!s.element && !s.library.empty()) return s.library;
  }
  return "(hidden)";
}

// Ranks the access points that have signal samples, keeps the strongest kSignalLines and draws the
// mean level of each per grid point. The ranking uses the median over all samples, while the lines
// show means.
void AppendSignalChart(std::string* out, const Page& page) {
  std::vector<const ApSignal*> strongest;
  for (const ApSignal& s : page.report.signals())
    if (!s.histogram.empty()) strongest.push_back(&s);
  // Ties on the median go to the one with more samples, then to the lower BSSID. std::sort does
  // not keep the order of equal items, so the last test is what makes the choice and the line
  // styles repeatable.
  std::sort(strongest.begin(), strongest.end(), [](const ApSignal* a, const ApSignal* b) {
    if (a->median() != b->median()) return a->median() > b->median();
    if (a->samples() != b->samples()) return a->samples() > b->samples();
    return std::memcmp(a->bssid, b->bssid, 6) < 0;
  });
  // Taken before the cut, because the caption compares it with the number of lines drawn.
  const std::size_t candidates = strongest.size();
  if (strongest.size() > kSignalLines) strongest.resize(kSignalLines);
  const TimeBuckets& b = page.report.buckets();
  const unsigned level = page.report.signal_level();
  TimeFrame frame;
  ReportTime lo = 0;
  // Bucket indexes are absolute, so shifting them gives the indexes of the coarser points. With a
  // shift of 3, first = 10 and 20 buckets used, lo is 10 >> 3 = 1 and hi is 29 >> 3 = 3, which
  // makes 3 points. A point spans 2^level time units, so lo << level is the time where the grid
  // begins, and this can lie before the first frame.
  if (!b.empty()) {
    lo = b.first() >> kSignalShift;
    const ReportTime hi = (b.first() + b.used() - 1) >> kSignalShift;
    frame.buckets = static_cast<std::size_t>(hi - lo) + 1;
    frame.width = Seconds(ReportTime{1} << level);
    frame.start = Offset(lo << level, page.first);
  } else {
    // Without buckets there is no range to derive, so the page's own frame still gives the chart
    // writer a grid.
    frame = page.frame;
  }
  std::vector<TimeSeries> lines;
  for (std::size_t i = 0; i < strongest.size(); ++i) {
    const ApSignal& s = *strongest[i];
    TimeSeries line;
    // ap_at gives an index into access_points(). When the address has no entry, the SSID stays
    // empty and the line is named by its address.
    const auto at = page.ap_at.find(MacKey(s.bssid));
    const std::string ssid = at != page.ap_at.end() ? ApName(page.stats.access_points()[at->second]) : "";
    line.name = ssid + " " + MacText(s.bssid);
    line.style = i;
    line.total = s.samples();
    // NAN marks points without samples; a 0 would read as a real level of 0 dBm.
    line.values.assign(frame.buckets, NAN);
    for (const SignalPoint& p : s.series.At(level)) {
      // The test against lo comes first so that the subtraction after it cannot go below zero.
      // Points past the grid would write outside values, and a count of zero would divide by zero.
      if (p.index < lo || p.index - lo >= frame.buckets || p.count == 0) continue;
      // A sum of -130 over 2 samples gives a mean of -65 dBm.
      line.values[static_cast<std::size_t>(p.index - lo)] = static_cast<double>(p.sum) / static_cast<double>(p.count);
    }
    lines.push_back(std::move(line));
  }
  // Nine candidates give "the 6 strongest of 9", four give "all 4 that have one", and none ends
  // the sentence at once.
  std::string note = "The mean signal of each access point's beacons and probe responses";
  if (!b.empty()) note += " per " + WidthText(frame.width);
  if (candidates > strongest.size())
    note += "; the " + std::to_string(strongest.size()) + " strongest of " + std::to_string(candidates) +
            " by median signal.";
  else
    note += candidates == 0 ? "." : "; all " + std::to_string(candidates) + " that have one.";
  OpenFigure(out, "fig-signal", "Access point signal over time", note);
  AppendLineChart(out, "chart-signal", frame, lines, NAN, NAN, true, "Time since first frame", "Signal (dBm)");
  if (lines.empty())
    out->append("<p class=\"empty\">The capture headers carry no signal of any access point.</p>");
  else
    AppendLegend(out, lines, true);
  out->append("</figure>\n");
}

// Merges the buckets into coarser tallies, then draws two percentages per point. The grid is
// computed in the same way as in AppendSignalChart, so a change to one must be made to the other
// for the two charts to line up.
void AppendQualityChart(std::string* out, const Page& page) {
  // On the signal chart's grid (8 buckets a point), where rates of a few
  // frames do not jump from 0 to 100% and back.
  const TimeBuckets& b = page.report.buckets();
  TimeFrame frame;
  std::vector<Tally> groups;
  if (!b.empty()) {
    const ReportTime lo = b.first() >> kSignalShift;
    const ReportTime hi = (b.first() + b.used() - 1) >> kSignalShift;
    const unsigned level = page.report.signal_level();
    frame.buckets = static_cast<std::size_t>(hi - lo) + 1;
    frame.width = Seconds(ReportTime{1} << level);
    frame.start = Offset(lo << level, page.first);
    groups.resize(frame.buckets);
    // The absolute index is shifted, not i, so that groups start at multiples of the shift. With a
    // shift of 3 and first = 10, buckets 10 to 15 fall in group 0 and 16 to 23 in group 1; the
    // first and last group may hold fewer buckets.
    for (std::size_t i = 0; i < b.used(); ++i)
      groups[static_cast<std::size_t>(((b.first() + i) >> kSignalShift) - lo)].Add(b.at(i));
  } else {
    frame = page.frame;
    groups.resize(frame.buckets);
  }
  std::vector<TimeSeries> lines(2);
  lines[0].name = "Retries (of decoded frames)";
  lines[0].style = 0;
  lines[0].total = page.totals.retries;
  lines[1].name = "FCS errors (of all frames)";
  lines[1].style = 1;
  lines[1].total = page.totals.fcs_errors;
  for (const Tally& g : groups) {
    // The two rates have different denominators, decoded frames here and all frames below, so
    // either can be missing where the other exists. 3 retries among 60 decoded frames give 5; a
    // group with no such frames gets NAN, not a misleading 0%.
    lines[0].values.push_back(
        g.decoded() > 0 ? 100.0 * static_cast<double>(g.retries) / static_cast<double>(g.decoded()) : NAN);
    lines[1].values.push_back(g.total() > 0 ? 100.0 * static_cast<double>(g.fcs_errors) / static_cast<double>(g.total())
                                            : NAN);
  }
  OpenFigure(out, "fig-quality", "Retry and FCS-error rate over time",
             "Retransmissions among decoded frames and failed FCS checks among all frames. Points of " +
                 WidthText(frame.width) + ".");
  AppendLineChart(out, "chart-quality", frame, lines, 0, 1, true, "Time since first frame", "Share of frames (%)");
  AppendLegend(out, lines, true);
  out->append("</figure>\n");
}

// Collects the subtypes that occur, sorts them by frame count and gives each a bar coloured by its
// type.
void AppendSubtypeChart(std::string* out, const Page& page) {
  struct Entry {
    int type;
    int subtype;
    uint64_t frames;
    uint64_t bytes;
  };
  std::vector<Entry> entries;
  for (int type = 0; type < 4; ++type)
    for (int subtype = 0; subtype < 16; ++subtype) {
      const auto& c = page.stats.by_subtype(type, subtype);
      if (c.frames > 0) entries.push_back({type, subtype, c.frames, c.bytes});
    }
  // Entries are gathered by type and then subtype, and the stable sort keeps that order among
  // equal counts.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.frames > b.frames; });
  BarChartSpec spec;
  spec.id = "chart-subtypes";
  spec.value_title = "Frames";
  spec.value_names = {"frames"};
  spec.label_width = 190;
  std::vector<BarRow> rows;
  for (const Entry& e : entries) {
    BarRow row;
    // Type 1 with subtype 13 is entry 29, "ACK". The loops above limit the type to 0-3 and the
    // subtype to 0-15, which keeps the index within the 64 names.
    row.label = kSubtypeNames[e.type * 16 + e.subtype];
    row.key = std::to_string(e.type) + "." + std::to_string(e.subtype);
    int32_t length = 0;
    const char* name = GetSubtypeName(0x8000 | (e.type << 8) | e.subtype, &length);
    // The name is taken by its returned length and not up to a terminator. A negative length is
    // raised to 0, since the cast to size_t would turn it into a huge one.
    row.title = std::string(name, static_cast<std::size_t>(std::max(length, 0))) + ": " + U64(e.frames) + " frames, " +
                U64(e.bytes) + " bytes";
    // The frame type indexes kTrafficLooks directly, so the first four looks must stay in the
    // order of the type numbers.
    row.colour = kTrafficLooks[static_cast<std::size_t>(e.type)].colour;
    row.values = {static_cast<double>(e.frames)};
    row.counts = {e.frames};
    rows.push_back(std::move(row));
  }
  OpenFigure(out, "fig-subtypes", "Frame mix by subtype",
             "Decoded frames by type and subtype, the most frequent first.");
  AppendBarChart(out, spec, rows);
  if (rows.empty()) out->append("<p class=\"empty\">No frame was decoded.</p>");
  std::vector<TimeSeries> keys;
  // The legend lists all four types, even those without a bar.
  for (std::size_t k = 0; k < 4; ++k) {
    TimeSeries key;
    key.name = kTrafficLooks[k].name;
    key.colour = kTrafficLooks[k].colour;
    keys.push_back(std::move(key));
  }
  AppendLegend(out, keys, false);
  out->append("</figure>\n");
}

// Fills one lane per event kind on the same bucket grid as the rate chart. The kind's index must
// mean the same in kEventLooks, in the page totals and in the bucket tallies.
void AppendEventsChart(std::string* out, const Page& page) {
  const TimeBuckets& b = page.report.buckets();
  std::vector<EventLane> lanes(kEventKinds);
  for (std::size_t k = 0; k < kEventKinds; ++k) {
    lanes[k].name = kEventLooks[k].lane;
    lanes[k].key = kEventLooks[k].name;
    lanes[k].colour = kEventLooks[k].colour;
    lanes[k].total = page.totals.events[k];
    // Buckets past b.used() stay at zero. The copy below is unchecked, so here too
    // page.frame.buckets must not be less than b.used().
    lanes[k].counts.assign(page.frame.buckets, 0);
    for (std::size_t i = 0; i < b.used(); ++i) lanes[k].counts[i] = b.at(i).events[k];
  }
  OpenFigure(out, "fig-events", "Events over time",
             "Deauthentication, disassociation, authentication, (re)association and EAPOL frames; each lane's "
             "bars are scaled to its busiest bucket. Buckets of " +
                 WidthText(page.frame.width) + ".");
  AppendEventChart(out, "chart-events", page.frame, lanes, "Time since first frame");
  out->append("</figure>\n");
}

// ---- the radio mix and the stations' signals ----

void AppendPhyChart(std::string* out, const Page& page) {
  // Indexed by Phy value, and by generation plus 4 further down. If kPhyCount grows without a new
  // colour here, the added entries are null pointers.
  static const char* const kColours[kPhyCount] = {"#7F7F7F", "#999999", "#999999", "#CC79A7", "#E69F00",
                                                  "#56B4E9", "#F0E442", "#009E73", "#0072B2", "#D55E00",
                                                  "#999999", "#000000", "#882255"};
  BarChartSpec spec;
  spec.id = "chart-phy";
  spec.value_title = "Frames";
  spec.value_names = {"frames"};
  spec.label_width = 190;
  std::vector<BarRow> rows;
  // Starts at 1, so frames counted under value 0 get no bar, and values without frames are
  // skipped.
  for (std::size_t phy = 1; phy < kPhyCount; ++phy) {
    const uint64_t frames = page.report.phy_frames(phy);
    if (frames == 0) continue;
    BarRow row;
    row.label = PhyName(static_cast<Phy>(phy));
    row.key = "phy." + std::to_string(phy);
    row.title = row.label + ": " + U64(frames) + " frames";
    row.colour = kColours[phy];
    row.values = {static_cast<double>(frames)};
    row.counts = {frames};
    rows.push_back(std::move(row));
  }
  // Access points and stations by the generation their elements announce.
  uint64_t aps[8] = {};
  uint64_t stations[8] = {};
  // The mask keeps the index inside the eight slots whatever the generation holds. Only slots 4 to
  // 7 are drawn below, so devices counted in the lower ones do not appear.
  for (const auto& ap : page.stats.access_points()) ++aps[ap.radio.generation & 7];
  for (const auto* s : page.stats.stations()) ++stations[s->radio.generation & 7];
  for (unsigned g = 4; g < 8; ++g)
    for (int role = 0; role < 2; ++role) {
      // Access points come before stations within each generation. These rows count devices, while
      // the PHY rows above count frames, and both share one axis.
      const uint64_t n = role == 0 ? aps[g] : stations[g];
      if (n == 0) continue;
      BarRow row;
      row.label = "Wi-Fi " + std::to_string(g) + (role == 0 ? " access points" : " stations");
      row.key = std::string(role == 0 ? "ap" : "station") + ".generation." + std::to_string(g);
      row.title = row.label + ": " + U64(n);
      // Generations 4 to 7 use colour entries 8 to 11, so the table must keep at least 12 entries.
      row.colour = kColours[g + 4];
      row.values = {static_cast<double>(n)};
      row.counts = {n};
      rows.push_back(std::move(row));
    }
  OpenFigure(out, "fig-phy", "PHY and generation mix",
             "Frames by the PHY their capture header names, then access points and stations by the Wi-Fi "
             "generation their capabilities announce (beacons and probe responses; association requests).");
  AppendBarChart(out, spec, rows);
  if (rows.empty()) out->append("<p class=\"empty\">No capture header named a PHY and no element a generation.</p>");
  out->append("</figure>\n");
}

// Nothing is sorted here: the rows follow the order of page.stats.stations(), and the caption's
// "busiest" rests on that order.
void AppendStationSignalChart(std::string* out, const Page& page) {
  // The busiest stations with signal levels: each a bar to its median, in
  // dB above -100 dBm, its minimum and maximum in the title.
  constexpr std::size_t kShown = 40;
  constexpr int kFloor = -100;
  BarChartSpec spec;
  spec.id = "chart-station-signal";
  spec.value_title = "Median signal, dB above -100 dBm";
  spec.value_names = {"median"};
  spec.label_width = 150;
  std::vector<BarRow> rows;
  std::size_t with_levels = 0;
  for (const auto* s : page.stats.stations()) {
    if (!s->radio.has_signal()) continue;
    // Counted before the limit is tested, and the loop goes on once the rows are full, so that the
    // caption can say "40 busiest of 57".
    ++with_levels;
    if (rows.size() == kShown) continue;
    BarRow row;
    row.label = MacText(s->address);
    row.key = row.label;
    const int median = s->radio.SignalMedian();
    row.title = row.label + ": signal min " + std::to_string(s->radio.SignalMin()) + " dBm, median " +
                std::to_string(median) + " dBm, max " + std::to_string(s->radio.SignalMax()) + " dBm";
    row.colour = "#0072B2";
    // Bars need a length from zero up, so the median is measured from the floor: -62 dBm gives 38.
    // At or below -100 dBm the result is 0, which also keeps a negative number out of the unsigned
    // count below.
    row.values = {static_cast<double>(median > kFloor ? median - kFloor : 0)};
    row.counts = {static_cast<uint64_t>(median > kFloor ? median - kFloor : 0)};
    rows.push_back(std::move(row));
  }
  OpenFigure(out, "fig-station-signal", "Signal per station",
             with_levels > kShown ? "The " + U64(kShown) + " busiest of " + U64(with_levels) +
                                        " stations with signal levels: median of the frames each sent."
                                  : std::string("Stations with signal levels: median of the frames each sent."));
  AppendBarChart(out, spec, rows);
  if (rows.empty()) out->append("<p class=\"empty\">No station's frames carried a signal level.</p>");
  out->append("</figure>\n");
}

}  // namespace report_html
}  // namespace wlandec::capture
