/*
 * Draws the report's charts as SVG text appended to a string: stacked areas and lines over time,
 * horizontal bars, lanes of events, and the legends. A chart first finds its largest values, has
 * ValueTicks choose round ticks around them and sets the Plot's domain from those ticks; only then
 * can Plot turn data into drawing coordinates. The event lanes need no value axis and skip that
 * step. Names and labels pass through AppendHtmlText and coordinates through AppendFixed. A value
 * that is not finite means no value: a gap in a line, zero in a stack or a bar.
 */
#include "report_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "format_characters.h"
#include "text_format.h"

namespace wlandec::capture {
namespace {

// Escapes what AppendEscapedText hands on: its output is ASCII and
// well-formed UTF-8, of which only these five mean something to markup.
struct HtmlOut {
  // Borrowed, not owned; the string must outlive this short-lived adapter.
  std::string* s;
  // The two method names match those of std::string, so this can be handed to AppendVisibleText in
  // place of one. Both kinds of quotes are escaped, which makes the result fit for attribute
  // values as well as for element text.
  void push_back(char c) {
    switch (c) {
      case '&': s->append("&amp;"); break;
      case '<': s->append("&lt;"); break;
      case '>': s->append("&gt;"); break;
      case '"': s->append("&quot;"); break;
      case '\'': s->append("&#39;"); break;
      default: s->push_back(c); break;
    }
  }
  // Goes through push_back for each byte, so a run of characters is escaped just as single ones
  // are.
  void append(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) push_back(p[i]);
  }
};

// AppendFixed as a value, for labels that are put together further; its handling of non-finite
// numbers and negative zero applies here too.
std::string Fixed(double value, int decimals) {
  std::string s;
  AppendFixed(&s, value, decimals);
  return s;
}

// Decimals that show every multiple of step exactly (up to twelve).
int DecimalsOf(double step) {
  // Multiplies by ten until the number is whole: 0.05 becomes 0.5 and then 5, which makes two
  // decimals. A step of zero needs none.
  int decimals = 0;
  double scaled = std::fabs(step);
  // Decimal fractions are rarely exact in binary, so being near a whole number is enough. The
  // tolerance grows with the scaled number, which also stops a step such as 1/3 before the limit
  // of twelve.
  while (decimals < 12 && std::fabs(scaled - std::round(scaled)) > 1e-6 * scaled) {
    scaled *= 10;
    ++decimals;
  }
  return decimals;
}

// ---- plot geometry ----------------------------------------------------------------------------

struct Plot {
  // The edges of the plot in the units of the SVG's viewBox, where y grows downwards, so bottom is
  // the larger number. Bottom has no usable default; each chart sets it before mapping anything.
  double left = 60, right = kChartWidth - 14, top = 14, bottom = 0;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;  // the domain
  // Maps linearly from the domain to the plot. A domain without width maps to the left edge
  // instead of dividing by zero, and values outside the domain are not clamped.
  double X(double v) const {
    const double span = x1 - x0;
    return left + (span > 0 ? (v - x0) / span : 0) * (right - left);
  }
  // Flipped against X, since larger values belong higher up. With top 14, bottom 200 and a domain
  // from 0 to 10, the value 5 lands at 200 - 0.5 * 186 = 107.
  double Y(double v) const {
    const double span = y1 - y0;
    return bottom - (span > 0 ? (v - y0) / span : 0) * (bottom - top);
  }
};

// In viewBox units, not pixels, as the style sheet scales a chart to its container. Less the room
// for the axis, the plot ends at 250 - 50 = 200.
constexpr double kTimeChartHeight = 250;
constexpr double kTimeAxisRoom = 50;  // tick labels and the axis title below the plot
// Upper limits for the tick functions, which often return fewer.
constexpr std::size_t kTimeTicks = 6;
constexpr std::size_t kValueTicks = 6;

// Leaves the svg element open for the caller to close. The id also forms the title's id, to which
// the label attribute points, so it has to be unique on the page.
void OpenSvg(std::string* out, const std::string& id, double height, const std::string& title) {
  out->append("<svg class=\"chart\" id=\"");
  AppendHtmlText(out, id);
  out->append("\" viewBox=\"0 0 ");
  AppendFixed(out, kChartWidth, 0);
  out->push_back(' ');
  AppendFixed(out, height, 0);
  out->append("\" role=\"img\" aria-labelledby=\"");
  AppendHtmlText(out, id);
  out->append("-t\"><title id=\"");
  AppendHtmlText(out, id);
  out->append("-t\">");
  AppendHtmlText(out, title);
  out->append("</title>");
}

// The class is written as it is, without escaping, so it has to be a fixed name from the code.
// Coordinates are rounded to a tenth of a unit to keep the page small.
void Line(std::string* out, const char* cls, double x1, double y1, double x2, double y2) {
  out->append("<line class=\"");
  out->append(cls);
  out->append("\" x1=\"");
  AppendFixed(out, x1, 1);
  out->append("\" y1=\"");
  AppendFixed(out, y1, 1);
  out->append("\" x2=\"");
  AppendFixed(out, x2, 1);
  out->append("\" y2=\"");
  AppendFixed(out, y2, 1);
  out->append("\"/>");
}

// Only the text is escaped; class and anchor must be fixed words. The y is the baseline of the
// letters, which is why callers add about 4 units to centre a label on a line.
void Text(std::string* out, const char* cls, double x, double y, const char* anchor, const std::string& text) {
  out->append("<text class=\"");
  out->append(cls);
  out->append("\" x=\"");
  AppendFixed(out, x, 1);
  out->append("\" y=\"");
  AppendFixed(out, y, 1);
  out->append("\" text-anchor=\"");
  out->append(anchor);
  out->append("\">");
  AppendHtmlText(out, text);
  out->append("</text>");
}

// The time axis under the plot: a grid line and a label per tick, the title
// below them.
void AppendTimeAxis(std::string* out, const Plot& p, const TimeScale& scale, const std::string& title) {
  out->append("<g class=\"x-axis\">");
  for (const Tick& t : scale.ticks) {
    const double x = p.X(t.at);
    // Ticks count from the first frame, while the plot starts at the frame's own start, so some
    // may fall outside. Half a unit of slack keeps those that miss an edge only by rounding.
    if (x < p.left - 0.5 || x > p.right + 0.5) continue;
    Line(out, "grid", x, p.top, x, p.bottom);
    Text(out, "tick", x, p.bottom + 16, "middle", t.label);
  }
  Line(out, "axis", p.left, p.bottom, p.right, p.bottom);
  // Labels at 16 and the title at 42 units below the plot both fit in the 50 units of
  // kTimeAxisRoom.
  Text(out, "axis-title", (p.left + p.right) / 2, p.bottom + 42, "middle", title + " (" + scale.unit + ")");
  out->append("</g>");
}

// Draws every tick without a range check. That works because SetValueDomain puts the ends of the
// domain on the first and last tick, so it has to be called first.
void AppendValueAxis(std::string* out, const Plot& p, const std::vector<Tick>& ticks, const std::string& title) {
  out->append("<g class=\"y-axis\">");
  for (const Tick& t : ticks) {
    const double y = p.Y(t.at);
    Line(out, "grid", p.left, y, p.right, y);
    Text(out, "tick", p.left - 6, y + 4, "end", t.label);
  }
  Line(out, "axis", p.left, p.top, p.left, p.bottom);
  // The title is moved to its place before it is turned, so it rotates about its own anchor and
  // stays centred beside the plot, reading upwards.
  out->append("<text class=\"axis-title\" transform=\"translate(14 ");
  AppendFixed(out, (p.top + p.bottom) / 2, 1);
  out->append(") rotate(-90)\" text-anchor=\"middle\">");
  AppendHtmlText(out, title);
  out->append("</text></g>");
}

Plot TimePlot(const TimeFrame& frame, double height) {
  Plot p;
  p.bottom = height - kTimeAxisRoom;
  p.x0 = frame.start;
  p.x1 = frame.span();
  // Widens an empty domain by a millisecond so that positions differ. The negated comparison also
  // catches an end that is not a number.
  if (!(p.x1 > p.x0)) p.x1 = p.x0 + 1e-3;
  return p;
}

// Uses the same span as the time domain of the plots, so ticks and data agree.
TimeScale ScaleOf(const TimeFrame& frame) { return TimeTicks(frame.span(), kTimeTicks); }

// The axis's ends: the first and last tick.
void SetValueDomain(Plot* p, const std::vector<Tick>& ticks) {
  // The list must not be empty; ValueTicks adds a second tick when it finds only one. Taking ticks
  // instead of the data's own limits puts the outer grid lines exactly on the edges of the plot.
  p->y0 = ticks.front().at;
  p->y1 = ticks.back().at;
  if (!(p->y1 > p->y0)) p->y1 = p->y0 + 1;
}

// Writes a leading space, so it can follow a tag name or another attribute directly. The value is
// escaped, the name is not.
void Attribute(std::string* out, const char* name, const std::string& value) {
  out->push_back(' ');
  out->append(name);
  out->append("=\"");
  AppendHtmlText(out, value);
  out->push_back('"');
}

void AttributeU64(std::string* out, const char* name, uint64_t value) {
  out->push_back(' ');
  out->append(name);
  out->append("=\"");
  AppendU64(out, value);
  out->push_back('"');
}

// A marker of a line's series at (x, y), about 7 units across.
void AppendMarker(std::string* out, char shape, double x, double y) {
  // The path moves to the point itself and the shapes below use relative commands only, so the
  // same text draws a shape anywhere.
  out->append("<path class=\"marker\" d=\"M");
  AppendFixed(out, x, 1);
  out->push_back(' ');
  AppendFixed(out, y, 1);
  // An unknown letter draws the circle. The circle takes two half arcas, since an arc that ends
  // where it starts is not drawn at all.
  switch (shape) {
    case 's': out->append("m-3 -3h6v6h-6z"); break;
    case 't': out->append("m0 -4l3.5 6.5h-7z"); break;
    case 'd': out->append("m0 -4l4 4l-4 4l-4 -4z"); break;
    case 'x': out->append("m-3 -3l6 6m0 -6l-6 6"); break;
    case '+': out->append("m-4 0h8m-4 -4v8"); break;
    default: out->append("m-3 0a3 3 0 1 0 6 0a3 3 0 1 0 -6 0"); break;
  }
  out->append("\"/>");
}

}  // namespace

