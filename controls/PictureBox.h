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

private:
    QImage picture_;
    QColor background_;
    Qt::MouseButtons pressed_;
};

// Makes a control take the mouse moves over it, so that they do not reach the window beneath.
void swallowMouseMoves(QWidget* control);

} // namespace controls
