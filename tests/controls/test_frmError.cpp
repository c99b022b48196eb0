/*
 * Checks the error dialog that ShowError() puts up: its texts and layout, its reuse while it is
 * still open, and its two buttons. Command1 destroys the dialog and lets the program go on, while
 * Command2 asks for the program's end. That request goes to a hook which init() replaces with a
 * recorder, so the test process survives it. Since an open dialog is reused with its state,
 * cleanup() deletes it to keep one test from affecting the next.
 */
#include "controls/frmError.h"
#include "platform/ProgramEnd.h"
#include "tests/support/Screenshots.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QtTest>

using controls::frmError;
using controls::ShowError;

class TestFrmError : public QObject {
    Q_OBJECT

private:
    // Exit codes received by the hook since init(), in order.
    QList<int> ends_;

private slots:
    void init() {
        ends_.clear();
        platform::setProgramEnd([this](int code) { ends_.append(code); });
    }

    void cleanup() {
        // Deleted directly, so it is gone before the next test without waiting for the event loop.
        // A dialog left over would bring along, for instance, a disabled Command2.
        if (frmError* dialog = frmError::current())
            delete dialog;
        // The recorder captures this object, so it is taken back after each test.
        platform::setProgramEnd({});
    }

    void showsTextsModelessAndCentred() {
        QWidget other;
        other.show();
        frmError* dialog = ShowError(QStringLiteral("Файл не найден"), controls::errorNumberText(53));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog->Error->toPlainText(), QStringLiteral("Файл не найден"));
        // The number's text starts with a space: 53 becomes " 53".
        QCOMPARE(dialog->ErrorNum->text(), QStringLiteral(" 53"));
        QVERIFY(dialog->Error->isReadOnly());
        QVERIFY(dialog->ErrorNum->isReadOnly());
        QVERIFY(dialog->Command2->isEnabled());
        QCOMPARE(dialog->size(), QSize(377, 159));
        // The number's box where the layout puts it, its caption clear of it.
        QCOMPARE(dialog->ErrorNum->geometry(), QRect(96, 104, 273, 19));
        auto* caption = dialog->findChild<QLabel*>(QStringLiteral("Label3"));
        QVERIFY(caption->width() >= caption->sizeHint().width());
        // QRect::right() is the last pixel inside, so with the box at x 96 the caption may end at
        // 91 at most, leaving four free pixels.
        QVERIFY(caption->geometry().right() + 4 < dialog->ErrorNum->x());
        const QRect screen = dialog->screen()->availableGeometry();
        // Whole-pixel centres are rounded, so a difference of one pixel is accepted.
        QVERIFY(qAbs(dialog->geometry().center().x() - screen.center().x()) <= 1);
    }

    void reuseReplacesTextsKeepsPlaceAndEndButtonState() {
        frmError* first = ShowError(QStringLiteral("Файл не существует."), QStringLiteral("75"));
        first->Command2->setEnabled(false);
        // Moved off centre, so that centring it again on the second call would show.
        first->move(first->pos() + QPoint(40, 30));
        const QPoint moved = first->pos();

        frmError* second = ShowError(QStringLiteral("Переполнение"), QStringLiteral(" 6"));
        QCOMPARE(second, first);
        QCOMPARE(second->pos(), moved);
        QCOMPARE(second->Error->toPlainText(), QStringLiteral("Переполнение"));
        QCOMPARE(second->ErrorNum->text(), QStringLiteral(" 6"));
        // Only the texts are replaced; a button disabled by the caller stays disabled.
        QVERIFY(!second->Command2->isEnabled());
    }

    void continueDestroysAndNextShowStartsAfresh() {
        // The dialog destroys itself, and QPointer turns null when that happens. The check below
        // retries because the deletion may wait for the event loop.
        QPointer<frmError> first = ShowError(QStringLiteral("a"), QStringLiteral("75"));
        first->Command2->setEnabled(false);
        QTest::mouseClick(first->Command1, Qt::LeftButton);
        QTRY_VERIFY(first.isNull());
        QVERIFY(ends_.isEmpty());

        // The state is checked rather than the address, which a new dialog could share with the
        // old one. Empty texts have to be accepted too.
        frmError* next = ShowError(QString(), QString());
        QVERIFY(next->Command2->isEnabled());
        QVERIFY(next->Error->toPlainText().isEmpty());
        QVERIFY(next->ErrorNum->text().isEmpty());
    }

    void endButtonEndsTheProgram() {
        frmError* dialog = ShowError(QStringLiteral("x"), QStringLiteral(" 5"));
        QTest::mouseClick(dialog->Command2, Qt::LeftButton);
        // Exactly one request, with exit code 0.
        QCOMPARE(ends_, QList<int>{0});
    }

    void longDescriptionWrapsAndScrolls() {
        QString text;
        // Forty sentences make about 1600 characters, far more than the box can show at once.
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Очень длинное описание ошибки, номер %1. ").arg(i);
        frmError* dialog = ShowError(text, QStringLiteral(" 57"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->Error->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The range is above zero only when the wrapped text is taller than the box.
        QVERIFY(dialog->Error->verticalScrollBar()->maximum() > 0);
        // Typing changes nothing.
        dialog->Error->setFocus();
        QTest::keyClicks(dialog->Error, "zzz");
        QCOMPARE(dialog->Error->toPlainText(), text);
    }

    // Each caption fits in its button with the font the window system gives "MS Sans Serif"
    // (DejaVu Sans here; under wine, with the windows platform, what wine substitutes).
    void captionsFitTheirButtons_data() {
        // Holds the button's object name, by which the test finds it; the row is named after the
        // caption.
        QTest::addColumn<QString>("button");
        QTest::newRow("Продолжить работу") << "Command1";
        QTest::newRow("Завершить работу") << "Command2";
    }

    void captionsFitTheirButtons() {
        QFETCH(QString, button);
        frmError* dialog = ShowError(QStringLiteral("x"), QStringLiteral(" 5"));
        auto* command = dialog->findChild<QPushButton*>(button);
        // initFrom() copies the widget's general state, such as its rectangle and font metrics,
        // but not the caption, so that is set separately.
        QStyleOptionButton option;
        option.initFrom(command);
        option.text = command->text();
        // The room the style leaves for the caption inside the button's frame and margins, which
        // is less than the button's width.
        const QRect contents =
            command->style()->subElementRect(QStyle::SE_PushButtonContents, &option, command);
        const int text = QFontMetrics(command->font()).horizontalAdvance(command->text());
        const QString measured = QStringLiteral("%1 in %2 pt: text %3 px, room %4 px")
                                     .arg(QFontInfo(command->font()).family())
                                     .arg(command->font().pointSizeF())
                                     .arg(text)
                                     .arg(contents.width());
        // Printed on success as well, so the log shows which font was really used and how much
        // room was left.
        qInfo("%s", qPrintable(measured));
        QVERIFY2(text <= contents.width(), qPrintable(measured));
        // Its place is the one designed.
        QCOMPARE(command->width(), 121);
    }

    void screenshot() {
        frmError* dialog = ShowError(QStringLiteral("Файл не найден"), controls::errorNumberText(53));
        // The picture is taken only once the dialog is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(testsupport::screenshot(dialog, QStringLiteral("error.png")));
    }
};

QTEST_MAIN(TestFrmError)
#include "test_frmError.moc"