// Two steps in one pass: AppendVisibleText makes the bytes readable and hands its output to
// HtmlOut, which escapes it for markup. Escaping has to come last, so that it covers everything
// the first step writes.
void AppendHtmlText(std::string* out, const uint8_t* bytes, std::size_t n) {
  HtmlOut html{out};
  // A page is read by people: format characters made visible.
  AppendVisibleText(&html, bytes, n);
}

// Passes the length on, so a zero byte within the text does not end it.
void AppendHtmlText(std::string* out, std::string_view text) {
  AppendHtmlText(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void AppendFixed(std::string* out, double value, int decimals) {
  // The words nan or inf inside a path or an attribute would make it invalid, so such values
  // become 0.
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  if (n <= 0) return;
  // snprintf returns the length the full number would need, which can exceed the buffer; the
  // minimum keeps the view within the characters actually stored.
  std::string_view s(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
  // Removes the sign of a number that rounds to zero: -0.04 with one decimal would print "-0.0"
  // and becomes "0.0".
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string_view::npos) s.remove_prefix(1);
  out->append(s.data(), s.size());
}

// Picks the smallest step of 1, 2 or 5 times a power of ten whose multiples enclose lo to hi
// within max_ticks ticks. For 0 to 37 and six ticks, the steps 1, 2 and 5 need 38, 20 and 9 ticks;
// 10 needs five, so the axis runs 0, 10, 20, 30, 40.
std::vector<Tick> ValueTicks(double lo, double hi, std::size_t max_ticks) {
  if (!std::isfinite(lo)) lo = 0;
  if (!std::isfinite(hi)) hi = lo;
  if (hi < lo) std::swap(lo, hi);
  // Equal ends are spread to give the axis a height: 0 becomes 0 to 1, and 50 becomes 50 to 55.
  if (!(hi > lo)) hi = lo + (lo == 0 ? 1 : std::fabs(lo) * 0.1);
  if (max_ticks < 2) max_ticks = 2;
  // No smaller step could cover the range with the ticks allowed, so the search begins at the
  // power of ten at or below this one.
  const double raw = (hi - lo) / static_cast<double>(max_ticks - 1);
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  double first = 0;
  double last = 0;
  bool found = false;
  for (int guard = 0; guard < 64 && !found; ++guard, power *= 10) {
    for (const double m : {1.0, 2.0, 5.0}) {
      step = m * power;
      // First is rounded down and last up, so the ticks enclose the data. The small slack keeps an
      // end that misses a multiple only by rounding from costing an extra tick.
      first = std::floor(lo / step + 1e-9);
      last = std::ceil(hi / step - 1e-9);
      found = last - first + 1 <= static_cast<double>(max_ticks);
      if (found) break;
    }
  }
  // Thousands, millions ... as suffixes once the step is that large.
  static const char* const kSuffixes[] = {"", "k", "M", "G", "T", "P", "E"};
  // The suffix follows the step and not the largest value: steps of 500 give 500, 1000, 1500,
  // while steps of 2000 give 2k, 4k. Scaled this way, large steps need no decimals.
  std::size_t suffix = 0;
  double divisor = 1;
  while (suffix + 1 < std::size(kSuffixes) && step >= divisor * 1000) {
    divisor *= 1000;
    ++suffix;
  }
  const int decimals = DecimalsOf(step / divisor);
  std::vector<Tick> ticks;
  // Counts multiples and computes each position afresh, so rounding errors do not add up along the
  // axis.
  for (double k = first; k <= last && ticks.size() <= max_ticks; k += 1) {
    Tick t;
    t.at = k * step;
    t.label = Fixed(t.at / divisor, decimals);
    if (t.label != "0") t.label += kSuffixes[suffix];
    ticks.push_back(std::move(t));
  }
  if (ticks.size() < 2) ticks.push_back({(first + 1) * step, Fixed((first + 1) * step / divisor, decimals)});
  return ticks;
}

// Chooses the first step in the table that fits and places ticks from 0 up to the span, not beyond
// it as ValueTicks does. For 95 s and six ticks, 15 s would need seven ticks, so the step is 30 s
// with ticks at 0, 30, 60 and 90.
TimeScale TimeTicks(double span_seconds, std::size_t max_ticks) {
  if (!std::isfinite(span_seconds) || span_seconds <= 0) span_seconds = 1e-3;
  if (max_ticks < 2) max_ticks = 2;
  // Steps people count time in, in seconds; years beyond them.
  static constexpr double kSteps[] = {
      1e-4,       2e-4,       5e-4,       1e-3,        2e-3,  5e-3, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,  // ms
      1,          2,          5,          10,          15,    30,                                     // s
      60,         120,        300,        600,         900,   1800,                                   // min
      3600,       7200,       10800,      21600,       43200,                                         // h
      86400,      172800,     604800,     1209600,                                                    // days, weeks
      30 * 86400, 60 * 86400, 90 * 86400, 180 * 86400,                                                // months, in days
  };
  constexpr double kYear = 365.25 * 86400;
  // The one added is the tick at 0.
  auto fits = [&](double step) { return std::floor(span_seconds / step + 1e-9) + 1 <= static_cast<double>(max_ticks); };
  double step = 0;
  for (const double s : kSteps) {
    if (fits(s)) {
      step = s;
      break;
    }
  }
  // Still zero when even 180 days is too fine, which with six ticks means a span of 1080 days or
  // more. The search then goes on in 1, 2 and 5 times powers of ten of years.
  if (step == 0) {
    double power = 1;
    for (int guard = 0; guard < 400 && step == 0; ++guard, power *= 10) {
      for (const double m : {1.0, 2.0, 5.0}) {
        if (fits(m * power * kYear)) {
          step = m * power * kYear;
          break;
        }
      }
    }
    // Keeps the step above zero for the divisions below.
    if (step == 0) step = span_seconds;
  }
  struct Unit {
    const char* name;
    double seconds;
  };
  static constexpr Unit kUnits[] = {{"ms", 1e-3}, {"s", 1}, {"min", 60}, {"h", 3600}, {"d", 86400}, {"years", kYear}};
  // Bound i belongs to unit i, so the two arrays must stay in step. The unit suits the step, not
  // the span: a step of 30 s is labelled in seconds and one of 60 s in minutes. The infinite last
  // bound makes sure a unit is found.
  static constexpr double kUnitBelow[] = {1, 60, 3600, 86400, kYear, INFINITY};
  TimeScale scale;
  for (std::size_t i = 0; i < std::size(kUnits); ++i) {
    if (step < kUnitBelow[i] * (1 - 1e-9)) {
      scale.unit = kUnits[i].name;
      scale.unit_seconds = kUnits[i].seconds;
      break;
    }
  }
  scale.step_seconds = step;
  const int decimals = DecimalsOf(step / scale.unit_seconds);
  // Uses the same slack as the test of fit, so the number of ticks is the one counted there.
  const double count = std::floor(span_seconds / step + 1e-9);
  for (double k = 0; k <= count; k += 1) {
    Tick t;
    t.at = k * step;
    t.label = Fixed(t.at / scale.unit_seconds, decimals);
    scale.ticks.push_back(std::move(t));
  }
  return scale;
}

// Runs over the layers twice: once to sum them for the height of the axis, then to draw them
// bottom up in the order given. Missing and non-finite values count as zero in both passes, so the
// stack and the axis agree.
void AppendStackedChart(std::string* out, const std::string& id, const TimeFrame& frame,
                        const std::vector<TimeSeries>& layers, const std::string& time_title,
                        const std::string& value_title) {
  const double height = kTimeChartHeight;
  Plot p = TimePlot(frame, height);
  std::vector<double> top(frame.buckets, 0.0);
  for (const TimeSeries& layer : layers)
    for (std::size_t i = 0; i < frame.buckets && i < layer.values.size(); ++i)
      if (std::isfinite(layer.values[i])) top[i] += layer.values[i];
  const double highest = top.empty() ? 0 : *std::max_element(top.begin(), top.end());
  const std::vector<Tick> ticks = ValueTicks(0, highest, kValueTicks);
  SetValueDomain(&p, ticks);
  OpenSvg(out, id, height, value_title);
  AppendValueAxis(out, p, ticks, value_title);
  // The lower and upper edge of the layer being drawn, as sums of the values up to it.
  std::vector<double> below(frame.buckets, 0.0);
  std::vector<double> above(frame.buckets, 0.0);
  for (std::size_t s = 0; s < layers.size(); ++s) {
    const TimeSeries& layer = layers[s];
    for (std::size_t i = 0; i < frame.buckets; ++i) {
      const double v = i < layer.values.size() && std::isfinite(layer.values[i]) ? layer.values[i] : 0;
      above[i] = below[i] + v;
    }
    const char* colour = layer.colour != nullptr ? layer.colour : kSeriesStyles[layer.style % kSeriesStyleCount].colour;
    out->append("<path class=\"layer\"");
    Attribute(out, "data-series", layer.name);
    AttributeU64(out, "data-frames", layer.total);
    out->append(" fill=\"");
    out->append(colour);
    out->append("\" d=\"");
    // The top edge left to right as steps, the bottom edge back.
    auto x_at = [&](std::size_t i) { return p.X(frame.start + frame.width * static_cast<double>(i)); };
    // Starts at the lower left corner of the layer.
    out->push_back('M');
    AppendFixed(out, x_at(0), 1);
    out->push_back(' ');
    AppendFixed(out, p.Y(below.empty() ? 0 : below[0]), 1);
    // Not a number compares unequal to everything, so the first height is written without a
    // special case.
    double y_now = NAN;
    // Equal neighbours share one stroke: a height is written only when it changes and a width only
    // where a run ends. Heights 3, 3, 5 become one step over two buckets and one over the third.
    for (std::size_t i = 0; i < frame.buckets; ++i) {
      const double y = p.Y(above[i]);
      if (y != y_now) {
        out->push_back('V');
        AppendFixed(out, y, 1);
        y_now = y;
      }
      if (i + 1 == frame.buckets || p.Y(above[i + 1]) != y) {
        out->push_back('H');
        AppendFixed(out, x_at(i + 1), 1);
      }
    }
    // Walks back from the last bucket to the first; the test before the decrement keeps the
    // unsigned index from wrapping. The current height carries over from the top edge, so a layer
    // that ends with zero needs no vertical stroke there.
    for (std::size_t k = frame.buckets; k-- > 0;) {
      const double y = p.Y(below[k]);
      if (y != y_now) {
        out->push_back('V');
        AppendFixed(out, y, 1);
        y_now = y;
      }
      // The test for zero has to come first, as there is no bucket before the first one.
      if (k == 0 || p.Y(below[k - 1]) != y) {
        out->push_back('H');
        AppendFixed(out, x_at(k), 1);
      }
    }
    out->append("Z\"><title>");
    AppendHtmlText(out, layer.name);
    out->append("</title></path>");
    // This layer's top becomes the next one's base. The other array then holds old sums, but the
    // next layer overwrites all of them.
    below.swap(above);
  }
  // SVG paints in document order, so the time grid lies over the filled layers, while the value
  // grid written earlier lies under them.
  AppendTimeAxis(out, p, ScaleOf(frame), time_title);
  out->append("</svg>");
}

// An end given as not a number is open and is found from the values when fit_values is set. Values
// from -70 to -40 with both ends open are padded to -71.5 and -38.5, and the axis then runs from
// -80 to -30.
void AppendLineChart(std::string* out, const std::string& id, const TimeFrame& frame,
                     const std::vector<TimeSeries>& lines, double lo, double hi, bool fit_values,
                     const std::string& time_title, const std::string& value_title) {
  const double height = kTimeChartHeight;
  Plot p = TimePlot(frame, height);
  // Open ends (NaN) follow the values, a little beyond them so that no
  // marker sits on the frame.
  const bool open_lo = !std::isfinite(lo);
  // Both flags have to be read before the loop below, which overwrites the ends. With fit_values,
  // it also widens a given end when a value lies beyond it.
  const bool open_hi = !std::isfinite(hi);
  if (fit_values) {
    for (const TimeSeries& line : lines) {
      for (const double v : line.values) {
        if (!std::isfinite(v)) continue;
        lo = std::isfinite(lo) ? std::min(lo, v) : v;
        hi = std::isfinite(hi) ? std::max(hi, v) : v;
      }
    }
  }
  // One twentieth of the range, or 1 when there is none. It is computed before either end moves,
  // so both get the same padding. With no finite value at all the ends stay open and ValueTicks
  // falls back to 0 to 1.
  const double pad = std::isfinite(hi - lo) && hi > lo ? (hi - lo) * 0.05 : 1;
  if (open_lo && std::isfinite(lo)) lo -= pad;
  if (open_hi && std::isfinite(hi)) hi += pad;
  const std::vector<Tick> ticks = ValueTicks(lo, hi, kValueTicks);
  SetValueDomain(&p, ticks);
  OpenSvg(out, id, height, value_title);
  AppendValueAxis(out, p, ticks, value_title);
  for (const TimeSeries& line : lines) {
    const SeriesStyle& style = kSeriesStyles[line.style % kSeriesStyleCount];
    out->append("<g class=\"series\"");
    Attribute(out, "data-series", line.name);
    AttributeU64(out, "data-frames", line.total);
    out->append(" stroke=\"");
    out->append(style.colour);
    out->append("\"><title>");
    AppendHtmlText(out, line.name);
    out->append("</title><path class=\"line\"");
    // An empty dash pattern means a solid line, which needs no attribute.
    if (style.dash[0] != '\0') {
      out->append(" stroke-dasharray=\"");
      out->append(style.dash);
      out->push_back('"');
    }
    out->append(" d=\"");
    const std::size_t n = std::min(frame.buckets, line.values.size());
    // Points stand in the middle of their bucket, half a width further right than the bucket's
    // left edge, which the stacked chart uses for its steps.
    auto x_at = [&](std::size_t i) { return p.X(frame.start + frame.width * (static_cast<double>(i) + 0.5)); };
    std::size_t valid = 0;
    bool drawing = false;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = line.values[i];
      // A gap lifts the pen: the next finite value starts with a move, so no line is drawn across
      // buckets without data. The values 1, gap, 2, 3 give a dot and a separate line.
      if (!std::isfinite(v)) {
        drawing = false;
        continue;
      }
      ++valid;
      out->push_back(drawing ? 'L' : 'M');
      AppendFixed(out, x_at(i), 1);
      out->push_back(' ');
      AppendFixed(out, p.Y(v), 1);
      // A value alone between gaps: a dot, which the round cap draws.
      const bool alone = !drawing && (i + 1 >= n || !std::isfinite(line.values[i + 1]));
      if (alone) out->append("h0");
      drawing = true;
    }
    out->append("\"/>");
    // Markers at a few evenly spaced values, for print without colour.
    const std::size_t every = valid <= 8 ? 1 : (valid + 7) / 8;
    // Counts finite values and not buckets, so gaps use up no markers. With 20 values every third
    // gets one, which makes seven; the rounding up keeps the number at eight or less.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(line.values[i])) continue;
      if (seen++ % every == 0) AppendMarker(out, style.marker, x_at(i), p.Y(line.values[i]));
    }
    out->append("</g>");
  }
  AppendTimeAxis(out, p, ScaleOf(frame), time_title);
  out->append("</svg>");
}

