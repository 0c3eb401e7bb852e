/*
 * Finds tshark on PATH and runs it through the shell, turning its tab-separated output into rows
 * of cells for comparison with the decoder.
 */
#include "tshark.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace wlandec::test {

bool HaveTshark() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/tshark").c_str(), X_OK) == 0) return true;
  return false;
}

std::vector<std::vector<std::string>> TsharkRows(const std::string& capture, const std::string& arguments) {
  std::vector<std::vector<std::string>> rows;
  // Error messages are discarded, so a run that fails before printing anything simply yields no
  // rows.
  const std::string command = "tshark -n -r '" + capture + "' " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return rows;
  // Output is gathered whole before splitting, since a line may straddle two reads.
  std::string out;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  pclose(pipe);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Empty cells are kept so columns stay in place: "a\t\tb" gives "a", "" and "b".
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace wlandec::test
