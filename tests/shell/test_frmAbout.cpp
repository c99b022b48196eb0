#include "Fixture.h"

#include "controls/PictureBox.h"
#include "shell/frmAbout.h"
#include "shell/frmMain.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <functional>

using shell::frmAbout;

namespace {

// Counts the About dialogs that were shown.
class ShowCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<frmAbout*>(watched))
            ++shown;
        return false;
    }
};

// Runs act on the modal About dialog once its loop is running; closes whatever is still modal
// afterwards so that a failed check cannot hang the test.
void whileModal(std::function<void(frmAbout*)> act) {
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* about = qobject_cast<frmAbout*>(modal))
            act(about);
        else
            QTest::qFail("no modal About dialog", __FILE__, __LINE__);
        if (modal && QApplication::activeModalWidget() == modal)
            modal->close();
    });
}

QPoint centreOf(const QWidget* control, const QWidget* window) {
    return control->mapTo(window, control->rect().center());
}

// Moves the pointer onto a point of the dialog. The window system drops a move to where the
// pointer already is (an earlier test may have left it there), so it comes from a pixel aside.
void moveTo(QWindow* window, QPoint point) {
    QTest::mouseMove(window, point - QPoint(1, 1));
    QTest::mouseMove(window, point);
}

} // namespace

class TestFrmAbout : public QObject {
    Q_OBJECT

    Fixture fixture_;

    std::unique_ptr<frmAbout> shownAbout() {
        auto about = std::make_unique<frmAbout>();
        about->load();
        about->show();
        if (!QTest::qWaitForWindowExposed(about.get()))
            qFatal("About dialog not exposed");
        return about;
    }

    QImage normalFace() const { return fixture_.picture("system.dat"); }
    QImage hoverFace() const { return fixture_.picture("sys.dat"); }

private slots:
    void init() { fixture_.setUp(); }
    void cleanup() { fixture_.tearDown(); }

    void windowAndControls() {
        auto about = shownAbout();
        QVERIFY(about->windowTitle().isEmpty());
        QVERIFY(!about->windowIcon().isNull());
        const Qt::WindowFlags flags = about->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(about->minimumSize(), QSize(295, 261));
        QCOMPARE(about->maximumSize(), QSize(295, 261));
        QCOMPARE(about->Frame2->geometry(), QRect(8, 8, 281, 81));
        // Inside the frame, beside the version label, the same white as the label's own box.
        const QImage frame = about->Frame2->grab().toImage();
        const QImage label = about->Label1->grab().toImage();
        QCOMPARE(frame.pixelColor(270, 64), label.pixelColor(label.width() - 2, label.height() / 2));
        QCOMPARE(frame.pixelColor(270, 64), platform::color(0x80000014));
        QCOMPARE(about->Image1->parentWidget(), about->Frame2);
        QVERIFY(!about->Image1->pixmap().isNull());
        QCOMPARE(about->Label2->text(), QStringLiteral("Программа предназначена для шифровки и поковки"));
        // Wrapped within its width, tall enough for every line.
        QCOMPARE(about->Label2->width(), 218);
        QVERIFY(about->Label2->height() >= about->Label2->heightForWidth(218));
        QCOMPARE(about->Label1->text(), QStringLiteral("Версия 1.00"));
        QVERIFY(about->Label1->font().bold());
        QCOMPARE(about->Picture1->geometry(), QRect(120, 208, 65, 41));
        QCOMPARE(about->Picture1->picture(), normalFace());
    }

    void releaseOnThePictureCloses_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    void releaseOnThePictureCloses() {
        QFETCH(Qt::MouseButton, button);
        auto about = shownAbout();
        QSignalSpy finished(about.get(), &QDialog::finished);
        QTest::mouseClick(about->windowHandle(), button, {}, centreOf(about->Picture1, about.get()));
        QVERIFY(!about->isVisible());
        QCOMPARE(finished.size(), 1);
    }