// Draws a group of horizontal bars per row, so values run along x. The chart grows with the number
// of rows, and the vertical places are computed directly without the Plot's value domain.
void AppendBarChart(std::string* out, const BarChartSpec& spec, const std::vector<BarRow>& rows) {
  // Starts at 1 so that rows without values still have a height. The row with the most values sets
  // the height of all: two values make 2 * 11 + 7 = 29 units.
  std::size_t values = 1;
  for (const BarRow& row : rows) values = std::max(values, row.values.size());
  constexpr double kBar = 11;
  constexpr double kGap = 7;
  const double row_height = kBar * static_cast<double>(values) + kGap;
  double highest = 0;
  for (const BarRow& row : rows)
    for (const double v : row.values)
      if (std::isfinite(v)) highest = std::max(highest, v);
  // Percentages get an axis of at least 1, or a largest share of 0.02 would fill the whole width
  // and look important.
  const std::vector<Tick> ticks = ValueTicks(0, spec.percent ? std::max(highest, 1.0) : highest, kValueTicks);
  Plot p;
  p.left = spec.label_width;
  p.right = kChartWidth - 52;  // room for the value written after the longest bar
  p.top = 8;
  p.bottom = p.top + row_height * static_cast<double>(rows.size()) + 2;
  const double height = p.bottom + 40;
  p.x0 = ticks.front().at;
  p.x1 = ticks.back().at;
  OpenSvg(out, spec.id, height, spec.value_title);
  out->append("<g class=\"x-axis\">");
  for (const Tick& t : ticks) {
    Line(out, "grid", p.X(t.at), p.top, p.X(t.at), p.bottom);
    Text(out, "tick", p.X(t.at), p.bottom + 16, "middle", t.label);
  }
  Line(out, "axis", p.left, p.top, p.left, p.bottom);
  Text(out, "axis-title", (p.left + p.right) / 2, p.bottom + 36, "middle", spec.value_title);
  out->append("</g>");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const BarRow& row = rows[r];
    const double y = p.top + 2 + row_height * static_cast<double>(r);
    out->append("<g class=\"row\"");
    Attribute(out, "data-key", row.key);
    out->append(">");
    if (!row.title.empty()) {
      out->append("<title>");
      AppendHtmlText(out, row.title);
      out->append("</title>");
    }
    // Centred on the bars this row really has, which may be fewer than the row has room for.
    Text(out, "label", p.left - 6, y + kBar * static_cast<double>(row.values.size()) / 2 + 4, "end", row.label);
    for (std::size_t v = 0; v < row.values.size(); ++v) {
      const double value = std::isfinite(row.values[v]) ? row.values[v] : 0;
      const double by = y + kBar * static_cast<double>(v);
      // The row's own colour wins, then the one given for this place in the group, then the common
      // series styles in rotation.
      const char* colour = row.colour != nullptr           ? row.colour
                           : v < spec.value_colours.size() ? spec.value_colours[v]
                                                           : kSeriesStyles[v % kSeriesStyleCount].colour;
      out->append("<rect class=\"bar\"");
      // Names and counts may be shorter than the values; the attribute is then left out.
      if (v < spec.value_names.size()) Attribute(out, "data-value", spec.value_names[v]);
      if (v < row.counts.size()) AttributeU64(out, "data-count", row.counts[v]);
      out->append(" x=\"");
      AppendFixed(out, p.left, 1);
      out->append("\" y=\"");
      AppendFixed(out, by, 1);
      out->append("\" width=\"");
      // A negative width is an error in SVG, so a negative value gets an empty bar.
      AppendFixed(out, std::max(0.0, p.X(value) - p.left), 1);
      out->append("\" height=\"");
      AppendFixed(out, kBar - 2, 1);
      out->append("\" fill=\"");
      out->append(colour);
      out->append("\"/>");
      std::string shown;
      // Shares below ten keep one decimal, as in 9.4%, and larger ones are rounded to 42%. Other
      // charts print the exact count instead of the bar's value, or nothing if the row has no
      // count for it.
      if (spec.percent)
        shown = Fixed(value, value >= 10 ? 0 : 1) + "%";
      else if (v < row.counts.size())
        AppendU64(&shown, row.counts[v]);
      Text(out, "value", p.X(value) + 4, by + kBar - 3, "start", shown);
    }
    out->append("</g>");
  }
  out->append("</svg>");
}

