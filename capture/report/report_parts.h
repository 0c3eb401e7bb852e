// What the report page's pieces share (report_page.cpp, report_charts.cpp,
// report_tables.cpp, report_text.cpp): the page's figures, the looks of
// its kinds, its numbers, cells and escaping; the keys also the collector
// (report.cpp) uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report.h"
#include "report_svg.h"

namespace wlandec::capture {
namespace report_html {

constexpr std::size_t Index(TrafficKind k) { return static_cast<std::size_t>(k); }
constexpr std::size_t Index(EventKind k) { return static_cast<std::size_t>(k); }

// An address as a number (its 48 bits), as the collector and the tables key
// access points and stations.
inline uint64_t MacKey(const uint8_t* mac) {
  uint64_t k = 0;
  for (int i = 0; i < 6; ++i) k = (k << 8) | mac[i];
  return k;
}

struct TypeLook {
  const char* name;
  const char* colour;
};
// By TrafficKind.
constexpr TypeLook kTrafficLooks[kTrafficKinds] = {
    {"Management", "#E69F00"}, {"Control", "#D55E00"},     {"Data", "#0072B2"},
    {"Extension", "#CC79A7"},  {"Not decoded", "#7F7F7F"},
};

struct EventLook {
  const char* lane;
  const char* name;
  const char* colour;
};
// By EventKind.
constexpr EventLook kEventLooks[kEventKinds] = {
    {"Deauth", "Deauthentication", "#D55E00"},    {"Disassoc", "Disassociation", "#E69F00"},
    {"Auth", "Authentication", "#56B4E9"},        {"(Re)assoc", "Association and reassociation", "#009E73"},
    {"EAPOL", "EAPOL (key exchange)", "#0072B2"},
};

struct Page {
  const std::vector<ReportFile>& files;
  const StatsCollector& stats;
  const ReportCollector& report;
  Tally totals;                                     // over all buckets
  ReportTime first = 0;                             // the earliest frame
  TimeFrame frame;                                  // the buckets, in seconds from the first frame
  std::unordered_map<uint64_t, std::size_t> ap_at;  // BSSID to its place in the statistics' list
  std::unordered_map<uint64_t, uint64_t> clients;   // BSSID to the stations that name it
};

// ---- texts (report_text.cpp) ------------------------------------------------------------------

void Esc(std::string* out, std::string_view text);
std::string U64(uint64_t v);
// Digits in groups of three, for the summary.
std::string Grouped(uint64_t v);
std::string Share(uint64_t part, uint64_t whole);
std::string MacText(const uint8_t* mac);
double Seconds(ReportTime ns);
// Seconds from the first frame to t (negative before it).
double Offset(ReportTime t, ReportTime first);
void Cell(std::string* out, const char* cls, std::string_view text);
void NumberCell(std::string* out, uint64_t v);
void SignedCell(std::string* out, bool has, int64_t v);
void Figure(std::string* out, const char* term, const std::string& value);

// ---- charts (report_charts.cpp) ----------------------------------------------------------------

// A bucket's width: "2.1 ms", "8.4 s", "1 h 10 min".
std::string WidthText(double seconds);
void AppendRateChart(std::string* out, const Page& page);
void AppendChannelChart(std::string* out, const Page& page);
void AppendSignalChart(std::string* out, const Page& page);
void AppendQualityChart(std::string* out, const Page& page);
void AppendSubtypeChart(std::string* out, const Page& page);
void AppendEventsChart(std::string* out, const Page& page);
void AppendPhyChart(std::string* out, const Page& page);
void AppendStationSignalChart(std::string* out, const Page& page);

// ---- tables (report_tables.cpp) ----------------------------------------------------------------

void AppendApTable(std::string* out, const Page& page);
void AppendEncryptionTable(std::string* out, const Page& page);
void AppendStationTable(std::string* out, const Page& page);

// ---- exchanges (report_exchanges.cpp) ----------------------------------------------------------

void AppendDeauthTable(std::string* out, const Page& page);
void AppendHandshakeTable(std::string* out, const Page& page);

}  // namespace report_html
}  // namespace wlandec::capture
