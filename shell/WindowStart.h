#pragma once

#include <string>
#include <vector>

namespace shell {

// Opens the main menu, then, when arguments holds a file (a native name), that file in the window that takes
// it, and runs until the program ends; returns its exit status. argc and argv are main's: the application
// object made here keeps them.
int runWindows(int& argc, char** argv, const std::vector<std::string>& arguments);

} // namespace shell
