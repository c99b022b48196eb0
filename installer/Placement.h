#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace installer {

// Centres a window, frame included, on the screen. The frame is known once the window exists,
// so this runs when it is shown.
inline void centreOnScreen(QWidget* window) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace installer
