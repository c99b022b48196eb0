/*
 * Checks the platform's path helpers against tables of expected results and against real files in
 * temporary folders. Each _data slot feeds the test of the same name, one row per run. The lookup
 * that ignores case is tried by creating files first and then asking for one of them in other
 * letters. The drive rule runs on a fake list of roots and is built outside Windows only. The
 * program folder is state that outlives a test, so the test that replaces it puts it back before
 * it compares.
 */
#include "platform/Paths.h"
#include "platform/Services.h"
#include "tests/support/Fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tables are written with '/', the platform writes its own separator.
QString native(QString path) {
    return path.replace(u'/', platform::pathSeparator());
}

} // namespace

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void joinPathAddsOneSeparator_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::newRow("folder without separator") << "/home/user/notes"
                                                  << "a.kvr"
                                                  << "/home/user/notes/a.kvr";
        // The folder already ends in a separator, so a second one must not be added: the result is
        // the same as in the row above.
        QTest::newRow("folder with separator") << "/home/user/notes/"
                                               << "a.kvr"
                                               << "/home/user/notes/a.kvr";
        // The root is nothing but a separator, so it counts as a folder that already ends in one:
        // "/a.kvr", not "//a.kvr".
        QTest::newRow("root folder") << "/"
                                     << "a.kvr"
                                     << "/a.kvr";
        QTest::newRow("name with its own folder part") << "/base"
                                                       << "sub/sys1.dat"
                                                       << "/base/sub/sys1.dat";
        QTest::newRow("Cyrillic names") << QStringLiteral("/Заметки") << QStringLiteral("ключ.txt")
                                        << QStringLiteral("/Заметки/ключ.txt");
    }

    void joinPathAddsOneSeparator() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QCOMPARE(platform::joinPath(native(folder), native(name)), native(joined));
    }

    void resolveFindsTheNameInAnyCase_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found"); // empty: the path comes back as asked
        QTest::newRow("installed in other case") << QStringList{"System.dat"} << "system.dat"
                                                 << "System.dat";
        QTest::newRow("asked in capitals") << QStringList{"sys1.dat"} << "SYS1.DAT"
                                           << "sys1.dat";
        QTest::newRow("exact match") << QStringList{"sys.dat"} << "sys.dat"
                                     << "sys.dat";
#ifndef Q_OS_WIN
        // Only where names compare exactly can both exist side by side.
        QTest::newRow("exact match preferred, lower")
            << QStringList{"System.dat", "system.dat"} << "system.dat"
            << "system.dat";
        QTest::newRow("exact match preferred, upper")
            << QStringList{"system.dat", "System.dat"} << "System.dat"
            << "System.dat";
#endif
        QTest::newRow("Cyrillic in other case")
            << QStringList{QStringLiteral("Заметка.kvr")} << QStringLiteral("заметка.KVR")
            << QStringLiteral("Заметка.kvr");
        // No letter case turns "sys.dat" into "system.dat", so the empty expectation asks for the
        // path to come back unchanged.
        QTest::newRow("missing") << QStringList{"sys.dat"} << "system.dat"
                                 << "";
        // The whole name has to match: "system.dat.bak" begins with the asked name but is another
        // file.
        QTest::newRow("only a prefix matches") << QStringList{"system.dat.bak"} << "system.dat"
                                               << "";
    }

    void resolveFindsTheNameInAnyCase() {
        QFETCH(QStringList, present);
        QFETCH(QString, asked);
        QFETCH(QString, found);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& name : present) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file holds its own name, so reading it back at the end tells which of
            // "System.dat" and "system.dat" was really found.
            file.write(name.toUtf8());
        }
        // QTemporaryDir gives its path with '/', while the results are compared as plain strings,
        // so the folder is converted before anything is joined to it.
        const QString folder = QDir::toNativeSeparators(dir.path());
        const QString askedPath = platform::joinPath(folder, asked);
        const QString resolved = platform::resolveCaseInsensitive(askedPath);
        if (found.isEmpty()) {
            QCOMPARE(resolved, askedPath);
            return;
        }
#ifdef Q_OS_WIN
        QCOMPARE(resolved, askedPath); // the file system itself ignores case
#else
        QCOMPARE(resolved, platform::joinPath(folder, found));
        QFile file(resolved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), found.toUtf8());
#endif
    }

    void resolveLeavesAPathInAMissingFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The temporary folder exists but its child "missing" does not, so there is no folder
        // whose names could be searched. The path must come back as it was, not empty.
        const QString path = platform::joinPath(QDir::toNativeSeparators(dir.filePath("missing")), "sys.dat");
        QCOMPARE(platform::resolveCaseInsensitive(path), path);
    }

    void programFolderIsTheExecutablesUnlessReplaced() {
        QCOMPARE(platform::programFolder(), QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
        platform::setProgramFolderForTests(native("/elsewhere/zorvyx"));
        // Kept in a variable and compared only after the reset: a failing QCOMPARE leaves the slot
        // at once and would keep the replaced folder in force for later tests.
        const QString replaced = platform::programFolder();
        // An empty string lifts the replacement, as the last comparison of this test confirms.
        platform::setProgramFolderForTests(QString());
        QCOMPARE(replaced, native("/elsewhere/zorvyx"));
        QCOMPARE(platform::programFolder(), QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    }

#ifndef Q_OS_WIN
    void driveOfIsTheLongestRootHoldingThePath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive");
        QTest::newRow("on the system drive") << "/home/user/a.kvr"
                                             << "/";
        QTest::newRow("the root itself") << "/"
                                         << "/";
        // Both "/" and "/media/usb" hold this path; the longer root wins.
        QTest::newRow("inside a mounted volume") << "/media/usb/notes/a.kvr"
                                                 << "/media/usb";
        QTest::newRow("the mount point itself") << "/media/usb"
                                                << "/media/usb";
        // "/media/usbstick" begins with the characters of "/media/usb" but no separator follows
        // them, so only "/" holds the path.
        QTest::newRow("a sibling sharing a prefix") << "/media/usbstick/a.kvr"
                                                    << "/";
        // A root comes back exactly as it is listed, here with its trailing separator.
        QTest::newRow("root written with a separator") << "/mnt/data/a"
                                                       << "/mnt/data/";
        // The path is one character shorter than the listed root "/mnt/data/", so a bare prefix
        // test would miss it and answer "/".
        QTest::newRow("that root without its separator") << "/mnt/data"
                                                         << "/mnt/data/";
        // The dots are resolved before the roots are compared: the path means "/media/a.kvr",
        // which is outside "/media/usb".
        QTest::newRow("dot-dot leaves the volume") << "/media/usb/../a.kvr"
                                                   << "/";
    }

    void driveOfIsTheLongestRootHoldingThePath() {
        QFETCH(QString, path);
        QFETCH(QString, drive);
        platform::fakes::Drives drives;
        drives.roots = {"/", "/media/usb", "/mnt/data/"};
        QCOMPARE(drives.driveOf(path), drive);
    }
#endif
};

// The main function without a GUI still creates a QCoreApplication, which applicationDirPath()
// needs, and asks for no display.
QTEST_GUILESS_MAIN(TestPaths)
#include "test_paths.moc"
