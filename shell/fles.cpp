#include "shell/fles.h"

#include "controls/PictureBox.h"
#include "platform/Pictures.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace shell {

namespace {

// Width of the fixed dialog frame drawn around the client area, in pixels.
constexpr int kFrame = 2;

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, double pointSize) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(platform::uiFont(pointSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, platform::color(0x80000008));
    label->setPalette(palette);
    return label;
}

QTimer* addTimer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

// Keys that type something: letters, digits, punctuation, space, Enter, Backspace, Esc.
// Arrows, function keys and modifiers alone carry no text; Delete carries DEL, which types
// nothing; Alt combinations are commands to the window system.
bool typesCharacter(const QKeyEvent& event) {
    const QString text = event.text();
    return !text.isEmpty() && text != QChar(0x7F) && !event.modifiers().testFlag(Qt::AltModifier);
}

} // namespace

fles::fles(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fles"));
    setAccessibleName(QStringLiteral("Загрузка"));
    platform::showNoCaption(this);
    platform::keepOutOfTaskbar(this);
    const QSize clientSize = platform::twipsRect(0, 0, 7740, 3900).size();
    setFixedSize(clientSize + QSize(2 * kFrame, 2 * kFrame));

    client = new controls::PictureBox(this);
    client->setObjectName(QStringLiteral("client"));
    client->setBackground(platform::color(0x8000000D));
    client->setGeometry(QRect(QPoint(kFrame, kFrame), clientSize));

    Label1 = addLabel(client, "Label1", QStringLiteral("Загрузка......."), 24);
    Label1->move(platform::twipsRect(3000, 240, 0, 0).topLeft());
    Label1->adjustSize();
    Label2 = addLabel(client, "Label2", QString(), 13.5);
    platform::placeTwips(Label2, 480, 3000, 6975, 375);

    Timer1 = addTimer(this, "Timer1", 10000);
    Timer2 = addTimer(this, "Timer2", 4000);
    Timer3 = addTimer(this, "Timer3", 4000);
    connect(Timer1, &QTimer::timeout, this, &QDialog::reject);
    connect(Timer2, &QTimer::timeout, this, [this] {
        Label2->setText(QStringLiteral("загрузка..... кнопак"));
        Timer2->stop();
        Timer3->start();
    });
    connect(Timer3, &QTimer::timeout, this, [this] {
        Label2->setText(QStringLiteral("загрузка...... фонов"));
        Timer3->stop();
    });
    Timer1->start();
    Timer2->start();

    platform::centreOnScreen(this);
}

void fles::load() {
    client->setPicture(platform::programPicture(QStringLiteral("sys13.dat")));
}

void fles::done(int result) {
    // A closed splash is gone: nothing of its schedule may run on afterwards.
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    QDialog::done(result);
}

void fles::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (typesCharacter(*event))
        reject();
}

void fles::paintEvent(QPaintEvent*) {
    // The fixed dialog frame the window system does not draw for a window without a title bar.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void fles::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Keys close the splash, so it takes the keyboard once it is on the screen: Windows shows a
    // tool window without making it the active one.
    QTimer::singleShot(0, this, [this] { activateWindow(); });
}

bool fles::event(QEvent* event) {
    // Under X11 the window manager's reparenting can leave the toolkit with the frame's (0, 0) as
    // the window's place while the server shows it centred, and that is what a screen reader is
    // told. Placed again once the manager has taken it, the toolkit hears the true place back.
    if (event->type() == QEvent::WindowActivate && !placed_) {
        placed_ = true;
        platform::centreOnScreen(this);
    }
    return QDialog::event(event);
}

bool runSplash() {
    fles splash;
    if (!platform::guarded([&] { splash.load(); }))
        return false;
    splash.exec();
    return true;
}

} // namespace shell
