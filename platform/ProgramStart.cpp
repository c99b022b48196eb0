#include "platform/ProgramStart.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <tuple>

#ifdef __MINGW32__
// The loader resolves the imports of the executable before main runs. binutils 2.40 has no
// option for the load configuration's DependentLoadFlags, so the directory is given here: the
// linker points the image at the symbol of this name, which each program's link requires.
// Only its size and the flags are set.
namespace {
struct LoadConfig {
    DWORD Size;
    DWORD TimeDateStamp;
    WORD MajorVersion;
    WORD MinorVersion;
    DWORD GlobalFlagsClear;
    DWORD GlobalFlagsSet;
    DWORD CriticalSectionDefaultTimeout;
    ULONGLONG DeCommitFreeBlockThreshold;
    ULONGLONG DeCommitTotalFreeThreshold;
    ULONGLONG LockPrefixTable;
    ULONGLONG MaximumAllocationSize;
    ULONGLONG VirtualMemoryThreshold;
    ULONGLONG ProcessAffinityMask;
    DWORD ProcessHeapFlags;
    WORD CSDVersion;
    WORD DependentLoadFlags;
    ULONGLONG EditList;
    ULONGLONG SecurityCookie;
    ULONGLONG SEHandlerTable;
    ULONGLONG SEHandlerCount;
};
static_assert(offsetof(LoadConfig, DependentLoadFlags) == 78);
} // namespace

extern "C" {
extern const LoadConfig _load_config_used;
__attribute__((used)) const LoadConfig _load_config_used = {
    sizeof(LoadConfig), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, LOAD_LIBRARY_SEARCH_SYSTEM32, 0, 0, 0, 0};
}
#endif

namespace platform {

void restrictLibrarySearch() {
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    ::SetDllDirectoryW(L""); // and the current folder out of the older search order too
}

namespace {

bool isOpen(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Reopens a stream that was never opened on the console device, on its usual descriptor.
void openOnConsole(std::FILE* stream, int fd, DWORD which, const char* device, const char* mode) {
    if (std::freopen(device, mode, stream)) {
        if (::_fileno(stream) != fd)
            ::_dup2(::_fileno(stream), fd);
    } else {
#ifndef _UCRT
        // A runtime that will not reopen a stream that was never open (wine's msvcrt: its
        // descriptor is -2) gets the console's descriptor given to the stream directly.
        const HANDLE console =
            ::CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        const int opened = console == INVALID_HANDLE_VALUE
                               ? -1
                               : ::_open_osfhandle(reinterpret_cast<intptr_t>(console), _O_BINARY);
        if (opened < 0) {
            if (console != INVALID_HANDLE_VALUE)
                ::CloseHandle(console);
            return;
        }
        if (opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
        stream->_file = fd;
#else
        return;
#endif
    }
    ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

} // namespace

void useParentConsole() {
    const bool in = isOpen(STD_INPUT_HANDLE), out = isOpen(STD_OUTPUT_HANDLE), err = isOpen(STD_ERROR_HANDLE);
    // Attached even when every stream was handed over (a console's handles inherited from it),
    // since only a process on the console can set its code page and gets its Ctrl+C. One that
    // is on a console already cannot attach, but has one all the same.
    if (::AttachConsole(ATTACH_PARENT_PROCESS) || ::GetLastError() == ERROR_ACCESS_DENIED) {
        // The streams of a program without a console were never opened: open them anew.
        if (!in)
            openOnConsole(stdin, 0, STD_INPUT_HANDLE, "CONIN$", "r");
        if (!out)
            openOnConsole(stdout, 1, STD_OUTPUT_HANDLE, "CONOUT$", "w");
        if (!err)
            openOnConsole(stderr, 2, STD_ERROR_HANDLE, "CONOUT$", "w");
    }
    for (std::FILE* stream : {stdin, stdout, stderr})
        ::_setmode(::_fileno(stream), _O_BINARY);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // The messages are UTF-8, as on Linux: the console shows them so, and gets its own code
    // page back at the end. A console takes each write on its own, so a message reaches it
    // whole, not a character at a time, which would cut a character's bytes apart.
    bool console = false;
    static char buffers[2][1 << 16];
    for (const auto& [stream, which, buffer] : {std::tuple{stdout, STD_OUTPUT_HANDLE, buffers[0]},
                                                std::tuple{stderr, STD_ERROR_HANDLE, buffers[1]}}) {
        DWORD mode = 0;
        if (::GetConsoleMode(::GetStdHandle(which), &mode)) {
            std::setvbuf(stream, buffer, _IOFBF, sizeof buffers[0]);
            console = true;
        }
    }
    static const UINT before = ::GetConsoleOutputCP();
    if (console && before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit([] {
            std::fflush(nullptr);
            ::SetConsoleOutputCP(before);
        });
}

} // namespace platform

#else

namespace platform {

void restrictLibrarySearch() {}

void useParentConsole() {}

} // namespace platform

#endif
