// The charts of the HTML report, drawn as inline SVG by the tool itself, and
// what they stand on: text escaped for markup, axis ticks with their
// labels, and a palette that colour-blind readers and black-and-white print
// both tell apart.
//
// Every chart is an <svg> of a fixed viewBox that the page scales to its
// column: kChartWidth user units wide, so that at a phone's width the text
// stays readable once the page's style sheet enlarges it. Geometry is in
// user units; nothing here depends on the capture's size but the number of
// buckets, series and bars handed in, all of which the caller bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wlandec::capture {

// ---- text ----------------------------------------------------------------------------------

// Bytes from outside (an SSID, a file name, a manufacturer) as markup text:
// AppendEscapedText's rule (printable ASCII and well-formed UTF-8 as they
// are, every other byte, NUL included, as \xHH), then the five characters
// markup gives a meaning to as character references. The result is safe as
// HTML element text, as a double- or single-quoted attribute value, and as
// SVG text: no tag, entity, attribute or end of one can come out of it.
void AppendHtmlText(std::string* out, const uint8_t* bytes, std::size_t n);
void AppendHtmlText(std::string* out, std::string_view text);

// A number for an SVG coordinate or an attribute: fixed decimals, no
// exponent, "-0" written as "0".
void AppendFixed(std::string* out, double value, int decimals);

// ---- axes -----------------------------------------------------------------------------------

struct Tick {
  double at = 0;      // in the axis's own unit (seconds for a time axis)
  std::string label;  // plain ASCII
};

// Ticks covering [lo, hi] at a step of 1, 2 or 5 times a power of ten:
// from the largest multiple of the step at or below lo to the smallest at or
// above hi, with the smallest step that gives at most max_ticks of them
// (and at least two). Labels carry no more decimals than the step needs and
// write thousands as k, millions as M and so on (2k, 1.5M, 0.25).
std::vector<Tick> ValueTicks(double lo, double hi, std::size_t max_ticks);

// A time axis from 0 to span seconds: the ticks at a step people count in
// (1, 2 or 5 ms ..., 1, 2, 5, 10, 15 or 30 s or min, 1, 2, 3, 6 or 12 h,
// 1, 2, 7 or 14 days, 30, 60, 90 or 180 days, then years), labelled in the
// unit of the step, which the axis title names.
struct TimeScale {
  const char* unit = "s";  // "ms", "s", "min", "h", "d" or "years"
  double unit_seconds = 1;
  double step_seconds = 1;
  std::vector<Tick> ticks;  // at: seconds
};
TimeScale TimeTicks(double span_seconds, std::size_t max_ticks);

// ---- palette --------------------------------------------------------------------------------

// Okabe and Ito's colours, which the common colour vision deficiencies keep
// apart, each with a dash pattern and a marker shape of its own, so that
// lines still differ in grey print.
struct SeriesStyle {
  const char* colour;
  const char* dash;  // stroke-dasharray; empty for solid
  char marker;       // 'o' circle, 's' square, 't' triangle, 'd' diamond, 'x' cross, '+' plus
};
constexpr SeriesStyle kSeriesStyles[] = {
    {"#0072B2", "", 'o'},    {"#D55E00", "6 3", 's'},  {"#009E73", "2 2", 't'},     {"#CC79A7", "8 3 2 3", 'd'},
    {"#E69F00", "1 3", 'x'}, {"#56B4E9", "10 4", '+'}, {"#000000", "4 2 1 2", 'o'},
};
constexpr std::size_t kSeriesStyleCount = sizeof kSeriesStyles / sizeof kSeriesStyles[0];

// ---- charts ---------------------------------------------------------------------------------

constexpr double kChartWidth = 520;

// The time buckets a chart draws: bucket i covers [start + i * width,
// start + (i + 1) * width) seconds from the first frame.
struct TimeFrame {
  double start = 0;
  double width = 1;
  std::size_t buckets = 0;
  double span() const { return start + width * static_cast<double>(buckets); }
};

// One series over the buckets of a TimeFrame. A value that is not finite
// (NaN) is a gap: the bucket has nothing to show.
struct TimeSeries {
  std::string name;              // plain text, escaped where it is written
  std::size_t style = 0;         // into kSeriesStyles, or the colour below
  const char* colour = nullptr;  // for areas and bars: overrides the style's
  uint64_t total = 0;            // what the series counts in all, for the page's data attributes
  std::vector<double> values;
};

// Frames per second over time, each series stacked on the ones before it.
void AppendStackedChart(std::string* out, const std::string& id, const TimeFrame& frame,
                        const std::vector<TimeSeries>& layers, const std::string& time_title,
                        const std::string& value_title);

// Lines over time: y over [lo, hi] unless the values pass it (a rate from 0
// to its largest value, signals from their weakest to their strongest).
void AppendLineChart(std::string* out, const std::string& id, const TimeFrame& frame,
                     const std::vector<TimeSeries>& lines, double lo, double hi, bool fit_values,
                     const std::string& time_title, const std::string& value_title);

// A row of a horizontal bar chart: one bar per value, the values' shares
// of the scale.
struct BarRow {
  std::string label;             // plain text
  std::string title;             // a tooltip; plain text, may be empty
  std::string key;               // the row's data-key attribute: plain text
  const char* colour = nullptr;  // one colour for the row's bars, else each value's series colour
  std::vector<double> values;
  std::vector<uint64_t> counts;  // shown at the end of the bars and as data attributes
};
struct BarChartSpec {
  std::string id;
  std::string value_title;
  std::vector<std::string> value_names;    // one per value of a row
  std::vector<const char*> value_colours;  // one per value of a row
  double label_width = 120;                // user units kept for the labels
  bool percent = false;                    // values are shares in percent
};
void AppendBarChart(std::string* out, const BarChartSpec& spec, const std::vector<BarRow>& rows);

// Events on the time axis: a lane per kind, its buckets' counts as bars
// scaled to the lane's busiest bucket.
struct EventLane {
  std::string name;  // plain text
  std::string key;   // data-kind
  const char* colour = nullptr;
  uint64_t total = 0;
  std::vector<uint64_t> counts;  // one per bucket
};
void AppendEventChart(std::string* out, const std::string& id, const TimeFrame& frame,
                      const std::vector<EventLane>& lanes, const std::string& time_title);

// A legend under a chart: a key of each series' colour (and line style) and
// its name.
void AppendLegend(std::string* out, const std::vector<TimeSeries>& series, bool lines);

}  // namespace wlandec::capture
