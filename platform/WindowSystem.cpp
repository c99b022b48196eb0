#include "platform/WindowSystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

#if defined(ZORVIX_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace platform {

namespace {

enum Hint { kNoCaption = 1, kNoTaskbarEntry = 2, kOnlyClose = 4, kNothing = 8 };

#if defined(ZORVIX_HAVE_XCB)

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

void clearCaption(xcb_connection_t* connection, xcb_window_t window) {
    // Both names, so that a window manager that reads only the older one finds nothing either.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_NAME"),
                        atom(connection, "UTF8_STRING"), 8, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
}

void skipTaskbar(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    // A window not yet mapped carries the states as a property, which Qt merges with its own
    // when it maps the window; a mapped one asks the window manager.
    std::vector<xcb_atom_t> states;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(values, values + reply->value_len);
    }
    for (const xcb_atom_t value : wanted) {
        if (std::find(states.begin(), states.end(), value) == states.end())
            states.push_back(value);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = state;
    message.data.data32[0] = 1; // _NET_WM_STATE_ADD
    message.data.data32[1] = wanted[0];
    message.data.data32[2] = wanted[1];
    message.data.data32[3] = 1; // from an application
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// The Motif hints as window managers read them: flags, functions, decorations, input mode,
// status.
constexpr uint32_t kMotifFunctions = 1;
constexpr uint32_t kMotifDecorations = 2;
constexpr uint32_t kMotifResize = 2;
constexpr uint32_t kMotifMove = 4;
constexpr uint32_t kMotifClose = 32;
constexpr uint32_t kMotifBorder = 2;
constexpr uint32_t kMotifTitle = 8;
constexpr uint32_t kMotifMenu = 16;

void setMotifHints(xcb_connection_t* connection, xcb_window_t window, uint32_t functions,
                   uint32_t decorations) {
    const xcb_atom_t hints = atom(connection, "_MOTIF_WM_HINTS");
    const uint32_t values[5] = {kMotifFunctions | kMotifDecorations, functions, decorations, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, hints, hints, 32, 5, values);
}

void setWindowType(xcb_connection_t* connection, xcb_window_t window, const char* type) {
    // The plain type after it, for a manager that does not know the first.
    const xcb_atom_t types[] = {atom(connection, type), atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 2, types);
}

// A manager that honours the Motif functions reads them (icewm, fluxbox, xfwm4 among others).
// openbox offers minimise and maximise to every window of the normal, dialog and utility types
// whatever the Motif hints say, and close to every window it decorates; only the type would stop
// it. But panels and the big desktops leave toolbar and splash windows out of their task lists and
// window switchers, so the type changes only for a window that has no entry there anyway (and
// minimised would be lost): a toolbar may be closed and moved only, a splash only moved. A window
// with a taskbar entry stays a normal window, and under openbox keeps its minimise button.
void restrictActions(xcb_connection_t* connection, xcb_window_t window, int hints, bool framed) {
    const bool outOfTaskbar = hints & kNoTaskbarEntry;
    if (hints & kNothing) {
        if (outOfTaskbar)
            setWindowType(connection, window, "_NET_WM_WINDOW_TYPE_SPLASH");
        setMotifHints(connection, window, kMotifMove, 0);
    } else if (hints & kOnlyClose) {
        if (outOfTaskbar)
            setWindowType(connection, window, "_NET_WM_WINDOW_TYPE_TOOLBAR");
        setMotifHints(connection, window, kMotifClose | kMotifMove,
                      framed ? kMotifBorder | kMotifTitle | kMotifMenu : 0);
    }
}

// Never creates the native window: one made early would be made anew by Qt, unseen by the widget,
// when a later flag change (staying on top) takes effect at the next show, and the new one would
// lack the hints. The window gets them when it is created and shown instead.
void apply(QWidget* window, int hints) {
    xcb_connection_t* connection = x11Connection();
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!connection || !id)
        return;
    if (hints & kNoCaption)
        clearCaption(connection, id);
    if (hints & kNoTaskbarEntry)
        skipTaskbar(connection, id);
    if (hints & (kOnlyClose | kNothing))
        restrictActions(connection, id, hints, !window->windowFlags().testFlag(Qt::FramelessWindowHint));
    xcb_flush(connection);
}

// A window manager announces itself by the EWMH check window or by owning the ICCCM selection.
bool windowManagerRuns(xcb_connection_t* connection) {
    const xcb_window_t root = rootWindow(connection);
    const ReplyPtr<xcb_get_property_reply_t> check(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                         0, 1),
        nullptr));
    if (check && check->format == 32 && check->value_len == 1)
        return true;
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(connection, "WM_S0")), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

#elif defined(Q_OS_WIN)

// Qt gives a window with an empty title the application's name, which the title bar, the taskbar
// and Alt+Tab would show; and only a tool window or an owned one stays out of the taskbar.
// Only Qt's own Windows platform names windows by their handles: another one (offscreen) counts
// its windows 1, 2, 3…, numbers that the system takes for some other program's windows.
void apply(QWidget* window, int hints) {
    if (QGuiApplication::platformName() != u"windows")
        return;
    const auto hwnd = reinterpret_cast<HWND>(window->internalWinId());
    if (!hwnd)
        return;
    if (hints & kNoCaption)
        SetWindowTextW(hwnd, L"");
    if ((hints & kNoTaskbarEntry) && !GetWindow(hwnd, GW_OWNER)) {
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
        const LONG_PTR wanted = (style | WS_EX_TOOLWINDOW) & ~LONG_PTR(WS_EX_APPWINDOW);
        if (wanted != style)
            SetWindowLongPtrW(hwnd, GWL_EXSTYLE, wanted);
    }
}

#else

void apply(QWidget*, int) {}

#endif

// Keeps the hints of one window and applies them whenever the window system may have lost them.
class Hints : public QObject {
public:
    explicit Hints(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("platformWindowHints"));
        window->installEventFilter(this);
    }

    void add(int hint) {
        hints_ |= hint;
        apply(window_, hints_);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        // A show comes before the window is mapped, so the window manager sees the hints at once.
        case QEvent::Show:
        case QEvent::WinIdChange:
        case QEvent::WindowTitleChange: apply(window_, hints_); break;
        default: break;
        }
        return false;
    }

private:
    QWidget* window_;
    int hints_ = 0;
};

Hints* hintsOf(QWidget* window) {
    if (auto* hints =
            window->findChild<Hints*>(QStringLiteral("platformWindowHints"), Qt::FindDirectChildrenOnly))
        return hints;
    return new Hints(window);
}

} // namespace

void showNoCaption(QWidget* window) {
    hintsOf(window)->add(kNoCaption);
}

void keepOutOfTaskbar(QWidget* window) {
    hintsOf(window)->add(kNoTaskbarEntry);
}

void offerOnlyClose(QWidget* window) {
    hintsOf(window)->add(kOnlyClose);
}

void offerNothing(QWidget* window) {
    hintsOf(window)->add(kNothing);
}

bool drawsButtonlessCaption() {
    return QGuiApplication::platformName() == u"xcb";
}

bool canMinimise() {
#if defined(ZORVIX_HAVE_XCB)
    if (xcb_connection_t* connection = x11Connection())
        return windowManagerRuns(connection);
#endif
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

} // namespace platform
