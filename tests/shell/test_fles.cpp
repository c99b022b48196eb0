#include "Fixture.h"

#include "controls/PictureBox.h"
#include "shell/fles.h"
#include "shell/frmMain.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <functional>

using shell::fles;

namespace {

const QString kFirstLine = QStringLiteral("загрузка..... кнопак");
const QString kSecondLine = QStringLiteral("загрузка...... фонов");

// A timer's timeout as if its interval had run out, without the wait.
void fire(QTimer* timer) {
    if (!QMetaObject::invokeMethod(timer, "timeout"))
        qFatal("cannot fire %s", qPrintable(timer->objectName()));
}

QStringList running(const fles& splash) {
    QStringList names;
    for (QTimer* timer : {splash.Timer1, splash.Timer2, splash.Timer3})
        if (timer->isActive())
            names << timer->objectName();
    return names;
}

QList<fles*> splashesAlive() {
    QList<fles*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* splash = qobject_cast<fles*>(window))
            found << splash;
    return found;
}

// Runs check on the modal splash once its loop is running. A splash the check left open, once
// what it posted has been delivered, fails the test and is closed so that it cannot hang it.
void whileModal(std::function<void(fles*)> check) {
    QTimer::singleShot(0, [check] {
        const QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (auto* splash = qobject_cast<fles*>(modal.data()))
            check(splash);
        else
            QTest::qFail("no modal splash", __FILE__, __LINE__);
        QMetaObject::invokeMethod(
            qApp,
            [modal] {
                if (modal && QApplication::activeModalWidget() == modal) {
                    QTest::qFail("the splash stayed open", __FILE__, __LINE__);
                    modal->close();
                }
            },
            Qt::QueuedConnection);
    });
}

// A key as the window system hands it over: delivered by the loop that is running. QTest's own
// key functions run a nested loop after the key, and on Windows that nested loop takes the
// wake-up a closing dialog gives its own loop, which then waits for a message that never comes.
void postKey(QWindow* window, Qt::Key key, const QString& text) {
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

} // namespace

class TestFles : public QObject {
    Q_OBJECT

    Fixture fixture_;

    std::unique_ptr<fles> shownSplash() {
        auto splash = std::make_unique<fles>();
        splash->load();
        splash->show();
        if (!QTest::qWaitForWindowExposed(splash.get()))
            qFatal("splash not exposed");
        return splash;
    }

private slots:
    void init() {
        fixture_.setUp();
        shell::frmMain::setSplashForTests({});
    }
    void cleanup() { fixture_.tearDown(); }

    void realIntervals() {
        fles splash;
        QCOMPARE(splash.Timer1->interval(), 10000);
        QCOMPARE(splash.Timer2->interval(), 4000);
        QCOMPARE(splash.Timer3->interval(), 4000);
        // Counting starts with the window, before it is shown.
        QCOMPARE(running(splash), (QStringList{"Timer1", "Timer2"}));
    }

    void windowAndBackground() {
        auto splash = shownSplash();
        QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(splash->windowType(), Qt::Tool); // no taskbar entry
        QCOMPARE(splash->client->size(), QSize(516, 260));
        QCOMPARE(splash->client->picture(), fixture_.picture("sys13.dat"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY((splash->geometry().center() - screen.center()).manhattanLength() <= 2);
        QCOMPARE(splash->Label1->text(), QStringLiteral("Загрузка......."));
        QCOMPARE(splash->Label1->pos(), QPoint(200, 16));
        // Sized to its text, and the text fits inside the window.
        QCOMPARE(splash->Label1->size(), splash->Label1->sizeHint());
        QVERIFY(splash->client->rect().contains(splash->Label1->geometry()));
        QCOMPARE(splash->Label2->geometry(), QRect(32, 200, 465, 25));
        QVERIFY(splash->Label2->text().isEmpty());
    }

    void scheduleOfTexts() {
        auto splash = shownSplash();
        QSignalSpy finished(splash.get(), &QDialog::finished);

        fire(splash->Timer2); // 4 s
        QCOMPARE(splash->Label2->text(), kFirstLine);
        QCOMPARE(running(*splash), (QStringList{"Timer1", "Timer3"}));

        fire(splash->Timer3); // 8 s
        QCOMPARE(splash->Label2->text(), kSecondLine);
        QCOMPARE(running(*splash), QStringList{"Timer1"});
        QVERIFY(splash->isVisible());
        QCOMPARE(finished.size(), 0);

        fire(splash->Timer1); // 10 s
        QVERIFY(!splash->isVisible());
        QCOMPARE(finished.size(), 1);
        QVERIFY(running(*splash).isEmpty());
    }

    void characterKeyCloses_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("secondsPassed"); // 0, 4 or 8
        QTest::addColumn<QString>("line");
        const auto none = Qt::KeyboardModifiers();
        QTest::newRow("letter before 4 s") << int(Qt::Key_A) << "a" << none << 0 << QString();
        QTest::newRow("capital with Shift")
            << int(Qt::Key_Z) << "Z" << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << QString();
        QTest::newRow("Cyrillic letter") << int(Qt::Key_unknown) << "ж" << none << 0 << QString();
        QTest::newRow("digit") << int(Qt::Key_7) << "7" << none << 0 << QString();
        QTest::newRow("punctuation") << int(Qt::Key_Period) << "." << none << 4 << kFirstLine;
        QTest::newRow("space") << int(Qt::Key_Space) << " " << none << 4 << kFirstLine;
        QTest::newRow("Enter") << int(Qt::Key_Return) << "\r" << none << 8 << kSecondLine;
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << "\r" << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0 << QString();
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b" << none << 8 << kSecondLine;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << "\x1b" << none << 0 << QString();
    }

    void characterKeyCloses() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, secondsPassed);
        QFETCH(QString, line);
        auto splash = shownSplash();
        QSignalSpy finished(splash.get(), &QDialog::finished);
        if (secondsPassed >= 4)
            fire(splash->Timer2);
        if (secondsPassed >= 8)
            fire(splash->Timer3);

