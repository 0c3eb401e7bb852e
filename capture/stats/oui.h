// Manufacturer names by OUI, from the IEEE's MA-L registry as Debian's
// ieee-data package installs it (/usr/share/ieee-data/oui.csv: RFC 4180
// CSV, columns Registry, Assignment, Organization Name, Organization
// Address). The tool works without it: every name is then unknown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wlandec::capture {

constexpr const char* kOuiFile = "/usr/share/ieee-data/oui.csv";
// Names another registry file instead (tests, or a newer download).
constexpr const char* kOuiFileVariable = "WLANDEC_OUI_FILE";

// A name of the registry: its OUI and where its name lies in the names.
struct OuiEntry {
  uint32_t oui;
  uint32_t offset;  // of the name in the names
  uint32_t length;
};

// The registry as the build found it (oui_index.cpp, generated from the
// installed file by oui_index_gen): entries sorted by OUI, names back to
// back, and the size and time of the file they were read from, so that a
// file changed since (or gone) is read instead. file_size is -1 when the
// build found no registry.
struct OuiBuiltIndex {
  const OuiEntry* entries;
  std::size_t count;
  const char* names;
  std::size_t names_size;
  int64_t file_size;
  int64_t file_mtime_seconds;
  int64_t file_mtime_nanoseconds;
};
extern const OuiBuiltIndex kOuiBuiltIndex;

class OuiTable {
 public:
  OuiTable() = default;
  // The MA-L rows of the registry's CSV text; rows of other registries and
  // rows that do not parse are left out.
  static OuiTable FromCsv(std::string_view text);
  // The table of the file at path; empty when it cannot be read.
  static OuiTable FromFile(const std::string& path);
  // The table of the built index, without copying it.
  static OuiTable FromBuilt(const OuiBuiltIndex& index);
  // Whether the built index was read from the file at path as it is now
  // (its size and modification time).
  static bool BuiltFrom(const OuiBuiltIndex& index, const char* path);
  // The process's table, on its first lookup of an address an organization
  // may hold (from any thread), so that a run that writes no manufacturer
  // never touches the registry: $WLANDEC_OUI_FILE read when set; else the
  // index the build made of kOuiFile while that file is unchanged, else
  // kOuiFile read. The file stays the authority: a registry updated since
  // the build, or removed (then every name is unknown, as without one), is
  // never overruled by the copy built in.
  static const OuiTable& Default();

  // The organization holding the OUI of mac; empty when it is unknown, or
  // when mac is a group or locally administered address (which no
  // organization holds).
  std::string_view Lookup(const uint8_t* mac) const;
  std::size_t size() const;
  // Each entry in OUI order with its name.
  template <class F>
  void ForEach(F f) const {
    const OuiTable& t = Loaded();
    const std::string_view names = t.names();
    for (std::size_t i = 0; i < t.count(); ++i)
      f(t.entries()[i].oui, names.substr(t.entries()[i].offset, t.entries()[i].length));
  }

 private:
  // The registry holds some 30 000 rows and a run looks up a few: its names
  // are kept back to back in one string, found by OUI in one sorted array,
  // so that reading it makes three allocations, not one per row.
  using Entry = OuiEntry;
  std::string_view Find(uint32_t oui) const;
  static void SortByOui(std::vector<Entry>* entries);
  // The default table, read on first use.
  static const OuiTable& Registry();
  const OuiTable& Loaded() const { return lazy_ ? Registry() : *this; }
  const Entry* entries() const { return built_ != nullptr ? built_->entries : entries_.data(); }
  std::size_t count() const { return built_ != nullptr ? built_->count : entries_.size(); }
  std::string_view names() const {
    return built_ != nullptr ? std::string_view(built_->names, built_->names_size) : std::string_view(names_);
  }

  std::vector<Entry> entries_;
  std::string names_;
  const OuiBuiltIndex* built_ = nullptr;  // FromBuilt: the entries and names are the index's
  bool lazy_ = false;                     // Default(): the entries are Registry()'s
};

}  // namespace wlandec::capture
