// Starts a program as a console user does, on a console of its own, and reports what reached
// that console: console_host REPORT MODE PROGRAM [ARGUMENTS...]
// The program inherits no handle and gets none through its start-up information, so a window
// program sees standard streams only if it attaches to this console itself.
// MODE run: waits for the program; none: the same, its start-up information saying explicitly
// that it has no standard handles. MODE break NAME / interrupt NAME: starts it in a process group
// of its own (break) or in this one (interrupt), waits until a file matching NAME (a pattern
// with a folder) exists, then sends Ctrl+Break to its group or Ctrl+C to the console.
// REPORT (UTF-8) gets "status N", then "late" if the program ended before the file appeared,
// then the console's lines as they stand at the end. Exit status 3: the event could not be sent.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The rules by which the C runtime splits a command line back into arguments.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L'"';
}

bool exists(const wchar_t* pattern) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(search);
    return true;
}

std::string utf8(const std::wstring& text) {
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The console's screen buffer, line by line, without the blanks that pad each line.
std::wstring screen() {
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (out == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(out, &info))
        return L"(no console screen buffer)\n";
    std::wstring text;
    std::wstring line(std::size_t(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD read = 0;
        if (!::ReadConsoleOutputCharacterW(out, line.data(), DWORD(line.size()), COORD{0, y}, &read))
            return text + L"(the screen buffer could not be read)\n";
        std::wstring row(line.data(), read);
        row.erase(row.find_last_not_of(L' ') + 1);
        text += row + L'\n';
    }
    ::CloseHandle(out);
    text.erase(text.find_last_not_of(L'\n') + 1);
    return text + L'\n';
}

bool screenReadable() {
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool readable = out != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(out, &info);
    if (out != INVALID_HANDLE_VALUE)
        ::CloseHandle(out);
    return readable;
}

// What went wrong, where the test reads it: this program's own streams are the console.
int failed(const wchar_t* report, const char* what, int status = 2) {
    const DWORD error = ::GetLastError();
    const HANDLE file = ::CreateFileW(report, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    char text[200];
    const int length = std::snprintf(text, sizeof text, "console_host: %s (error %lu)\n", what, error);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ::WriteFile(file, text, DWORD(length), &written, nullptr);
        ::CloseHandle(file);
    }
    return status;
}

BOOL WINAPI keepRunning(DWORD) {
    return TRUE; // the Ctrl+C sent to the whole console is for the program
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc < 4)
        return 2;
    const std::wstring mode = argv[2];
    const bool signals = mode == L"break" || mode == L"interrupt";
    const int first = signals ? 4 : 3;
    if ((mode != L"run" && mode != L"none" && !signals) || argc <= first)
        return 2;
    // A console whose screen can be read: the one this console program was given, else one of
    // its own (which needs a display under wine).
    if (!screenReadable()) {
        ::FreeConsole();
        if (!::AllocConsole() || !screenReadable())
            return failed(argv[1], "no console whose screen can be read");
    }
    std::wstring line = quoted(argv[first]);
    for (int i = first + 1; i < argc; ++i)
        line += L' ' + quoted(argv[i]);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    const DWORD flags = mode == L"break" ? CREATE_NEW_PROCESS_GROUP : 0;
    if (mode == L"none")
        start.dwFlags = STARTF_USESTDHANDLES; // and each of them null
    if (mode == L"interrupt")
        ::SetConsoleCtrlHandler(keepRunning, TRUE);
    if (!::CreateProcessW(argv[first], line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &start,
                          &process))
        return failed(argv[1], "cannot start the program");
    bool late = false;
    if (signals) {
        while (!exists(argv[3]) && ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            ::Sleep(1);
        late = ::WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT;
        if (!late && !::GenerateConsoleCtrlEvent(mode == L"break" ? CTRL_BREAK_EVENT : CTRL_C_EVENT,
                                                 mode == L"break" ? process.dwProcessId : 0)) {
            const int status = failed(argv[1], "the console event could not be sent", 3);
            ::TerminateProcess(process.hProcess, 2);
            ::WaitForSingleObject(process.hProcess, INFINITE);
            return status;
        }
    }
    if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 2);
        return failed(argv[1], "the program did not end");
    }
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    std::wstring report = L"status " + std::to_wstring(status) + L'\n';
    if (late)
        report += L"late\n";
    report += screen();
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string bytes = utf8(report);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size())
        return 2;
    ::CloseHandle(file);
    return 0;
}
