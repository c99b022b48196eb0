#include "platform/DisplayChoice.h"

#if defined(ZORVIX_HAVE_XCB)
#include <QLibraryInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

namespace platform {

#if defined(ZORVIX_HAVE_XCB)
namespace {

bool weChose = false;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platform the user asked Qt for, or empty.
std::string chosenPlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
    }
    return variable("QT_QPA_PLATFORM");
}

// A server that completes the handshake, not just a variable that is set: a stale DISPLAY of an
// ended session must not keep a Wayland desktop from showing the windows.
bool xAnswers() {
    if (variable("DISPLAY").empty())
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

std::string waylandSocket() {
    std::string name = variable("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    if (name.front() == '/')
        return name;
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + '/' + name;
}

bool waylandAnswers() {
    const std::string path = waylandSocket();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// Without it Qt aborts with a hint to reinstall the program. A plugin folder of the user's own
// may hold it, so only the toolkit's own folder is looked in, and only when that is all there is.
bool waylandPluginInstalled() {
    if (!variable("QT_PLUGIN_PATH").empty())
        return true;
    const QString plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    return ::access(plugin.toLocal8Bit().constData(), R_OK) == 0;
}

std::string shown(const char* name) {
    const std::string value = variable(name);
    return value.empty() ? std::string(name) + " не задана"
                         : std::string(name) + "=" + value + " не отвечает";
}

bool noDisplay(const char* program, const char* withoutDisplay) {
    std::fprintf(stderr, "%s: дисплей не найден (%s, %s)%s%s\n", program, shown("DISPLAY").c_str(),
                 shown("WAYLAND_DISPLAY").c_str(), *withoutDisplay ? "; " : "", withoutDisplay);
    return false;
}

} // namespace
#endif

bool chooseWindowSystem(int argc, char** argv, const char* program, const char* withoutDisplay) {
#if defined(ZORVIX_HAVE_XCB)
    const std::string chosen = chosenPlatform(argc, argv);
    if (!chosen.empty()) {
        // Qt ends the program with an abort and a hint to reinstall it when the chosen system
        // is not there; the two that need a display are checked first.
        if (chosen.rfind("xcb", 0) == 0 && !xAnswers())
            return noDisplay(program, withoutDisplay);
        if (chosen.rfind("wayland", 0) == 0 && !waylandAnswers())
            return noDisplay(program, withoutDisplay);
        return true;
    }
    const char* platform = nullptr;
    if (xAnswers()) {
        platform = "xcb";
    } else if (waylandAnswers()) {
        if (!waylandPluginInstalled()) {
            std::fprintf(stderr, "%s: окна на Wayland без сервера X требуют пакета qt6-wayland\n", program);
            return false;
        }
        platform = "wayland";
    } else {
        return noDisplay(program, withoutDisplay);
    }
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    weChose = true;
#else
    (void)argc;
    (void)argv;
    (void)program;
    (void)withoutDisplay;
#endif
    return true;
}

void forgetWindowSystemChoice() {
#if defined(ZORVIX_HAVE_XCB)
    if (weChose)
        ::unsetenv("QT_QPA_PLATFORM");
    weChose = false;
#endif
}

} // namespace platform
