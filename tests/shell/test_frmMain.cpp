#include "compression/Form1.h"
#include "compression/Form5.h"
#include "controls/PictureBox.h"
#include "notes/frmEdit.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "shell/frmMain.h"
#include "tests/support/Screenshots.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using controls::PictureBox;
using shell::frmMain;

// The main menu run from a folder of its own, with the end of the program and the message box
// observed instead of taking effect.
class TestFrmMain : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    platform::fakes::MessageBoxes boxes_;
    QList<int> ends_;

    QImage face(const char* name) const { return QImage(folder_->filePath(QString::fromLatin1(name))); }

    std::unique_ptr<frmMain> shownMenu() {
        auto menu = std::make_unique<frmMain>();
        if (!menu->load())
            return menu;
        menu->show();
        if (!QTest::qWaitForWindowExposed(menu.get()))
            qFatal("menu not exposed");
        return menu;
    }

    bool showsNormalFaces(const frmMain& menu) const {
        return menu.XpB1->picture() == face("sys1.dat") && menu.XpB2->picture() == face("sys11.dat") &&
               menu.xpb3->picture() == face("sys9.dat") && menu.XpB4->picture() == face("sys7.dat") &&
               menu.XpB5->picture() == face("sys5.dat");
    }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        const QDir built(QCoreApplication::applicationDirPath());
        for (const QString& name : built.entryList({QStringLiteral("sys*.dat")}))
            QVERIFY(QFile::copy(built.filePath(name), folder_->filePath(name)));
        platform::setProgramFolderForTests(folder_->path());
        boxes_.shown.clear();
        ends_.clear();
        platform::setMessageBoxes(&boxes_);
        platform::setProgramEnd([this](int code) { ends_.append(code); });
        frmMain::setSplashForTests([] {});
    }

    void cleanup() {
        platform::setProgramEnd({});
        platform::setMessageBoxes(nullptr);
        platform::setProgramFolderForTests(QString());
    }

    void layoutAndNormalFacesAtLoad() {
        auto menu = shownMenu();
        QCOMPARE(menu->windowTitle(), QStringLiteral("Зорвикс"));
        QCOMPARE(menu->size(), QSize(289, 360));
        QCOMPARE(menu->XpB1->geometry(), QRect(48, 48, 201, 41));
        QCOMPARE(menu->XpB5->geometry(), QRect(80, 264, 145, 33));
        QCOMPARE(menu->Label1->text(), QStringLiteral("velmora"));
        QVERIFY(showsNormalFaces(*menu));
        QVERIFY(ends_.isEmpty());
    }

    void hoverFollowsTheMouse() {
        auto menu = shownMenu();
        QTest::mouseMove(menu->XpB1, QPoint(10, 10));
        QCOMPARE(menu->XpB1->picture(), face("sys2.dat"));

        // Straight onto another button: the first keeps its hover face.
        QTest::mouseMove(menu->XpB2, QPoint(10, 10));
        QCOMPARE(menu->XpB2->picture(), face("sys12.dat"));
        QCOMPARE(menu->XpB1->picture(), face("sys2.dat"));

        // The heading label restores nothing.
        QTest::mouseMove(menu->Label1, QPoint(5, 5));
        QCOMPARE(menu->XpB1->picture(), face("sys2.dat"));
        QCOMPARE(menu->XpB2->picture(), face("sys12.dat"));

        // The bare background restores every face.
        QTest::mouseMove(menu.get(), QPoint(5, 150));
        QVERIFY(showsNormalFaces(*menu));
    }

    void facesAreReadAnewAtEveryMove() {
        auto menu = shownMenu();
        QVERIFY(QFile::remove(folder_->filePath("sys6.dat")));
        QVERIFY(QFile::copy(folder_->filePath("sys2.dat"), folder_->filePath("sys6.dat")));
        QTest::mouseMove(menu->XpB5, QPoint(3, 3));
        QCOMPARE(menu->XpB5->picture(), face("sys2.dat"));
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
        QTRY_VERIFY(opened->isVisible());
        QVERIFY(!menu->isVisible());
        QVERIFY(ends_.isEmpty());
        opened->hide();
    }

    void editorIsOneWindowKeptAcrossVisits() {
        auto menu = shownMenu();
        QTest::mouseMove(menu->XpB1, QPoint(4, 4));
        QTest::mouseClick(menu->XpB1, Qt::LeftButton);
        notes::frmEdit* first = menu->editor();
        QVERIFY(first->isVisible());
        emit first->mainWindowRequested();
        QVERIFY(menu->isVisible());
        // Back from the editor, the clicked button still shows its hover face.
        QCOMPARE(menu->XpB1->picture(), face("sys2.dat"));
        first->hide();
        QTest::mouseClick(menu->XpB1, Qt::LeftButton);
        QCOMPARE(menu->editor(), first);
        QVERIFY(first->isVisible());
        first->hide();
    }

    void exitButtonAndCloseBoxEndTheProgram() {
        auto menu = shownMenu();
        QTest::mouseClick(menu->XpB4, Qt::RightButton);
        QCOMPARE(ends_, QList<int>{0});
        menu->close();
        QCOMPARE(ends_, (QList<int>{0, 0}));
        QVERIFY(boxes_.shown.isEmpty());
    }

    void unreadableFaceEndsTheProgram_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::addColumn<int>("number");
        QTest::newRow("missing at load") << "sys9.dat" << QByteArray() << 53;
        QTest::newRow("not a picture at load") << "sys7.dat" << QByteArray("plain text") << 481;
    }

    void unreadableFaceEndsTheProgram() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, number);
        QVERIFY(QFile::remove(folder_->filePath(file)));
        if (!content.isEmpty()) {
            QFile broken(folder_->filePath(file));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(content);
        }
        frmMain menu;
        QVERIFY(!menu.load());
        QCOMPARE(ends_.size(), 1);
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].caption, platform::applicationTitle());
        QVERIFY2(boxes_.shown[0].text.contains(QString::number(number)), qPrintable(boxes_.shown[0].text));
        QVERIFY(boxes_.shown[0].text.contains(platform::standardDescription(number)));
    }

    void faceRemovedWhileRunningEndsAtTheNextMove() {
        auto menu = shownMenu();
        QVERIFY(QFile::remove(folder_->filePath("sys12.dat")));
        QTest::mouseMove(menu->XpB1, QPoint(4, 4));
        QVERIFY(ends_.isEmpty());
        QTest::mouseMove(menu->XpB2, QPoint(4, 4));
        QCOMPARE(ends_.size(), 1);
        QVERIFY(boxes_.shown.value(0).text.contains(u"53"));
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
