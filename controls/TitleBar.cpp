#include "controls/TitleBar.h"

#include "platform/Numbers.h"
#include "platform/Ui.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace controls {

namespace {
constexpr int kBandHeightTwips = 270;
constexpr quint32 kTitleTextColor = 0x00FFFFFF;
} // namespace

TitleBand::TitleBand(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("TitleBand"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, window->width(), platform::twipsToPixels(kBandHeightTwips));
    lower();
}

// Splits the outer width into 256 equal steps and gives the step nearest to x. At 5120 twips a
// step is 20, so x = 2560 gives 128 and x = 5120 gives 256, one past the red byte, which is why
// paintEvent caps the result.
std::uint32_t TitleBand::columnValue(double xTwips, double outerWidthTwips) {
    // A width of zero or less gives black instead of a division by zero.
    if (outerWidthTwips <= 0)
        return 0;
    return static_cast<std::uint32_t>(platform::roundHalfEven(xTwips / (outerWidthTwips / 256.0)));
}

void TitleBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QWidget* window = parentWidget()->window();
    // The scale spans the window's outer frame while the loop covers only the band, so with a
    // system frame the last column stops short of full red.
    const double outerWidth = platform::pixelsToTwips(window->frameGeometry().width());
    for (int column = 0; column < width(); ++column) {
        const double x = platform::pixelsToTwips(column);
        // Values of 256 belong to positions past the client area; a frameless window's last
        // column would show them as a black line.
        painter.setPen(platform::color(std::min<std::uint32_t>(columnValue(x, outerWidth), 255)));
        painter.drawLine(column, 0, column, height() - 1);
    }
}

TitleBar::TitleBar(QWidget* window, const QString& title, const QRect& stripTwips, const QPoint& labelTwips)
    : QObject(window), window_(window), band_(new TitleBand(window)), image1_(new QWidget(window)),
      label1_(new QLabel(title, window)) {
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setAccessibleName(QStringLiteral("Заголовок окна «%1»").arg(title));
    image1_->setAccessibleDescription(QStringLiteral("Перетащите мышью, чтобы переместить окно"));
    platform::placeTwips(image1_, stripTwips.x(), stripTwips.y(), stripTwips.width(), stripTwips.height());
    image1_->setAttribute(Qt::WA_NoSystemBackground);
    image1_->setMouseTracking(true);

    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setFont(platform::uiFont(8.25, true));
    QPalette palette = label1_->palette();
    palette.setColor(QPalette::WindowText, platform::color(kTitleTextColor));
    label1_->setPalette(palette);
    label1_->setAttribute(Qt::WA_TranslucentBackground);
    label1_->move(platform::twipsToPixels(labelTwips.x()), platform::twipsToPixels(labelTwips.y()));
    // Comes after the font is set, since the size is computed from it.
    label1_->adjustSize();
    label1_->setMouseTracking(true);

    band_->lower();
    image1_->raise();
    // Raised last, so presses on the text reach the label; both controls need the filter for that
    // reason.
    label1_->raise();
    image1_->installEventFilter(this);
    label1_->installEventFilter(this);
    window_->installEventFilter(this);
}

bool TitleBar::maximised() const {
    return maximised_ || window_->isMaximized();
}

void TitleBar::paintBand() {
    band_->setGeometry(0, 0, window_->width(), platform::twipsToPixels(kBandHeightTwips));
    band_->update();
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            paintBand();
        // The window's events are only observed: false lets the window go on handling them itself.
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // dragging_ stays false on this path, so later moves are left to the compositor.
        if (QGuiApplication::platformName().startsWith(u"wayland") && window_->windowHandle() &&
            !maximised()) {
            // Clients may not place their windows there: let the compositor move it.
            window_->windowHandle()->startSystemMove();
            return true;
        }
        dragging_ = true;
        pressTwips_ = QPoint(
            static_cast<int>(platform::roundHalfEven(mouse->position().x() * platform::kTwipsPerPixel)),
            static_cast<int>(platform::roundHalfEven(mouse->position().y() * platform::kTwipsPerPixel)));
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragging_ && !maximised()) {
            // Positions are relative to the control, which travels with the window, so every move
            // is measured against the same press point. A press at pixel 10 and a move to 14 shift
            // the window by 4, and the pointer is then back at 10.
            const double dx = mouse->position().x() * platform::kTwipsPerPixel - pressTwips_.x();
            const double dy = mouse->position().y() * platform::kTwipsPerPixel - pressTwips_.y();
            const QPoint delta(platform::twipsToPixels(dx), platform::twipsToPixels(dy));
            if (!delta.isNull())
                window_->move(window_->pos() + delta);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: dragging_ = false; return true;
    // Qt sends this in place of the second press, so a double click starts no new drag.
    case QEvent::MouseButtonDblClick: emit doubleClicked(); return true;
    default: return false;
    }
}

namespace {

class CaptionDrag : public QObject {
public:
    explicit CaptionDrag(QWidget* caption) : QObject(caption), caption_(caption) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        QWidget* window = caption_->window();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            if (QGuiApplication::platformName().startsWith(u"wayland") && window->windowHandle()) {
                window->windowHandle()->startSystemMove();
                return true;
            }
            const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            grip_ = pointer - window->pos();
            dragging_ = true;
            return true;
        }
        case QEvent::MouseMove:
            if (dragging_)
                window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - grip_);
            return dragging_;
        case QEvent::MouseButtonRelease: {
            const bool was = dragging_;
            dragging_ = false;
            return was;
        }
        default: return false;
        }
    }

private:
    QWidget* caption_;
    QPoint grip_;
    bool dragging_ = false;
};

} // namespace

void moveWindowByCaption(QWidget* caption) {
    caption->installEventFilter(new CaptionDrag(caption));
}

} // namespace controls