// Sets up its own Plot instead of using TimePlot, because the lane names need a wider left margin
// and the height depends on the number of lanes.
void AppendEventChart(std::string* out, const std::string& id, const TimeFrame& frame,
                      const std::vector<EventLane>& lanes, const std::string& time_title) {
  constexpr double kLane = 38;
  Plot p;
  p.left = 130;
  p.top = 8;
  p.bottom = p.top + kLane * static_cast<double>(lanes.size());
  p.x0 = frame.start;
  p.x1 = frame.span();
  if (!(p.x1 > p.x0)) p.x1 = p.x0 + 1e-3;
  const double height = p.bottom + kTimeAxisRoom;
  OpenSvg(out, id, height, "Events on the time axis");
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    const EventLane& lane = lanes[l];
    const double top = p.top + kLane * static_cast<double>(l);
    // The line the marks stand on; they grow upwards from it, and the 4 units below it separate
    // the lanes.
    const double base = top + kLane - 4;
    out->append("<g class=\"lane\"");
    Attribute(out, "data-kind", lane.key);
    AttributeU64(out, "data-frames", lane.total);
    out->append(" fill=\"");
    out->append(lane.colour != nullptr ? lane.colour : kSeriesStyles[l % kSeriesStyleCount].colour);
    out->append("\">");
    Line(out, "grid", p.left, base, p.right, base);
    Text(out, "label", p.left - 6, top + 15, "end", lane.name);
    std::string total;
    AppendU64(&total, lane.total);
    Text(out, "value", p.left - 6, top + 31, "end", lane.total == 0 ? "none" : total + " frames");
    // Each lane is scaled to its own busiest bucket, so heights compare within a lane but not
    // between lanes. The total beside the name gives the scale.
    uint64_t busiest = 0;
    for (const uint64_t c : lane.counts) busiest = std::max(busiest, c);
    for (std::size_t i = 0; i < frame.buckets && i < lane.counts.size(); ++i) {
      const uint64_t c = lane.counts[i];
      // Skipping empty buckets also protects the division below: once a count above zero is
      // reached, busiest is at least that count.
      if (c == 0) continue;
      const double x = p.X(frame.start + frame.width * static_cast<double>(i));
      // Minimum sizes keep a lone event visible in a long capture. With a busiest bucket of 200, a
      // count of 50 is 7.5 units high, while a count of 1 would be 0.15 and is raised to 3.
      const double w = std::max(1.5, p.X(frame.start + frame.width * static_cast<double>(i + 1)) - x);
      const double h = std::max(3.0, (kLane - 8) * static_cast<double>(c) / static_cast<double>(busiest));
      out->append("<rect class=\"event\"");
      AttributeU64(out, "data-count", c);
      out->append(" x=\"");
      AppendFixed(out, x, 1);
      out->append("\" y=\"");
      AppendFixed(out, base - h, 1);
      out->append("\" width=\"");
      AppendFixed(out, w, 1);
      out->append("\" height=\"");
      AppendFixed(out, h, 1);
      out->append("\"/>");
    }
    out->append("</g>");
  }
  AppendTimeAxis(out, p, ScaleOf(frame), time_title);
  out->append("</svg>");
}

