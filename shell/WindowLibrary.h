#pragma once

// On Linux the windows are a library of their own beside the program, loaded only to open them,
// so that the command line loads no window system.
#include <string>
#include <vector>

#define ZORVIX_WINDOW_ENTRY "zorvix_run_windows"

extern "C" {
using ZorvixRunWindows = int(int* argc, char** argv, const std::vector<std::string>* arguments);
ZorvixRunWindows zorvix_run_windows;
}
