#include "controls/PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace controls {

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

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isValid())
        painter.fillRect(rect(), background_);
    if (!picture_.isNull())
        painter.drawImage(QPoint(0, 0), picture_);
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
    const bool wasPressed = pressed_.testFlag(event->button());
    pressed_ &= ~Qt::MouseButtons(event->button());
    emit mouseReleased(event->button(), event->position());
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
    control->setMouseTracking(true);
    control->installEventFilter(new MoveSwallower(control));
}

} // namespace controls
