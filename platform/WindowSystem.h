#pragma once

class QWidget;

namespace platform {

// What a window says to the window system beyond Qt's window flags. Each takes effect at once
// and again whenever the window is shown or gets a new native window. Under X11 they are
// properties of the window; elsewhere the window flags already say enough and they do nothing.

// The window has no caption: no title in its frame, in task lists or in window switchers (Qt
// would put the application name there instead).
void showNoCaption(QWidget* window);

// The window has no entry in the taskbar or the pager, whatever its window type makes of it.
void keepOutOfTaskbar(QWidget* window);

// What the window manager lets the user do with the window, whatever its defaults: only close it
// and move it (no minimise, maximise, full screen or resize), or nothing but move it (no title
// bar of the manager's, so no button either). Some managers (openbox) take minimise and maximise
// only from the window's type, not from the Motif hints Qt sets; the type is changed only for a
// window kept out of the taskbar (keepOutOfTaskbar first), since task lists skip such types. A
// window with a taskbar entry stays a normal window and there keeps the manager's minimise.
void offerOnlyClose(QWidget* window);
void offerNothing(QWidget* window);

// Whether a window whose title bar has no button must draw that title bar itself: under X11 a
// window manager puts a close button on every title bar it draws.
bool drawsButtonlessCaption();

// Whether the window system carries out a request to minimise a window: not under X11 without a
// window manager, and not where there is no real screen (offscreen), since nothing would hide
// the window while Qt would mark it minimised.
bool canMinimise();

} // namespace platform
