#pragma once

#include "platform/Beside.h"

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

namespace editortesting {

// Types text as the user would; QTest::keyClicks cannot type outside ASCII. '\n' is Enter.
inline void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Presses the chooser's act button and waits until the operation it started beside the windows
// is done.
inline void act(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([] { return !platform::workingBeside(); }, 30000))
        qWarning("the operation is still running");
}

// Closes every top-level window left by a test and lets the deferred deletions run.
inline void closeAllWindows() {
    for (QWidget* window : QApplication::topLevelWidgets())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace editortesting
