#include "controls/PictureBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace controls {

namespace {

// A picture box that acts as a button, as assistive technology sees it.
class PictureButtonAccessible : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(PictureBox* box) : QAccessibleWidget(box, QAccessible::Button) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Later, not inside the request: a press that opens a modal dialog would otherwise hold
        // the screen reader's call until the dialog closes.
        if (action == pressAction())
            QMetaObject::invokeMethod(static_cast<PictureBox*>(widget()), &PictureBox::click,
                                      Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }
};

// Qt asks this for objects of every kind; nullptr leaves the others, and plain picture boxes, to
// the remaining factories.
QAccessibleInterface* pictureButtonFactory(const QString&, QObject* object) {
    auto* box = qobject_cast<PictureBox*>(object);
    return box && box->actsAsButton() ? new PictureButtonAccessible(box) : nullptr;
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureBox::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PictureBox::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void PictureBox::describeAsButton(const QString& name, const QString& description) {
    // The factory is global to the application, so the static initialiser installs it once,
    // however many boxes are described.
    static const bool installed = [] {
        QAccessible::installFactory(pictureButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Set before the name, since announcing the new name may make Qt ask the factory for this
    // box's interface.
    actsAsButton_ = true;
    setAccessibleName(name);
    setAccessibleDescription(description);
}

void PictureBox::setKeyboardActivation(bool on) {
    keyboard_ = on;
    // TabFocus leaves out focus by clicking, so using the mouse does not move the focus here.
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isValid())
        painter.fillRect(rect(), background_);
    if (!picture_.isNull())
        painter.drawImage(QPoint(0, 0), picture_);
    if (keyboard_ && hasFocus()) {
        // Drawn over the picture, which stays as it is: a frame in the selection colour.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!keyboard_ || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        click();
}

// Wherever the focus is, Enter acts: the mark shows it from the window's first activation on,
// before any Tab. The mouse never gives a box the focus.
void PictureBox::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void PictureBox::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved(event->position());
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    pressed_ |= event->button();
    emit mousePressed(event->button(), event->position());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Remembered per button, and cleared before any signal goes out. A release counts as a click
    // only if the same button went down here.
    const bool wasPressed = pressed_.testFlag(event->button());
    pressed_ &= ~Qt::MouseButtons(event->button());
    emit mouseReleased(event->button(), event->position());
    // Qt sends the release here even when the pointer has left the box, hence the test. toPoint()
    // rounds: in a box 100 wide, x = 99.6 becomes 100 and lies outside.
    if (wasPressed && rect().contains(event->position().toPoint()))
        emit clicked(event->button());
}

namespace {
class MoveSwallower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::MouseMove; }
};
} // namespace

void swallowMouseMoves(QWidget* control) {
    // With tracking on, moves without a held button are delivered to the control too, where the
    // filter can consume them. The control itself then sees no moves either.
    control->setMouseTracking(true);
    control->installEventFilter(new MoveSwallower(control));
}

} // namespace controls
