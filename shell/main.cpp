#include "platform/Files.h"
#include "platform/ProgramStart.h"
#include "shell/CommandLine.h"
#include "shell/OpenFile.h"

#include <string>
#include <vector>

#ifdef ZORVIX_WINDOW_LIBRARY
#include "shell/WindowLibrary.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>
#else
#include "shell/WindowStart.h"
#endif

#ifdef _WIN32
#include "platform/Text.h"

#include <windows.h>

#include <shellapi.h> // needs windows.h first
#endif

namespace {

// Arguments as given: a file name that is no UTF-8 must still find its file. Read before any
// application object exists, since they decide which kind is made.
std::vector<std::string> commandArguments(int argc, char* argv[]) {
    std::vector<std::string> arguments;
#ifdef _WIN32
    // argv holds the names in the 8-bit code page; the system keeps them whole in UTF-16.
    (void)argc;
    (void)argv;
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.push_back(platform::nativeFromUtf16(reinterpret_cast<const char16_t*>(wide[i])));
        ::LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
#endif
    return arguments;
}

#ifdef ZORVIX_WINDOW_LIBRARY
// The folder of the program itself, links resolved: the window library is loaded from there by
// its whole name, never searched for, so that no other folder can supply code.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program;
    if (length > 0) {
        program.assign(path, std::size_t(length));
    } else if (const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN))) {
        // Without /proc: the name it was started by, from the folder it was started in.
        if (char* resolved = ::realpath(started, nullptr)) {
            program = resolved;
            std::free(resolved);
        }
    }
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

int runWindows(int& argc, char** argv, const std::vector<std::string>& arguments) {
    const std::string folder = programFolder();
    if (folder.empty()) {
        std::fputs("zorvix: не удалось найти папку программы\n", stderr);
        return 1;
    }
    const std::string path = folder + "/" ZORVIX_WINDOW_LIBRARY;
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* run =
        library ? reinterpret_cast<ZorvixRunWindows*>(::dlsym(library, ZORVIX_WINDOW_ENTRY)) : nullptr;
    if (!run) {
        std::fprintf(stderr, "zorvix: не удалось открыть окна: %s\n", ::dlerror());
        return 1;
    }
    return run(&argc, argv, &arguments);
}
#else
using shell::runWindows;
#endif

} // namespace

int main(int argc, char* argv[]) {
    platform::restrictLibrarySearch();
    platform::prepareFileWrites();
    const std::vector<std::string> arguments = commandArguments(argc, argv);
    if (!arguments.empty() && !shell::isFileToOpen(arguments)) {
        platform::useParentConsole();
        return shell::runCommandLine(arguments);
    }
    return runWindows(argc, argv, arguments);
}
