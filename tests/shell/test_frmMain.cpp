/*
 * Drives the main menu with the mouse and checks its layout, the change between normal and hover
 * faces, the windows its buttons open and the ways the program ends. The faces are picture files
 * in the folder that program_ prepares for each test, so a test can remove or replace one and
 * watch the menu react. Ends and message boxes are recorded in program_.ends and program_.boxes,
 * which lets a test go on after a fatal error and inspect it. Most tests begin with shownMenu();
 * the one about faces unreadable at load calls load() itself.
 */
#include "compression/Form1.h"
#include "compression/Form5.h"
#include "controls/PictureBox.h"
#include "notes/frmEdit.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "shell/frmMain.h"
#include "tests/shell/MenuFixture.h"
#include "tests/support/Screenshots.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include <memory>

using controls::PictureBox;
using shell::frmMain;

// The main menu run from a folder of its own, with the end of the program and the message box
// observed instead of taking effect.
class TestFrmMain : public QObject {
    Q_OBJECT

private:
    // Holds the picture files as well as the recorded ends and boxes, so the menus under test must
    // be made after init() has set it up.
    shelltesting::MenuFolder program_;

    // A menu that fails to load is handed back unshown. One that loads but does not appear stops
    // the program, since the mouse moves in the tests need a window on screen.
    std::unique_ptr<frmMain> shownMenu() {
        auto menu = std::make_unique<frmMain>();
        if (!menu->load())
            return menu;
        menu->show();
        if (!QTest::qWaitForWindowExposed(menu.get()))
            qFatal("menu not exposed");
        return menu;
    }

private slots:
    void init() { program_.setUp(); }

    void cleanup() { program_.tearDown(); }

    void layoutAndNormalFacesAtLoad() {
        auto menu = shownMenu();
        QCOMPARE(menu->windowTitle(), QStringLiteral("Зорвикс"));
        QCOMPARE(menu->size(), QSize(289, 360));
        QCOMPARE(menu->XpB1->geometry(), QRect(48, 48, 201, 41));
        QCOMPARE(menu->XpB5->geometry(), QRect(80, 264, 145, 33));
        QCOMPARE(menu->Label1->text(), QStringLiteral("velmora"));
        QVERIFY(program_.showsNormalFaces(*menu));
        QVERIFY(program_.ends.isEmpty());
    }

    void hoverFollowsTheMouse() {
        auto menu = shownMenu();
        QTest::mouseMove(menu->XpB1, QPoint(10, 10));
        QCOMPARE(menu->XpB1->picture(), program_.face("sys2.dat"));

        // Straight onto another button: the first keeps its hover face.
        QTest::mouseMove(menu->XpB2, QPoint(10, 10));
        QCOMPARE(menu->XpB2->picture(), program_.face("sys12.dat"));
        QCOMPARE(menu->XpB1->picture(), program_.face("sys2.dat"));

        // The heading label restores nothing.
        QTest::mouseMove(menu->Label1, QPoint(5, 5));
        QCOMPARE(menu->XpB1->picture(), program_.face("sys2.dat"));
        QCOMPARE(menu->XpB2->picture(), program_.face("sys12.dat"));

        // The bare background restores every face.
        QTest::mouseMove(menu.get(), QPoint(5, 150));
        // The point (5, 150) is bare background, left of the buttons: XpB1 starts at x 48 and XpB5
        // at x 80.
        QVERIFY(program_.showsNormalFaces(*menu));
    }

    void facesAreReadAnewAtEveryMove() {
        auto menu = shownMenu();
        // sys6.dat is the hover face of XpB5. It has to be removed first because QFile::copy()
        // refuses to overwrite a file. Showing sys2.dat's picture afterwards proves that the face
        // is not kept from load time.
        QVERIFY(QFile::remove(program_.path("sys6.dat")));
        QVERIFY(QFile::copy(program_.path("sys2.dat"), program_.path("sys6.dat")));
        QTest::mouseMove(menu->XpB5, QPoint(3, 3));
        QCOMPARE(menu->XpB5->picture(), program_.face("sys2.dat"));
    }

