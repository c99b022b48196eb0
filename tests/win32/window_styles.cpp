// The programs' windows as Windows' taskbar sees them, read through the Windows API while the
// program runs: window_styles SCENARIO PROGRAM [ARGUMENTS...]
//   setup   the launcher, then the wizard: neither ever has a taskbar button; the launcher has
//           no title, the wizard "Serup"; at the end only the wizard is shown
//   editor  the splash (no button, no title), Space, then what a note file named as the argument
//           opens: the editor (a button without a title) with its chooser (no button, no title)
//   pack    the same with any other file: the pack window (a button titled "Зорвикс")
//   about   the splash, Space, the main menu (a button titled "Зорвикс"), Tab to its last
//           button and Enter: About (no button, no title)
// The taskbar's rule: a visible top-level window gets a button if it has WS_EX_APPWINDOW, or if
// it has no owner and not WS_EX_TOOLWINDOW. Prints each window it sees; exit 0 when all holds.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Shown {
    HWND hwnd;
    std::wstring title;
    bool button;
    int width;
    int height;
};

DWORD process = 0;
int failures = 0;

bool taskbarButton(HWND hwnd) {
    const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (ex & WS_EX_APPWINDOW)
        return true;
    return !(ex & WS_EX_TOOLWINDOW) && !GetWindow(hwnd, GW_OWNER);
}

BOOL CALLBACK collect(HWND hwnd, LPARAM list) {
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != process || !IsWindowVisible(hwnd))
        return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    RECT client = {};
    GetClientRect(hwnd, &client);
    reinterpret_cast<std::vector<Shown>*>(list)->push_back(
        {hwnd, title, taskbarButton(hwnd), int(client.right), int(client.bottom)});
    return TRUE;
}

std::vector<Shown> shownWindows() {
    std::vector<Shown> list;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&list));
    return list;
}

std::string utf8(const std::wstring& text) {
    std::string out(text.size() * 4 + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), int(out.size()),
                                      nullptr, nullptr);
    out.resize(n > 0 ? n : 0);
    return out;
}

void print(const char* what, const Shown& window) {
    std::printf("%s: title \"%s\", %dx%d, taskbar button: %s\n", what, utf8(window.title).c_str(),
                window.width, window.height, window.button ? "yes" : "no");
    std::fflush(stdout);
}

void check(bool condition, const char* what) {
    if (!condition) {
        ++failures;
        std::printf("FAIL: %s\n", what);
        std::fflush(stdout);
    }
}

// Polls until found gives a window, for at most seconds; every window shown meanwhile must have
// no taskbar button when noButtons is set.
bool waitFor(const std::function<bool(const Shown&)>& found, double seconds, Shown& result,
             bool noButtons = false) {
    for (int i = 0; i < int(seconds * 20); ++i) {
        for (const Shown& window : shownWindows()) {
            if (noButtons && window.button) {
                print("a window with a taskbar button", window);
                check(false, "a taskbar button where there must be none");
                return false;
            }
            if (found(window)) {
                result = window;
                return true;
            }
        }
        Sleep(50);
    }
    return false;
}

// The one window with a taskbar button once it has stayed the same for a second, for at most
// seconds: given a file, the program shows its main menu for a moment (longer on a busy machine)
// before the window that takes the file.
bool waitForSettled(double seconds, Shown& result) {
    HWND last = nullptr;
    int same = 0;
    for (int i = 0; i < int(seconds * 20); ++i) {
        int count = 0;
        Shown found{};
        for (const Shown& window : shownWindows()) {
            if (window.button) {
                ++count;
                found = window;
            }
        }
        if (count == 1 && found.hwnd == last) {
            if (++same >= 20) {
                result = found;
                return true;
            }
        } else {
            same = 0;
            last = count == 1 ? found.hwnd : nullptr;
        }
        Sleep(50);
    }
    return false;
}

void key(HWND hwnd, WORD vk) {
    // Posted to the window, as the keyboard's messages come: the program's own loop turns them
    // into characters. (A posted Shift would not change the keyboard's state: no combinations.)
    const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1 | (scan << 16));
    PostMessageW(hwnd, WM_KEYUP, vk, 1 | (scan << 16) | (3u << 30));
}