// The flag picks the kind of key: a short line with dash and marker for line charts, a filled box
// for stacked ones. The keys are hidden from screen readers, as the name beside each says the
// same.
void AppendLegend(std::string* out, const std::vector<TimeSeries>& series, bool lines) {
  out->append("<ul class=\"legend\">");
  for (const TimeSeries& s : series) {
    const SeriesStyle& style = kSeriesStyles[s.style % kSeriesStyleCount];
    const char* colour = s.colour != nullptr ? s.colour : style.colour;
    out->append("<li><svg class=\"key\" viewBox=\"0 0 28 12\" aria-hidden=\"true\">");
    if (lines) {
      out->append("<g stroke=\"");
      out->append(colour);
      out->append("\"><path class=\"line\" d=\"M1 6H27\"");
      if (style.dash[0] != '\0') {
        out->append(" stroke-dasharray=\"");
        out->append(style.dash);
        out->push_back('"');
      }
      out->append("/>");
      // The same marker function as in the chart, at the centre of the 28 by 12 key, so key and
      // line cannot differ in shape.
      AppendMarker(out, style.marker, 14, 6);
      out->append("</g>");
    } else {
      out->append("<rect x=\"2\" y=\"1\" width=\"24\" height=\"10\" fill=\"");
      out->append(colour);
      out->append("\"/>");
    }
    // Isolates the name's text direction, so that a name read from a capture does not disturb the
    // entries around it.
    out->append("</svg><bdi>");
    AppendHtmlText(out, s.name);
    out->append("</bdi></li>");
  }
  out->append("</ul>");
}

}  // namespace wlandec::capture