        QTest::sendKeyEvent(QTest::Click, splash->windowHandle(), Qt::Key(key), text, modifiers);
        QVERIFY(!splash->isVisible());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(splash->Label2->text(), line);
        // Nothing of the schedule runs on after the close.
        QVERIFY(running(*splash).isEmpty());
    }

    void otherKeysKeepTheSplash_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const auto none = Qt::KeyboardModifiers();
        QTest::newRow("arrow") << int(Qt::Key_Left) << "" << none;
        QTest::newRow("function key") << int(Qt::Key_F1) << "" << none;
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << "" << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << ""
                                    << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Delete") << int(Qt::Key_Delete) << "\x7f" << none;
        QTest::newRow("Alt+letter") << int(Qt::Key_X) << "x" << Qt::KeyboardModifiers(Qt::AltModifier);
    }

    void otherKeysKeepTheSplash() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        auto splash = shownSplash();
        QSignalSpy finished(splash.get(), &QDialog::finished);
        QTest::sendKeyEvent(QTest::Click, splash->windowHandle(), Qt::Key(key), text, modifiers);
        QVERIFY(splash->isVisible());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(running(*splash), (QStringList{"Timer1", "Timer2"}));
    }

    void mouseClicksKeepTheSplash_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("left on the picture") << "client" << Qt::LeftButton << false;
        QTest::newRow("right on the heading") << "Label1" << Qt::RightButton << false;
        QTest::newRow("double on the second line") << "Label2" << Qt::LeftButton << true;
    }

    void mouseClicksKeepTheSplash() {
        QFETCH(QString, target);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, doubleClick);
        auto splash = shownSplash();
        QSignalSpy finished(splash.get(), &QDialog::finished);
        auto* widget = splash->findChild<QWidget*>(target);
        QVERIFY(widget);
        const QPoint at = widget->mapTo(splash.get(), widget->rect().center());
        if (doubleClick)
            QTest::mouseDClick(splash->windowHandle(), button, {}, at);
        else
            QTest::mouseClick(splash->windowHandle(), button, {}, at);
        QVERIFY(splash->isVisible());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(running(*splash), (QStringList{"Timer1", "Timer2"}));
    }

    void runSplashWaitsForTheClose_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("key") << true;
        QTest::newRow("ten seconds") << false;
    }

    void runSplashWaitsForTheClose() {
        QFETCH(bool, byKey);
        bool checked = false;
        whileModal([&](fles* splash) {
            checked = true;
            QCOMPARE(splash->windowModality(), Qt::ApplicationModal);
            QCOMPARE(splash->client->picture(), fixture_.picture("sys13.dat"));
            if (byKey)
                postKey(splash->windowHandle(), Qt::Key_Space, QStringLiteral(" "));
            else
                fire(splash->Timer1);
        });
        QVERIFY(shell::runSplash());
        QVERIFY(checked);
        // Closing destroyed it.
        QVERIFY(splashesAlive().isEmpty());
        QVERIFY(fixture_.boxes.shown.isEmpty());
        QVERIFY(fixture_.ends.isEmpty());
    }

    void unreadableBackgroundEndsTheProgram_data() {
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::addColumn<int>("number");
        QTest::newRow("missing") << QByteArray() << 53;
        QTest::newRow("text") << QByteArray("no picture here") << 481;
        QTest::newRow("cut short") << QByteArray("truncated") << 481;
    }

    void unreadableBackgroundEndsTheProgram() {
        QFETCH(QByteArray, content);
        QFETCH(int, number);
        if (content == "truncated")
            content = fixture_.truncated(QStringLiteral("sys13.dat"));
        fixture_.spoil(QStringLiteral("sys13.dat"), content);
        QVERIFY(!shell::runSplash());
        fixture_.expectUnhandled(number);
        QVERIFY(splashesAlive().isEmpty());
    }

    // The main window's load handling: the faces are set only once the splash has closed, and a
    // splash that ends the program sets none.
    void startUpWaitsForTheSplash() {
        shell::frmMain menu;
        bool checked = false;
        whileModal([&](fles* splash) {
            checked = true;
            QVERIFY(menu.XpB1->picture().isNull());
            QVERIFY(!menu.isVisible());
            fire(splash->Timer1);
        });
        QVERIFY(menu.load());
        QVERIFY(checked);
        QCOMPARE(menu.XpB1->picture(), fixture_.picture("sys1.dat"));
        QVERIFY(fixture_.ends.isEmpty());
    }

    void startUpStopsWhenTheSplashFails() {
        fixture_.spoil(QStringLiteral("sys13.dat"), QByteArray());
        shell::frmMain menu;
        QVERIFY(!menu.load());
        fixture_.expectUnhandled(53);
        QVERIFY(menu.XpB1->picture().isNull());
    }

    void screenshot() {
        auto splash = shownSplash();
        fire(splash->Timer2);
        fire(splash->Timer3);
        QVERIFY(testsupport::screenshot(splash.get(), QStringLiteral("splash.png")));
    }
};

QTEST_MAIN(TestFles)
#include "test_fles.moc"
