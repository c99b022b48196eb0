/*
 * Surrounds a window with eight child widgets that resize it when dragged. ResizeFrame creates
 * them, and its event filter lays them out again whenever the window is resized or shown. A press
 * on a handle first offers the resize to the window system; if that is declined, the handle tracks
 * the pointer and computes the geometry with resized(). The window owns both the frame and the
 * handles.
 */
#include "controls/ResizeFrame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace controls {

namespace {

// Thin enough to leave the controls at the edges usable, wide enough to hit; corners reach
// farther along the edges so that a diagonal resize is easy to start.
constexpr int kEdgePixels = 4;
constexpr int kCornerPixels = 8;

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = (edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// The order matters: the constructor raises each handle in turn, so the corners end up above the
// strips they overlap. The count must match handles_.
const std::array<Qt::Edges, 8> kEdges = {
    Qt::LeftEdge,
    Qt::RightEdge,
    Qt::TopEdge,
    Qt::BottomEdge,
    Qt::LeftEdge | Qt::TopEdge,
    Qt::RightEdge | Qt::TopEdge,
    Qt::LeftEdge | Qt::BottomEdge,
    Qt::RightEdge | Qt::BottomEdge,
};

} // namespace

FrameHandle::FrameHandle(QWidget* window, Qt::Edges edges) : QWidget(window), edges_(edges) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(cursorFor(edges));
}

// QRect::right() is left + width - 1, which explains the ones in the limits. With left 100, width
// 200 and minimum width 150, right is 299 and left may go no further than 299 + 1 - 150 = 150; a
// drag of 80 stops there instead of at 180.
QRect FrameHandle::resized(const QRect& start, QPoint delta, Qt::Edges edges, QSize minimum) {
    QRect result = start;
    if (edges & Qt::LeftEdge)
        result.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        result.setRight(std::max(start.right() + delta.x(), start.left() - 1 + minimum.width()));
    if (edges & Qt::TopEdge)
        result.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        result.setBottom(std::max(start.bottom() + delta.y(), start.top() - 1 + minimum.height()));
    return result;
}

void FrameHandle::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemResize(edges_))
        return;
    // Reached only when the window system did not take over; otherwise the flag stays false and
    // later moves are ignored.
    resizing_ = true;
    pressGlobal_ = event->globalPosition().toPoint();
    startGeometry_ = window()->geometry();
}

void FrameHandle::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!resizing_)
        return;
    // Global positions are needed because the handle moves along with the window. The offset is
    // counted from the press, not from the last move, so after being stopped at the minimum size
    // the edge meets the pointer again on the way back.
    const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
    window()->setGeometry(resized(startGeometry_, delta, edges_, window()->minimumSize()));
}

void FrameHandle::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton)
        resizing_ = false;
}

ResizeFrame::ResizeFrame(QWidget* window) : QObject(window), window_(window) {
    // Made last, edges first and corners over them, they lie over the window's controls; a
    // window may raise a control of its own above them.
    for (std::size_t i = 0; i < kEdges.size(); ++i) {
        handles_[i] = new FrameHandle(window, kEdges[i]);
        handles_[i]->raise();
    }
    window->installEventFilter(this);
    place();
}

FrameHandle* ResizeFrame::handle(Qt::Edges edges) const {
    for (FrameHandle* handle : handles_) {
        // Exact equality: Qt::LeftEdge finds the left strip and not a corner, and a pair without a
        // handle, such as left with right, gives nullptr.
        if (handle->edges() == edges)
            return handle;
    }
    return nullptr;
}

void ResizeFrame::setEnabled(bool enabled) {
    enabled_ = enabled;
    for (FrameHandle* handle : handles_)
        handle->setVisible(enabled);
}

bool ResizeFrame::eventFilter(QObject* watched, QEvent* event) {
    // Hidden handles are placed too, so they are in position when the frame is turned on again.
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return false;
}

// In a window of 300 by 200 the right strip starts at x = 296 and runs the full height, and the
// bottom right corner is an 8 by 8 square at (292, 192), covering the ends of two strips.
void ResizeFrame::place() {
    const int w = window_->width();
    const int h = window_->height();
    for (FrameHandle* handle : handles_) {
        const Qt::Edges edges = handle->edges();
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        QRect area;
        if (horizontal && vertical) {
            area = QRect(0, 0, kCornerPixels, kCornerPixels);
            area.moveLeft(edges & Qt::LeftEdge ? 0 : w - kCornerPixels);
            area.moveTop(edges & Qt::TopEdge ? 0 : h - kCornerPixels);
        } else if (horizontal) {
            area = QRect(edges & Qt::LeftEdge ? 0 : w - kEdgePixels, 0, kEdgePixels, h);
        } else {
            area = QRect(0, edges & Qt::TopEdge ? 0 : h - kEdgePixels, w, kEdgePixels);
        }
        handle->setGeometry(area);
    }
}

} // namespace controls
