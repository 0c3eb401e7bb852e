// tshark, the oracle the corpus tests hold the decoder against.
#pragma once

#include <string>
#include <vector>

namespace wlandec::test {

// True when a tshark is on PATH (looked up, not started: starting one costs
// a good part of a second).
bool HaveTshark();

// The lines `tshark -n -r CAPTURE ARGUMENTS` prints (ARGUMENTS usually a
// display filter and "-T fields" with its fields), each split at its tabs;
// none when tshark cannot run. ARGUMENTS go to the shell as they are.
std::vector<std::vector<std::string>> TsharkRows(const std::string& capture, const std::string& arguments);

}  // namespace wlandec::test
