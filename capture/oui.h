// Manufacturer names by OUI, from the IEEE's MA-L registry as Debian's
// ieee-data package installs it (/usr/share/ieee-data/oui.csv: RFC 4180
// CSV, columns Registry, Assignment, Organization Name, Organization
// Address). The tool works without it: every name is then unknown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wlandec_tool {

constexpr const char* kOuiFile = "/usr/share/ieee-data/oui.csv";
// Names another registry file instead (tests, or a newer download).
constexpr const char* kOuiFileVariable = "WLANDEC_OUI_FILE";

class OuiTable {
 public:
  OuiTable() = default;
  // The MA-L rows of the registry's CSV text; rows of other registries and
  // rows that do not parse are left out.
  static OuiTable FromCsv(std::string_view text);
  // The table of the file at path; empty when it cannot be read.
  static OuiTable FromFile(const std::string& path);
  // The process's table, read once (from any thread) from
  // $WLANDEC_OUI_FILE or kOuiFile on its first lookup of an address an
  // organization may hold, so that a run that writes no manufacturer never
  // reads the registry. Read then rather than built into the library: the
  // names stay those of the registry installed, and a host without it (or
  // a build machine without it) simply has none.
  static const OuiTable& Default();

  // The organization holding the OUI of mac; empty when it is unknown, or
  // when mac is a group or locally administered address (which no
  // organization holds).
  std::string_view Lookup(const uint8_t* mac) const;
  std::size_t size() const;

 private:
  // The registry holds some 30 000 rows and a run looks up a few: its names
  // are kept back to back in one string, found by OUI in one sorted array,
  // so that reading it makes three allocations, not one per row.
  struct Entry {
    uint32_t oui;
    uint32_t offset;  // of the name in names_
    uint32_t length;
  };
  std::string_view Find(uint32_t oui) const;
  static void SortByOui(std::vector<Entry>* entries);
  // The default table, read on first use.
  static const OuiTable& Registry();

  std::vector<Entry> entries_;
  std::string names_;
  bool lazy_ = false;  // Default(): the entries are Registry()'s
};

}  // namespace wlandec_tool