    // Press and release go through the window, so the mouse grab of the press decides who gets
    // the release, as with a real mouse.
    void pressOnThePictureReleaseElsewhereCloses_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("releasedOver"); // a control, or "" for outside the dialog
        QTest::newRow("left, over the frame") << Qt::LeftButton << "Frame2";
        QTest::newRow("right, over the version") << Qt::RightButton << "Label1";
        QTest::newRow("left, outside the dialog") << Qt::LeftButton << "";
    }

    void pressOnThePictureReleaseElsewhereCloses() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, releasedOver);
        auto about = shownAbout();
        QSignalSpy finished(about.get(), &QDialog::finished);
        QWindow* window = about->windowHandle();
        const QPoint release = releasedOver.isEmpty()
                                   ? QPoint(-40, about->height() + 30)
                                   : centreOf(about->findChild<QWidget*>(releasedOver), about.get());
        QTest::mousePress(window, button, {}, centreOf(about->Picture1, about.get()));
        QTest::mouseMove(window, release);
        QVERIFY(about->isVisible());
        QTest::mouseRelease(window, button, {}, release);
        QVERIFY(!about->isVisible());
        QCOMPARE(finished.size(), 1);
    }

    void releaseOfAPressElsewhereKeepsTheDialog_data() {
        QTest::addColumn<QString>("pressedOver"); // "" for the bare background
        QTest::newRow("background") << "";
        QTest::newRow("frame") << "Frame2";
        QTest::newRow("description") << "Label2";
    }

    void releaseOfAPressElsewhereKeepsTheDialog() {
        QFETCH(QString, pressedOver);
        auto about = shownAbout();
        QSignalSpy finished(about.get(), &QDialog::finished);
        QWindow* window = about->windowHandle();
        const QPoint press = pressedOver.isEmpty()
                                 ? QPoint(20, 150)
                                 : centreOf(about->findChild<QWidget*>(pressedOver), about.get());
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        QTest::mouseRelease(window, Qt::LeftButton, {}, centreOf(about->Picture1, about.get()));
        QVERIFY(about->isVisible());
        QCOMPARE(finished.size(), 0);
    }

    void facesFollowTheMouse() {
        auto about = shownAbout();
        QWindow* window = about->windowHandle();
        moveTo(window, centreOf(about->Picture1, about.get()));
        QCOMPARE(about->Picture1->picture(), hoverFace());

        // Straight onto the frame and the controls in it: the hover face stays.
        for (QWidget* control :
             {static_cast<QWidget*>(about->Frame2), static_cast<QWidget*>(about->Image1),
              static_cast<QWidget*>(about->Label2), static_cast<QWidget*>(about->Label1)}) {
            QTest::mouseMove(window, centreOf(control, about.get()));
            QVERIFY2(about->Picture1->picture() == hoverFace(), qPrintable(control->objectName()));
        }

        // The bare background restores the normal face.
        QTest::mouseMove(window, QPoint(20, 150));
        QCOMPARE(about->Picture1->picture(), normalFace());

        // Each face is read anew from its file.
        fixture_.spoil(QStringLiteral("sys.dat"), QByteArray());
        QVERIFY(QFile::copy(fixture_.path("sys1.dat"), fixture_.path("sys.dat")));
        moveTo(window, centreOf(about->Picture1, about.get()));
        QCOMPARE(about->Picture1->picture(), fixture_.picture("sys1.dat"));
    }

    void eachOpeningStartsAfresh() {
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        int openings = 0;
        auto hoverThenClose = [&](frmAbout* about) {
            ++openings;
            QCOMPARE(about->parentWidget(), &owner);
            QCOMPARE(about->windowModality(), Qt::ApplicationModal);
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            // Centred as a whole, give or take the window frame.
            QVERIFY((about->frameGeometry().center() - screen.center()).manhattanLength() <= 4);
            QCOMPARE(about->Picture1->picture(), normalFace());
            QWindow* window = about->windowHandle();
            const QPoint picture = centreOf(about->Picture1, about);
            moveTo(window, picture);
            QCOMPARE(about->Picture1->picture(), hoverFace());
            QTest::mouseClick(window, Qt::RightButton, {}, picture);
        };
        whileModal(hoverThenClose);
        shell::showAbout(&owner);
        whileModal(hoverThenClose);
        shell::showAbout(&owner);
        QCOMPARE(openings, 2);
        // Closing destroyed each dialog.
        QVERIFY(owner.findChildren<frmAbout*>().isEmpty());
        QVERIFY(fixture_.ends.isEmpty());
    }

    void closeBoxCloses() {
        QWidget owner;
        whileModal([](frmAbout* about) { about->close(); });
        shell::showAbout(&owner);
        QVERIFY(owner.findChildren<frmAbout*>().isEmpty());
    }

    // An opening whose normal face cannot be read shows nothing: the failure goes to the caller,
    // which ignores it, and the program goes on without a message.
    void unreadableNormalFaceAtOpeningShowsNoDialog_data() {
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::addColumn<int>("number");
        QTest::newRow("missing") << QByteArray() << 53;
        QTest::newRow("not a picture") << QByteArray("no picture here") << 481;
    }

    void unreadableNormalFaceAtOpeningShowsNoDialog() {
        QFETCH(QByteArray, content);
        QFETCH(int, number);
        fixture_.spoil(QStringLiteral("system.dat"), content);
        ShowCounter counter;
        qApp->installEventFilter(&counter);
        QWidget owner;
        try {
            shell::showAbout(&owner);
            QFAIL("the opening did not fail");
        } catch (const platform::RuntimeError& error) {
            QCOMPARE(error.number(), number);
        }

        // Through the main menu's button: the menu stays as it was and the program goes on.
        shell::frmMain::setSplashForTests([] {});
        shell::frmMain menu;
        QVERIFY(menu.load());
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::mouseClick(menu.XpB5, Qt::LeftButton);
        shell::frmMain::setSplashForTests({});
        qApp->removeEventFilter(&counter);

        QCOMPARE(counter.shown, 0);
        QVERIFY(menu.isVisible());
        QVERIFY(menu.findChildren<frmAbout*>().isEmpty());
        QVERIFY(fixture_.boxes.shown.isEmpty());
        QVERIFY(fixture_.ends.isEmpty());
    }

    void unreadableFaceOnAMoveEndsTheProgram_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("overPicture");
        QTest::addColumn<int>("number");
        QTest::newRow("hover face missing") << "sys.dat" << QByteArray() << true << 53;
        QTest::newRow("normal face not a picture") << "system.dat" << QByteArray("text") << false << 481;
    }

    void unreadableFaceOnAMoveEndsTheProgram() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, overPicture);
        QFETCH(int, number);
        auto about = shownAbout();
        fixture_.spoil(file, content);
        // From the frame, where a move reads nothing, to where it reads the spoilt face.
        QWindow* window = about->windowHandle();
        QTest::mouseMove(window, centreOf(about->Frame2, about.get()));
        QVERIFY(fixture_.boxes.shown.isEmpty());
        QTest::mouseMove(window, overPicture ? centreOf(about->Picture1, about.get()) : QPoint(20, 150));
        fixture_.expectUnhandled(number);
    }

    void screenshot() {
        auto about = shownAbout();
        QVERIFY(testsupport::screenshot(about.get(), QStringLiteral("about.png")));
    }
};

QTEST_MAIN(TestFrmAbout)
#include "test_frmAbout.moc"
