/*
 * Keeps a dashed ring widget over a box while the box has the focus. The ring filters the box's
 * events: focus, move, resize and show events make it follow the box, and focus loss or hiding
 * hides it.
 */
#include "controls/FocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace controls {

namespace {

// A transparent sibling laid over the box; it takes no input.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* box) : QWidget(box->parentWidget()), box_(box) {
        setObjectName(box->objectName() + QStringLiteral("FocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        // The ring only watches: eventFilter() returns false, so the box still handles each event
        // itself.
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show: follow(); break;
        case QEvent::FocusOut:
        case QEvent::Hide: hide(); break;
        default: break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its line, so insetting by 1 keeps the whole
        // stroke inside the ring.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    void follow() {
        if (!box_ || !box_->hasFocus() || !box_->isVisible()) {
            hide();
            return;
        }
        // Both widgets share a parent, so the box's geometry needs no mapping.
        setGeometry(box_->geometry());
        show();
        raise();
    }

    // The parent owns the ring, so the box may be destroyed first; the pointer then reads as null.
    QPointer<QWidget> box_;
};

} // namespace

void showFocusRing(QWidget* box) {
    new FocusRing(box);
}

} // namespace controls
