/*
 * Checks that a value in the per-user settings file is read as it was typed, whatever the
 * encoding, line ends, quotes or blanks around it. Each row holds the raw bytes of a file and the
 * value expected from it; the test writes the bytes below a temporary folder and asks
 * platform::settings() for the value. The folder has to be redirected in initTestCase(), before
 * the first read, or the lookup would not go to the test's own file.
 */
#include "platform/CodePage.h"
#include "platform/QtText.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The per-user settings file as a user writes it by hand, read back through the real store.
class TestSettings : public QObject {
    Q_OBJECT

private:
    // Shared by the rows, so each run has to replace the file that the one before it left.
    QTemporaryDir dir_;

    static QByteArray cp1251(const QString& text) {
        return platform::qtBytes(platform::toCp1251(platform::utf16(text)));
    }

    static QByteArray utf16WithMark(const QString& text) {
        // FF FE announces little-endian units. The units are then copied as they lie in memory,
        // two bytes each, which fits that mark on a little-endian machine.
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }

    void valueReadAsWritten_data() {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::addColumn<QString>("value");
        // Backslashes followed by letters such as 'r' are the hard part: a reader that decodes
        // escapes would turn "\root" into a carriage return and "oot".
        const QString letter = QStringLiteral("C:\\users\\root\\Documents\\Письмо.txt");
        QTest::newRow("single backslashes, UTF-8")
            << ("[Setting]\r\nTe=" + letter.toUtf8() + "\r\n") << letter;
        QTest::newRow("UTF-8 with its mark") << ("\xEF\xBB\xBF[Setting]\r\nTe=" + letter.toUtf8()) << letter;
        QTest::newRow("Windows-1251, as Notepad saves on a Russian Windows")
            << cp1251("[Setting]\r\nTe=" + letter + "\r\n") << letter;
        QTest::newRow("UTF-16 with its mark")
            << utf16WithMark("[Setting]\r\nTe=" + letter + "\r\n") << letter;
        QTest::newRow("forward slashes")
            << QByteArray("[Setting]\nTe=/home/user/a b.txt\n") << QStringLiteral("/home/user/a b.txt");
        // In the file the value is "\\server\share\a b.txt" with its quotes. The quotes go, and
        // the two leading backslashes must not shrink to one.
        QTest::newRow("a share, quoted") << QByteArray("[Setting]\nTe=\"\\\\server\\share\\a b.txt\"\n")
                                         << QStringLiteral("\\\\server\\share\\a b.txt");
        // The "\t" in the file is a backslash and a letter and stays so, while the real blanks
        // around key and value are dropped.
        QTest::newRow("other case, blanks around")
            << QByteArray("[setting]\n  te  =  C:\\t\\x.txt  \n") << QStringLiteral("C:\\t\\x.txt");
        QTest::newRow("the first of two, after another section")
            << QByteArray("[Other]\nTe=wrong\n[Setting]\n; Te=commented\nKey=other\nTe=C:\\a\nTe=C:\\b\n")
            << QStringLiteral("C:\\a");
        QTest::newRow("only in another section") << QByteArray("[Other]\nTe=C:\\x\n") << QString();
        QTest::newRow("no file") << QByteArray() << QString();
    }

    void valueReadAsWritten() {
        QFETCH(QByteArray, file);
        QFETCH(QString, value);
        const QString folder = dir_.filePath(QStringLiteral("zorvix-settings"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/zorvix-settings.ini");
        // The result is ignored because there may be nothing to remove. For the row without a file
        // this removal is the whole preparation.
        QFile::remove(path);
        if (!file.isEmpty()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(file), file.size());
        }
        QCOMPARE(platform::settings().value(QStringLiteral("zorvix-settings"), QStringLiteral("Setting"),
                                            QStringLiteral("Te"), QString()),
                 value);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
