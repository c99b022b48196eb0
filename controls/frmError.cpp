#include "controls/frmError.h"

#include "controls/EnterPress.h"
#include "controls/FocusRing.h"
#include "controls/TitleBar.h"
#include "controls/WindowRole.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace controls {

namespace {

// QPointer turns null by itself when the window is destroyed, so current and ShowError can test it
// after a close.
QPointer<frmError>& instance() {
    static QPointer<frmError> dialog;
    return dialog;
}

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(platform::uiFont(8.25));
    label->move(platform::twipsToPixels(left), platform::twipsToPixels(top));
    label->adjustSize();
    return label;
}

// Base is the colour text fields fill their interior with; setting Window would not change them.
void setLockedBackground(QWidget* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, platform::color(0x00C0C0C0));
    box->setPalette(palette);
}

} // namespace

frmError::frmError(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmError"));
    // Before anything makes the accessible interface, which is then kept.
    controls::setWindowRole(this, QAccessible::AlertMessage);
    platform::showNoCaption(this);
    platform::keepOutOfTaskbar(this);
    platform::offerOnlyClose(this); // minimised, a window without a taskbar entry is lost
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(platform::uiFont(8.25));
    setFixedSize(platform::twipsRect(0, 0, 5655, 2385).size());

    titleBar = new TitleBar(this, QStringLiteral("Зорвикс - Произошла ошибка"), QRect(0, 0, 5655, 255),
                            QPoint(120, 30));
    QLabel* Label2 = addLabel(this, "Label2", QStringLiteral("Ошибка:"), 120, 360);
    QLabel* Label3 = addLabel(this, "Label3", QStringLiteral("Номер ошибки:"), 120, 1560);

    Error = new QPlainTextEdit(this);
    Error->setObjectName(QStringLiteral("Error"));
    Error->setReadOnly(true);
    Error->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Error->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLockedBackground(Error);
    platform::placeTwips(Error, 120, 600, 5415, 855);

    ErrorNum = new QLineEdit(this);
    ErrorNum->setObjectName(QStringLiteral("ErrorNum"));
    ErrorNum->setReadOnly(true);
    setLockedBackground(ErrorNum);
    platform::placeTwips(ErrorNum, 1440, 1560, 4095, 285);
    platform::fitCaptionBefore(Label3, ErrorNum->x());
    // Heard by their labels; the read-only description shows where the focus is.
    Label2->setBuddy(Error);
    Label3->setBuddy(ErrorNum);
    showFocusRing(Error);
    setAccessibleName(titleBar->label1()->text());

    Command1 = new QPushButton(QStringLiteral("Продолжить работу"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    platform::placeTwips(Command1, 120, 1920, 1815, 375);
    Command1->setAutoDefault(false);
    Command2 = new QPushButton(QStringLiteral("Завершить работу"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    platform::placeTwips(Command2, 3720, 1920, 1815, 375);
    Command2->setAutoDefault(false);

    platform::fitButtonCaption(Command1);
    platform::fitButtonCaption(Command2);

    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    connect(Command2, &QPushButton::clicked, this, [] { platform::endProgram(0); });
    pressButtonsWithEnter(this);
}

frmError* frmError::current() {
    return instance();
}

void frmError::paintEvent(QPaintEvent*) {
    // The fixed dialog frame the window system does not draw for a window without a title bar.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle. For a window 377
    // pixels wide the rectangle becomes 376, and the right edge falls on the last column, 376.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

frmError* ShowError(const QString& description, const QString& number) {
    // A reference, so that the assignment below fills the shared pointer and not a copy.
    QPointer<frmError>& dialog = instance();
    const bool created = dialog.isNull();
    if (created)
        dialog = new frmError;
    if (created) {
        platform::centreOnScreen(dialog);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->Error->setPlainText(description);
    dialog->ErrorNum->setText(number);
    return dialog;
}

// The blank is added whatever the sign: 53 gives " 53" and -5 gives " -5".
QString errorNumberText(int number) {
    return u' ' + QString::number(number);
}

} // namespace controls
