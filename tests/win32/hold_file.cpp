// Holds a file open as another program would, sharing nothing, until a second file exists:
// hold_file PATH RELEASE. Prints "held" once the file is open. (A file to wait for, not a pipe to
// read to its end: the wine server, started by any later program, would keep a pipe open.)
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3)
        return 2;
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    for (int waited = 0; ::GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES && waited < 6000; ++waited)
        ::Sleep(50);
    ::CloseHandle(file);
    return 0;
}
