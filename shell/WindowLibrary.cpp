// The entry of the window library, the one name it exports (WindowLibrary.map).
#include "shell/WindowLibrary.h"

#include "shell/WindowStart.h"

extern "C" int zorvix_run_windows(int* argc, char** argv, const std::vector<std::string>* arguments) {
    return shell::runWindows(*argc, argv, *arguments);
}
