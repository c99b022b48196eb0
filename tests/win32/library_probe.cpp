// Loads a library by its bare name as a program does at run time, with or without the
// programs' own restriction of the search first: library_probe plain|restricted NAME
// Prints the file it came from, or "not loaded".
#include "platform/ProgramStart.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3)
        return 2;
    if (std::wstring(argv[1]) == L"restricted")
        platform::restrictLibrarySearch();
    const HMODULE library = ::LoadLibraryW(argv[2]);
    if (!library) {
        std::printf("not loaded\n");
        return 0;
    }
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(library, path, MAX_PATH);
    std::printf("%ls\n", length ? path : L"?");
    return 0;
}
