#pragma once

#include <string>
#include <vector>

namespace shell {

// True when the arguments (without the program name) are one file for the windows to open
// rather than a command line: a single argument that is neither a command nor an option.
// A file named like a command is given with its folder (./pack).
bool isFileToOpen(const std::vector<std::string>& arguments);

} // namespace shell