    void anyButtonOpensTheWorkingWindows_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Qt::MouseButton>("mouseButton");
        QTest::newRow("editor, left") << "XpB1" << Qt::LeftButton;
        QTest::newRow("editor, right") << "XpB1" << Qt::RightButton;
        QTest::newRow("pack, right") << "XpB2" << Qt::RightButton;
        QTest::newRow("unpack, middle") << "xpb3" << Qt::MiddleButton;
    }

    void anyButtonOpensTheWorkingWindows() {
        QFETCH(QString, button);
        QFETCH(Qt::MouseButton, mouseButton);
        auto menu = shownMenu();
        QTest::mouseClick(menu->findChild<PictureBox*>(button), mouseButton);
        QWidget* opened = button == u"XpB1"   ? static_cast<QWidget*>(menu->editor())
                          : button == u"XpB2" ? static_cast<QWidget*>(menu->packWindow())
                                              : static_cast<QWidget*>(menu->unpackWindow());
        // The menu must be gone once the window is up, whichever mouse button was used.
        QTRY_VERIFY(opened->isVisible());
        QVERIFY(!menu->isVisible());
        QVERIFY(program_.ends.isEmpty());
        opened->hide();
    }

    void editorIsOneWindowKeptAcrossVisits() {
        auto menu = shownMenu();
        QTest::mouseMove(menu->XpB1, QPoint(4, 4));
        QTest::mouseClick(menu->XpB1, Qt::LeftButton);
        notes::frmEdit* first = menu->editor();
        QVERIFY(first->isVisible());
        // Stands for the editor asking to go back. The signal is sent by hand, without the
        // editor's own closing, so the test hides the editor itself further down.
        emit first->mainWindowRequested();
        QVERIFY(menu->isVisible());
        // Back from the editor, the clicked button still shows its hover face.
        QCOMPARE(menu->XpB1->picture(), program_.face("sys2.dat"));
        first->hide();
        QTest::mouseClick(menu->XpB1, Qt::LeftButton);
        // The same pointer as before: a second visit reuses the window, and with it the note it
        // holds.
        QCOMPARE(menu->editor(), first);
        QVERIFY(first->isVisible());
        first->hide();
    }

    void exitButtonAndCloseBoxEndTheProgram() {
        auto menu = shownMenu();
        QTest::mouseClick(menu->XpB4, Qt::RightButton);
        QCOMPARE(program_.ends, QList<int>{0});
        menu->close();
        // Closing the window adds a second 0 to the one from the exit button. The parentheses keep
        // the comma in the braces from splitting the macro's arguments.
        QCOMPARE(program_.ends, (QList<int>{0, 0}));
        QVERIFY(program_.boxes.shown.isEmpty());
    }

    void unreadableFaceEndsTheProgram_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::addColumn<int>("number");
        // The number is the error that the message box must report: 53 for a file that is gone,
        // 481 for one that is there but holds no picture.
        QTest::newRow("missing at load") << "sys9.dat" << QByteArray() << 53;
        QTest::newRow("not a picture at load") << "sys7.dat" << QByteArray("plain text") << 481;
    }

    void unreadableFaceEndsTheProgram() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, number);
        QVERIFY(QFile::remove(program_.path(file)));
        if (!content.isEmpty()) {
            QFile broken(program_.path(file));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(content);
        }
        // Built directly and not shown, because the failure of load() is itself the result under
        // test.
        frmMain menu;
        QVERIFY(!menu.load());
        QCOMPARE(program_.ends.size(), 1);
        QCOMPARE(program_.boxes.shown.size(), 1);
        QCOMPARE(program_.boxes.shown[0].caption, platform::applicationTitle());
        QVERIFY2(program_.boxes.shown[0].text.contains(QString::number(number)),
                 qPrintable(program_.boxes.shown[0].text));
        QVERIFY(program_.boxes.shown[0].text.contains(platform::standardDescription(number)));
    }

    void faceRemovedWhileRunningEndsAtTheNextMove() {
        auto menu = shownMenu();
        QVERIFY(QFile::remove(program_.path("sys12.dat")));
        // Hovering over XpB1 reads its own hover face, sys2.dat, so the missing sys12.dat does no
        // harm until the mouse reaches XpB2.
        QTest::mouseMove(menu->XpB1, QPoint(4, 4));
        QVERIFY(program_.ends.isEmpty());
        QTest::mouseMove(menu->XpB2, QPoint(4, 4));
        QCOMPARE(program_.ends.size(), 1);
        // value(0) gives a default entry when the list is empty, so a missing box fails the check
        // instead of reading past the end.
        QVERIFY(program_.boxes.shown.value(0).text.contains(u"53"));
    }

    void screenshots() {
        auto menu = shownMenu();
        QVERIFY(testsupport::screenshot(menu.get(), QStringLiteral("main.png")));
        QTest::mouseMove(menu->XpB2, QPoint(6, 6));
        QVERIFY(testsupport::screenshot(menu.get(), QStringLiteral("main-hover.png")));
    }
};

QTEST_MAIN(TestFrmMain)
#include "test_frmMain.moc"
