/*
 * Shows a small greeting window whose progress bar is filled by a repeating timer, and on the last
 * step swaps it for the wizard. The constructor starts the timer, so ticks arrive as soon as the
 * event loop runs, whether or not the window has been shown by then. The wizard holds this window
 * in a unique_ptr; the pointer back to the wizard owns nothing.
 */
#include "installer/start.h"

#include "controls/WindowRole.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace installer {

namespace {
constexpr quint32 kHighlight = 0x8000000D;
} // namespace

// A tool window has no taskbar entry; without a title hint it keeps only its border.
start::start(QWidget* wizard)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                           Qt::WindowStaysOnTopHint),
      wizard_(wizard) {
    setObjectName(QStringLiteral("start"));
    controls::setWindowRole(this, QAccessible::Window);
    platform::showNoCaption(this);
    platform::keepOutOfTaskbar(this);
    platform::offerNothing(this);
    setFixedSize(platform::twipsRect(0, 0, 7380, 1185).size());

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The range equals the number of ticks, so tick() can pass its count on as the bar's value.
    ProgressBar1->setRange(0, kTicks);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    platform::placeTwips(ProgressBar1, 0, 840, 7335, 255);

    Label1 = new QLabel(QStringLiteral("Запускается мастер. Добро пожаловать в мастер установки "
                                       "\"velmora setup Install\" "),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label1->setFont(platform::uiFont(12, true));
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, platform::color(kHighlight));
    Label1->setPalette(palette);
    platform::placeTwips(Label1, 240, 120, 6975, 735);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTickInterval);
    connect(Timer1, &QTimer::timeout, this, &start::tick);
    Timer1->start();
}

void start::tick() {
    ++ticks_;
    ProgressBar1->setValue(ticks_);
    // The count reaches 100 after 100 ticks of 100 ms. The equality holds for one tick only, as
    // the count just grows, and stopping the timer ends the counting there.
    if (ticks_ == kTicks) {
        wizard_->show();
        wizard_->activateWindow();
        hide();
        Timer1->stop();
    }
}

void start::showEvent(QShowEvent* event) {
    // The constructor has already fixed the size, so the position can be worked out before the
    // base class handles the event.
    platform::centreOnScreen(this);
    QWidget::showEvent(event);
}

// There is no close box; a close request from the window system does not cut the wait short.
void start::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open and the timer running.
    event->ignore();
}

} // namespace installer