// The splash: shown first, without a title or a button; Space closes it.
bool passSplash(Shown& splash) {
    if (!waitFor([](const Shown&) { return true; }, 60, splash)) {
        check(false, "no splash");
        return false;
    }
    print("splash", splash);
    check(splash.title.empty(), "the splash has a title");
    check(!splash.button, "the splash has a taskbar button");
    SetForegroundWindow(splash.hwnd);
    key(splash.hwnd, VK_SPACE);
    return true;
}

bool titled(const Shown& window, const wchar_t* title) {
    return window.title == title;
}

void runSetup() {
    Shown launcher{};
    if (!waitFor([](const Shown&) { return true; }, 60, launcher, true))
        return check(false, "no launcher");
    print("launcher", launcher);
    check(launcher.title.empty(), "the launcher has a title");
    Shown wizard{};
    if (!waitFor([](const Shown& w) { return titled(w, L"Serup"); }, 40, wizard, true))
        return check(false, "no wizard titled Serup");
    print("wizard", wizard);
    Sleep(1000);
    const std::vector<Shown> left = shownWindows();
    for (const Shown& window : left)
        print("shown after the launcher", window);
    check(left.size() == 1 && left[0].hwnd == wizard.hwnd, "other windows than the wizard shown");
    check(!wizard.button, "the wizard has a taskbar button");
}

void runWorkWindow(bool editor) {
    Shown splash{};
    if (!passSplash(splash))
        return;
    Shown work{};
    if (!waitForSettled(30, work))
        return check(false, "no one window with a taskbar button after the splash");
    // The chooser comes after the editor, later still on a busy machine.
    Shown chooser{};
    if (editor && !waitFor([&](const Shown& w) { return !w.button && w.hwnd != splash.hwnd; }, 20, chooser))
        check(false, "no window without a taskbar button after the editor");
    Sleep(editor ? 200 : 1000);
    int withoutButton = 0;
    for (const Shown& window : shownWindows()) {
        print(window.button ? "working window" : "window without a button", window);
        if (!window.button) {
            ++withoutButton;
            check(window.title.empty(), "the chooser has a title");
        }
    }
    if (editor) {
        check(work.title.empty(), "the editor has a title");
        check(withoutButton == 1, "no chooser beside the editor");
    } else {
        check(titled(work, L"Зорвикс"), "the pack window is not titled Зорвикс");
    }
}

void runAbout() {
    Shown splash{};
    if (!passSplash(splash))
        return;
    Shown menu{};
    if (!waitFor([](const Shown& w) { return titled(w, L"Зорвикс"); }, 20, menu))
        return check(false, "no main menu");
    print("main menu", menu);
    check(menu.button, "the main menu has no taskbar button");
    Sleep(500);
    SetForegroundWindow(menu.hwnd);
    // From the first button down to the last, "О программе".
    for (int i = 0; i < 4; ++i)
        key(menu.hwnd, VK_TAB);
    key(menu.hwnd, VK_RETURN);
    Shown about{};
    if (!waitFor([&](const Shown& w) { return w.hwnd != menu.hwnd; }, 20, about))
        return check(false, "no About dialog after four Tabs and Enter");
    print("About", about);
    check(about.title.empty(), "About has a title");
    check(!about.button, "About has a taskbar button");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_styles setup|editor|pack|about PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const std::wstring scenario = argv[1];
    std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
    for (int i = 3; i < argc; ++i)
        command += L" \"" + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        std::fprintf(stderr, "cannot start the program: %lu\n", GetLastError());
        return 2;
    }
    process = info.dwProcessId;
    if (scenario == L"setup")
        runSetup();
    else if (scenario == L"editor" || scenario == L"pack")
        runWorkWindow(scenario == L"editor");
    else
        runAbout();
    TerminateProcess(info.hProcess, 0);
    WaitForSingleObject(info.hProcess, 5000);
    std::printf(failures ? "%d failure(s)\n" : "as the taskbar should see them\n", failures);
    return failures ? 1 : 0;
}
