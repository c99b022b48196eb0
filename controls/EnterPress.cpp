/*
 * Puts one event filter, owned by the window, on the push buttons found below it, which turns a
 * plain Enter into a click.
 */
#include "controls/EnterPress.h"

#include <QKeyEvent>
#include <QPushButton>

namespace controls {

namespace {

class EnterPress : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter or
        // Shift+Enter passes through untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        // The cast holds because pressButtonsWithEnter() installs the filter on nothing but push
        // buttons.
        auto* button = static_cast<QPushButton*>(watched);
        // Held down, Enter presses once.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        // Swallowed even when nothing was clicked, so repeats and disabled buttons do not pass
        // Enter on to the parent.
        return true;
    }
};

} // namespace

void pressButtonsWithEnter(QWidget* window) {
    auto* filter = new EnterPress(window);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->installEventFilter(filter);
}

} // namespace controls
