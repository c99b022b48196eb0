#pragma once

#include <string>
#include <vector>

namespace shell {

// Runs zorvix's command line (arguments without the program name, native as the system gives
// them) headless and returns the exit status: 0 done, 1 failure, 2 usage error, 3 wrong key.
int runCommandLine(const std::vector<std::string>& arguments);

} // namespace shell
