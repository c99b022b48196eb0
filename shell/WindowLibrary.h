#pragma once

// On Linux the windows are a library of their own beside the program, loaded only to open them,
// so that the command line loads no window system.
#include <QStringList>

#define ZORVIX_WINDOW_ENTRY "zorvix_run_windows"

extern "C" {
using ZorvixRunWindows = int(int* argc, char** argv, const QStringList* arguments);
ZorvixRunWindows zorvix_run_windows;
}
