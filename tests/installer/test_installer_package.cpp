/*
 * Checks the built installer package in two ways: in process, by clicking through the wizard into
 * a temporary folder, and as a separate setup process that only has to prepare the default folder.
 * The copy plan is the yardstick for both ends, since its sources must match the package's files
 * folder and its targets the installed folder, byte for byte. No test relies on the result of
 * another. Around each one, init and cleanup swap in a message box recorder and a program end
 * recorder, so an error box or an attempt to quit becomes data to check.
 */
#include "installer/CopyPlan.h"
#include "installer/frmSplash.h"
#include "installer/start.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "platform/ProgramEnd.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestFiles.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using installer::PlanEntry;
using testsupport::readFile;

// The installer package as the build lays it out: the wizard installs it into a temporary
// folder and the installed zorvix runs from there.
class TestInstallerPackage : public QObject {
    Q_OBJECT

private:
    // The build must define this macro as a string literal, because QStringLiteral accepts nothing
    // else.
    const QString package_ = QStringLiteral(ZORVIX_PACKAGE_DIR);
    platform::fakes::MessageBoxes boxes_;
    // Exit codes passed to the program end hook, in call order; empty means nothing asked to end
    // the program.
    QList<int> ends_;

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("setup")); }

    void init() {
        boxes_.shown.clear();
        ends_.clear();
        platform::setMessageBoxes(&boxes_);
        platform::setProgramEnd([this](int code) { ends_.append(code); });
    }

    void cleanup() {
        // The hook captures this test object and the box pointer refers to its member, so both are
        // withdrawn before the object can go away.
        platform::setProgramEnd({});
        platform::setMessageBoxes(nullptr);
    }

    void packageHoldsTheBuiltProgramAndEveryPicture() {
        const QFileInfo setup(package_ + "/" + ZORVIX_PACKAGE_SETUP);
        QVERIFY2(setup.isFile() && setup.isExecutable(), qPrintable(setup.filePath()));
        // The package is fresh: every source is the one just built beside this test.
        const QDir built(QCoreApplication::applicationDirPath());
        QStringList inFiles = QDir(package_ + "/files").entryList(QDir::Files);
        QStringList expected;
        for (const PlanEntry& entry : installer::copyPlan()) {
            expected << entry.source;
            QCOMPARE(readFile(package_ + "/files/" + entry.source), readFile(built.filePath(entry.source)));
        }
        // The plan has its own order, so both lists are sorted first. Equality then catches a file
        // missing from the package as well as one the plan does not name.
        inFiles.sort();
        expected.sort();
        QCOMPARE(inFiles, expected);
        // Equal bytes say nothing about permissions, so the executable flag needs its own check.
        QVERIFY(QFileInfo(package_ + "/files/" + installer::mainProgramName()).isExecutable());
        for (const char* name : {"118.bmp", "win.bmp", "132.bmp"})
            QCOMPARE(readFile(package_ + "/setup/" + name),
                     readFile(QStringLiteral(ZORVIX_SOURCE_DIR "/resources/setup/") + name));
    }

    void wizardInstallsThePackageAndTheInstalledProgramRuns() {
        QTemporaryDir home;
        // The temporary folder exists, but the chosen folder inside it does not yet.
        const QString chosen = home.filePath("zorvyx");
        installer::frmSplash wizard(package_, chosen);
        QVERIFY(wizard.load());
        // Ticks the launcher by hand, so the test does not depend on a timer to get past the
        // splash stage.
        for (int i = 0; i < installer::start::kTicks; ++i)
            wizard.launcher()->tick();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        const QList<QAbstractButton*> path = {wizard.Command2, wizard.Option1, wizard.Command4,
                                              wizard.Command7, wizard.Command6};
        // The order is the route through the wizard. Each button must be visible before its click,
        // so a page that fails to appear is reported at its own button.
        for (QAbstractButton* button : path) {
            QVERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // value(0) yields a default entry on an empty list, so building the message needs no box
        // to exist.
        QVERIFY2(boxes_.shown.isEmpty(), qPrintable(boxes_.shown.value(0).text));
        QVERIFY(wizard.Command8->isVisible());

        // File names are appended to this by plain concatenation below, so it must end in a
        // separator.
        const QString target = installer::targetFolderOf(chosen);
        QStringList installed = QDir(target).entryList(QDir::Files);
        QStringList expected;
        for (const PlanEntry& entry : installer::copyPlan()) {
            expected << entry.target;
            QCOMPARE(readFile(target + entry.target), readFile(package_ + "/files/" + entry.source));
        }
        installed.sort();
        expected.sort();
        QCOMPARE(installed, expected);

        // Headless: no display of any kind.
        QProcess zorvix;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An inherited QT_QPA_PLATFORM such as offscreen would hide a version query that wrongly
        // needs a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        zorvix.setProcessEnvironment(environment);
        // The parent folder is used rather than the install folder, so a relative path cannot find
        // the program's files by chance.
        zorvix.setWorkingDirectory(home.path());
        zorvix.start(target + installer::mainProgramName(), {QStringLiteral("--version")});
        QVERIFY2(zorvix.waitForFinished(30000), qPrintable(zorvix.errorString()));
        // The exit code has meaning only after a normal exit, so the status is compared first.
        QCOMPARE(zorvix.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zorvix.exitCode(), 0);
        QVERIFY2(zorvix.readAllStandardOutput().startsWith("zorvix "), "no version line");

#ifndef Q_OS_WIN
        // A window start loads the window library the plan put beside the program.
        QProcess windows;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        windows.setProcessEnvironment(environment);
        windows.setWorkingDirectory(home.path());
        windows.start(target + installer::mainProgramName(), {});
        QVERIFY2(windows.waitForStarted(), qPrintable(windows.errorString()));
        // The maps file lists resolved paths, so symbolic links in the temporary path must be
        // resolved before searching.
        const QByteArray library = QFileInfo(target + "zorvix-gui.so").canonicalFilePath().toUtf8();
        const auto mapped = [&] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(windows.processId()));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
        };
        // The wait also ends when the process stops, so a failed start is reported at once with
        // its error output instead of after 30 seconds. The second call to mapped tells the two
        // outcomes apart.
        QTRY_VERIFY_WITH_TIMEOUT(mapped() || windows.state() == QProcess::NotRunning, 30000);
        QVERIFY2(mapped(), windows.readAllStandardError().constData());
        windows.kill();
        windows.waitForFinished();
