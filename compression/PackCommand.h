#pragma once

#include <string>
#include <vector>

namespace compression {

// zorvix pack [--threads N] SOURCE PACKED / unpack [--threads N] PACKED TARGET; arguments start
// with the command's name and are native (file names as given). --threads N (or --threads=N,
// anywhere after the command) runs the codec on N threads, 1 being the single-thread path;
// without it every core is used. Prints the four statistics and returns 0, or prints the
// failure's description on standard error and returns 1 with nothing written; 2 for wrong
// arguments.
int runPackCommand(const std::vector<std::string>& arguments);

} // namespace compression
