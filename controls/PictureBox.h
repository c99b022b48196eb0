#pragma once

#include <QImage>
#include <QWidget>

namespace controls {

// A picture box: shows its picture unscaled from its top-left corner, clipped by the box, over
// its background colour. It reports mouse moves over it and a click of any mouse button
// (pressed and released on the box).
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    void setBackground(const QColor& color);

    // For a box that acts as a button: assistive technology announces it as a button with
    // this name and description, and its press action clicks it.
    void describeAsButton(const QString& name, const QString& description);
    bool actsAsButton() const { return actsAsButton_; }
    // Lets Tab reach the box. While it has the focus it shows a focus mark over its picture,
    // and Enter or Space clicks it; the mouse and the picture work as before.
    void setKeyboardActivation(bool on);
    // A click of the left button, as from the mouse.
    void click() { emit clicked(Qt::LeftButton); }

signals:
    void clicked(Qt::MouseButton button);
    void mouseMoved(QPointF position);
    void mousePressed(Qt::MouseButton button, QPointF position);
    void mouseReleased(Qt::MouseButton button, QPointF position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QImage picture_;
    QColor background_;
    Qt::MouseButtons pressed_;
    bool actsAsButton_ = false;
    bool keyboard_ = false;
};

// Makes a control take the mouse moves over it, so that they do not reach the window beneath.
void swallowMouseMoves(QWidget* control);

} // namespace controls