#endif

        // Every picture the installed program reads from its folder, under the names it asks for.
        for (const char* name :
             {"sys1.dat", "sys2.dat", "sys5.dat", "sys6.dat", "sys7.dat", "sys8.dat", "sys9.dat", "sys10.dat",
              "sys11.dat", "sys12.dat", "sys13.dat", "system.dat", "sys.dat"}) {
            const QImage picture =
                platform::loadPicture(platform::joinPath(target, QString::fromLatin1(name)));
            QVERIFY2(!picture.isNull(), name);
        }
        // The whole route up to the last page must not have asked to end the program.
        QVERIFY(ends_.isEmpty());
    }

    // The packaged setup finds its own folder and prepares the default folder. Its wizard waits
    // for a user, so the run is stopped once the folder is there.
    void packagedSetupPreparesTheDefaultFolder() {
        QTemporaryDir elsewhere;
        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifdef Q_OS_WIN
        // The fixed folder under c:\Program Files, on the window system the program ships with.
        // Made by this run only if it was not there; an installed copy is left alone.
        const QString folder = QDir::fromNativeSeparators(installer::defaultFolder());
        if (QFileInfo(folder).isDir() && !QDir().rmdir(folder))
            QSKIP("the default folder holds files already");
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
#else
        // "zorvyx" in the home folder.
        QTemporaryDir home;
        const QString folder = home.filePath("zorvyx");
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#endif
        setup.setProcessEnvironment(environment);
        // An unrelated working directory forces setup to locate the package from its own position.
        setup.setWorkingDirectory(elsewhere.path());
        setup.start(package_ + "/" + ZORVIX_PACKAGE_SETUP, QStringList());
        QVERIFY2(setup.waitForStarted(10000), qPrintable(setup.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder).isDir(), 20000);
        // Setup must still be waiting in its wizard; one that made the folder and then quit fails
        // here.
        QCOMPARE(setup.state(), QProcess::Running);
        setup.kill();
        QVERIFY(setup.waitForFinished(10000));
        // No button was clicked, so no file may have been copied yet.
        QVERIFY(QDir(folder).isEmpty());
#ifdef Q_OS_WIN
        QVERIFY(QDir().rmdir(folder));
#endif
    }
};

// The wizard is made of widgets, so this needs the main function that creates a full application
// object.
QTEST_MAIN(TestInstallerPackage)
#include "test_installer_package.moc"
