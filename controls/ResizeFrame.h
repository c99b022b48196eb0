#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>

namespace controls {

// One edge or corner of a ResizeFrame: a thin strip with the resize pointer, above every other
// control of the window.
class FrameHandle : public QWidget {
    Q_OBJECT
public:
    FrameHandle(QWidget* window, Qt::Edges edges);
    Qt::Edges edges() const { return edges_; }

    // The window's geometry after the pointer moved by delta from a press when the window had
    // geometry start: the edges of the handle follow the pointer, the others stay, and the
    // window keeps its minimum size.
    static QRect resized(const QRect& start, QPoint delta, Qt::Edges edges, QSize minimum);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::Edges edges_;
    bool resizing_ = false;
    QPoint pressGlobal_;
    QRect startGeometry_;
};

// The resizable frame of a window that the window system draws no frame for: every edge and
// every corner resizes it. Make it after the window's controls, so that it lies over them. A press asks the
// window system to resize the window, which then follows the pointer itself; where it cannot (X11 without a
// window manager, offscreen), the handle resizes the window. Either way the window's minimum size holds.
class ResizeFrame : public QObject {
    Q_OBJECT
public:
    explicit ResizeFrame(QWidget* window);

    // The handle of one edge or corner, for example Qt::LeftEdge | Qt::TopEdge.
    FrameHandle* handle(Qt::Edges edges) const;
    // Turns the frame on or off (a maximised window is not resized by its edges).
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* window_;
    std::array<FrameHandle*, 8> handles_;
    bool enabled_ = true;
};

} // namespace controls
