/*
 * Runs the open and save operations for encrypted and plain text notes on files in a temporary
 * folder, then checks what reached the windows and what is on the disk. A test fills the chooser's
 * fields in the order name, key, full path, folder, and hands them over with a FakeHost, which
 * turns the calls that change the windows into strings. Comparing the joined strings checks the
 * order of the steps as well as their content. The tests share the folder, the key locale and the
 * write failure switch, so the fixture methods set these to a known state around the tests.
 */
#include "notes/NoteFormats.h"
#include "notes/NoteOperations.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace notes;

using testsupport::put;
using testsupport::readFile;

namespace {

// The windows as the operations see them, recording every call in order. The Key field keeps
// the chooser's rules: an assigned text is cut to the limit, and every change sets the limit to 5.
class FakeHost : public NoteHost {
public:
    QString note;
    QString keyText;
    // Applies to the next setKeyText() only, which puts it back to 5.
    int keyLimit = 5;
    // One string for each change asked of the windows, oldest first. Joined with commas it is
    // compared with literals such as kSaved, so a changed wording here must be changed there too.
    QStringList calls;

    // Leaves no entry in calls: reading the note changes nothing on the screen, so the tests do
    // not fix when or how often it happens.
    QString noteText() const override { return note; }
    // Records only that the note was replaced, not with what. Tests compare the note field for the
    // text, which keeps the call list short even for a long note.
    void replaceNoteText(const QString& text) override {
        note = text;
        calls << QStringLiteral("note");
    }
    void closeChooser() override { calls << QStringLiteral("close"); }
    void setBusy(bool busy) override { calls << (busy ? QStringLiteral("busy") : QStringLiteral("normal")); }
    void setKeyLimit(int limit) override {
        keyLimit = limit;
        calls << QStringLiteral("limit %1").arg(limit);
    }
    // Cuts first and resets the limit last. With the limit still at 5, the 13 characters of the
    // wrong key message would shrink to the first 5, and the recorded call would show the cut
    // text. An operation must therefore raise the limit directly before it sets a longer text.
    void setKeyText(const QString& text) override {
        keyText = text.left(keyLimit);
        calls << QStringLiteral("key ") + keyText;
        keyLimit = 5;
    }
    void showError(const QString& description, const QString& number, bool disableEnd) override {
        calls << QStringLiteral("error %1|%2|%3").arg(description, number, disableEnd ? "end off" : "end on");
    }
};

// Lets one data table mix the operations: a row names its operation and run() picks the function.
enum class Op { LoadEncrypted, SaveEncrypted, LoadText, SaveText };

// Has no default case, so a compiler that checks switches over enums can point here when Op gains
// a value.
void run(Op op, const ChooserFields& fields, NoteHost& host) {
    switch (op) {
    case Op::LoadEncrypted: return LoadEncryptedNote(fields, host);
    case Op::SaveEncrypted: return SaveEncryptedNote(fields, host);
    case Op::LoadText: return LoadTextNote(fields, host);
    case Op::SaveText: return SaveTextNote(fields, host);
    }
}

// Fixed separators for the keys in these tests, so that results do not depend on the regional
// settings of the machine. The dot is the decimal separator; the locale test further down uses a
// comma instead.
const platform::NumberLocale kDot{u'.', u','};

// A successful save: the pointer is back to normal before the chooser closes, and the note is not
// replaced.
const QString kSaved = QStringLiteral("busy,normal,close");
// A successful open differs from a save by one step: the note is replaced while the pointer is
// still busy.
const QString kLoaded = QStringLiteral("busy,note,normal,close");

// Builds the string that FakeHost::showError() records, so the two formats must stay the same. The
// number is text and is compared exactly: " 53" has a leading space, "75" has none.
QString errorCall(const char* description, const char* number, bool endOff) {
    return QStringLiteral("error %1|%2|%3")
        .arg(QString::fromUtf8(description), QString::fromUtf8(number), endOff ? "end off" : "end on");
}

} // namespace

// Lets Op be a column type for addColumn and QFETCH. The macro specializes a Qt template, so it
// has to stand outside any namespace, after the enum is complete.
Q_DECLARE_METATYPE(Op)

class TestNoteOperations : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run, deleted with the test object. Files left by one test would be
    // seen by the next, so init() removes them.
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would fail the
    // comparisons. Folders are not listed. QDir sorts by name, which the expected lists rely on.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase() { testing::setKeyLocale(&kDot); }
    void cleanupTestCase() { testing::setKeyLocale(nullptr); }
    // Qt Test calls this before each test function and again before each row of its data, so every
    // row starts without files.
    void init() {
        QVERIFY(dir_.isValid());
        for (const QString& name : entries())
            QFile::remove(path(name));
    }
    // Runs after a failed test as well. A failing QCOMPARE returns from the test method at once,
    // and without this the write failure could stay switched on for the tests that follow.
    void cleanup() { platform::testing::failWritesAfter(std::nullopt); }

    // Input that is turned down without any message: an empty name for all four operations, and an
    // empty or non-numeric key for the encrypted ones. The text operations have rows for the name
    // only, since they do not need a key.
    void refusedSilently_data() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("open encrypted, no name") << Op::LoadEncrypted << ""
                                                 << "300";
        QTest::newRow("open encrypted, no key") << Op::LoadEncrypted << "a.kvr"
                                                << "";
        QTest::newRow("open encrypted, key not numeric") << Op::LoadEncrypted << "a.kvr"
                                                         << "12a";
        QTest::newRow("open encrypted, the wrong key message") << Op::LoadEncrypted << "a.kvr"
                                                               << "Ключ не верен";
        QTest::newRow("save encrypted, no name") << Op::SaveEncrypted << ""
                                                 << "300";
        QTest::newRow("save encrypted, no key") << Op::SaveEncrypted << "a"
                                                << "";
        QTest::newRow("save encrypted, key not numeric") << Op::SaveEncrypted << "a"
                                                         << "abc";
        QTest::newRow("open text, no name") << Op::LoadText << ""
                                            << "300";
        QTest::newRow("save text, no name") << Op::SaveText << ""
                                            << "";
    }
    // The full path always points to an existing file, so an open with an empty name is refused
    // because of the name and not for want of a file. The save rows use the name "a", which would
    // lead to a.kvr, so the last comparison would notice an overwrite.
    void refusedSilently() {
        QFETCH(Op, op);
        QFETCH(QString, name);
        QFETCH(QString, key);
        put(path("a.kvr"), " 333 ");
        FakeHost host;
        host.note = QStringLiteral("kept");
        run(op, {name, key, path("a.kvr"), dir_.path()}, host);
        QCOMPARE(host.calls, QStringList());
        QCOMPARE(host.note, QStringLiteral("kept"));
        QCOMPARE(entries(), QStringList{"a.kvr"});
        QCOMPARE(readFile(path("a.kvr")), QByteArray(" 333 "));
    }

    // Save, then open what was saved: the bytes of the file and what each step shows.
    void encryptedSaveAndLoad_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("saveKey");
        QTest::addColumn<QString>("loadKey");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("loaded");
        // Each character code is combined with the key by exclusive or and written as a decimal
        // number with a space after it and a space or minus sign before it. For "a", 97 xor 300 is
        // 333; for "b", 98 xor 300 is 334.
        QTest::newRow("same key") << "ab"
                                  << "300"
                                  << "300" << QByteArray(" 333  334 ") << "ab";
        // A wrong key goes unnoticed when it differs only in the low 8 bits, because the results
        // still fit a character: 333 xor 301 is 96, the backtick, and 334 xor 301 is 99, "c".
        QTest::newRow("low 8 bits differ") << "ab"
                                           << "300"
                                           << "301" << QByteArray(" 333  334 ") << "`c";
        // The minus sign takes the place of the leading space: 97 xor -5 is -102 and 98 xor -5 is
        // -103.
        QTest::newRow("negative key") << "ab"
                                      << "-5"
                                      << "-5" << QByteArray("-102 -103 ") << "ab";
        QTest::newRow("exponent key") << "ab"
                                      << "3E2"
                                      << "300" << QByteArray(" 333  334 ") << "ab";
        // Key 0 leaves the codes as they are, so the file shows that the line break is stored as
        // two characters, 13 and 10.
        QTest::newRow("two lines") << "x\r\ny"
                                   << "0"
                                   << "0" << QByteArray(" 120  13  10  121 ") << "x\r\ny";
        QTest::newRow("empty note") << ""
                                    << "300"
                                    << "300" << QByteArray() << "";
        // The key is numeric, so it is not refused silently, and with no character to combine it
        // with, its size does not matter. The same key with a nonempty note or file gives the
        // overflow error in failuresAreReported.
        QTest::newRow("empty note, key beyond 32 bits") << ""
                                                        << "9E99"
                                                        << "9E99" << QByteArray() << "";
    }
    // The second half opens the file that the first half wrote, so the order matters. The loader
    // starts with another note, which makes the rows with an empty note prove that the old text is
    // really replaced.
    void encryptedSaveAndLoad() {
        QFETCH(QString, note);
        QFETCH(QString, saveKey);
        QFETCH(QString, loadKey);
        QFETCH(QByteArray, file);
        QFETCH(QString, loaded);
        FakeHost saver;
        saver.note = note;
        SaveEncryptedNote({"n", saveKey, dir_.path(), dir_.path()}, saver);
        QCOMPARE(saver.calls.join(u','), kSaved);
        QCOMPARE(entries(), QStringList{"n.kvr"});
        QCOMPARE(readFile(path("n.kvr")), file);

        FakeHost loader;
        loader.note = QStringLiteral("old note");
        LoadEncryptedNote({"n.kvr", loadKey, path("n.kvr"), dir_.path()}, loader);
        QCOMPARE(loader.calls.join(u','), kLoaded);
        QCOMPARE(loader.note, loaded);
    }

    // 333 xor 44 is 353, above 255 and so no character: the key is recognized as wrong. The limit
    // is raised to 13 before the message is set, the note stays as it was, and the chooser stays
    // open for another try.
    void wrongKeyGoesIntoTheKeyField() {
        put(path("n.kvr"), " 333  334 ");
        FakeHost host;
        host.note = QStringLiteral("old note");
        host.keyText = QStringLiteral("44");
        LoadEncryptedNote({"n.kvr", host.keyText, path("n.kvr"), dir_.path()}, host);
        QCOMPARE(host.calls.join(u','), QStringLiteral("busy,limit 13,key Ключ не верен,normal"));
        QCOMPARE(host.keyText, QString::fromStdU16String(std::u16string(kWrongKeyMessage)));
        // Back at 5 without a second limit call, because setting the text resets it.
        QCOMPARE(host.keyLimit, 5);
        QCOMPARE(host.note, QStringLiteral("old note"));

        // The message is no key: pressing the act button again does nothing.
        host.calls.clear();
        LoadEncryptedNote({"n.kvr", host.keyText, path("n.kvr"), dir_.path()}, host);
        QCOMPARE(host.calls, QStringList());
    }

    void keyLocaleIsTheUsersAtTheTimeOfTheCall() {
        const platform::NumberLocale comma{u',', 0x00A0};
        testing::setKeyLocale(&comma);
        FakeHost host;
        host.note = QStringLiteral("ab");
        SaveEncryptedNote({"n", "2,5", dir_.path(), dir_.path()}, host); // 2.5, halves to even: 2
        // Restored before the comparisons, since a failing one leaves the method and later tests
        // would go on with the comma locale, whose variable ends with this method.
        testing::setKeyLocale(&kDot);
        QCOMPARE(host.calls.join(u','), kSaved);
        // Key 2 gives 99 and 96 for "ab", while rounding 2.5 up to 3 would give 98 and 97, so the
        // comparison tells the two apart.
        QCOMPARE(readFile(path("n.kvr")).toStdString(), encodeEncryptedNote(u"ab", u"2", kDot));
    }

    // Reported failures: what is shown, whether the chooser closes, and that nothing changed.
    void failuresAreReported_data() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fullPath"); // relative to the test folder; "" is the folder
        QTest::addColumn<QString>("folder");   // relative to the test folder
        QTest::addColumn<QString>("calls");
        // Of the errors listed here, only 75 asks for the End button to be disabled.
        const QString n75 = errorCall("Файл не существует.", "75", true);
        const QString n53 = errorCall("Файл не найден", " 53", false);
        const QString n76 = errorCall("Путь не найден", " 76", false);
        const QString n6 = errorCall("Переполнение", " 6", false);
        const QString n13 = errorCall("Несоответствие типа", " 13", false);
        // The full path is the folder itself, as when a name was typed but no file clicked. The
        // error is 75 and not 53, which shows that opening goes by the full path and not by the
        // typed name.
        QTest::newRow("open encrypted, no file clicked") << Op::LoadEncrypted << "typed"
                                                         << "300"
                                                         << ""
                                                         << ""
                                                         << "busy,normal," + n75;
        // Opening text closes the chooser even after an error, whereas opening an encrypted note
        // leaves it open.
        QTest::newRow("open text, no file clicked") << Op::LoadText << "typed"
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << "busy,normal," + n75 + ",close";
        QTest::newRow("open encrypted, file deleted meanwhile") << Op::LoadEncrypted << "gone.kvr"
                                                                << "300"
                                                                << "gone.kvr"
                                                                << ""
                                                                << "busy,normal," + n53;
        QTest::newRow("open text, file deleted meanwhile") << Op::LoadText << "gone.txt"
                                                           << ""
                                                           << "gone.txt"
                                                           << ""
                                                           << "busy,normal," + n53 + ",close";
        // The file starts with a valid number, 333, and only then has the "x". The note must stay
        // unchanged although part of the file could be read.
        QTest::newRow("open encrypted, not a note file") << Op::LoadEncrypted << "bad.kvr"
                                                         << "300"
                                                         << "bad.kvr"
                                                         << ""
                                                         << "busy,normal," + n13;
        // 9E99 counts as numeric, so it passes the silent check and fails only once the pointer is
        // busy, when it does not fit 32 bits.
        QTest::newRow("open encrypted, key beyond 32 bits") << Op::LoadEncrypted << "a.kvr"
                                                            << "9E99"
                                                            << "a.kvr"
                                                            << ""
                                                            << "busy,normal," + n6;
        QTest::newRow("save encrypted, missing folder") << Op::SaveEncrypted << "n"
                                                        << "300"
                                                        << ""
                                                        << "nowhere"
                                                        << "busy,normal," + n76;
        QTest::newRow("save text, missing folder") << Op::SaveText << "n"
                                                   << ""
                                                   << ""
                                                   << "nowhere"
                                                   << "busy,normal," + n76;
        // The name may carry a folder part of its own; here the folder exists, but "nowhere"
        // inside it does not, which gives the same error as a missing folder.
        QTest::newRow("save encrypted, name with a missing folder part") << Op::SaveEncrypted << "nowhere/n"
                                                                         << "300"
                                                                         << ""
                                                                         << ""
                                                                         << "busy,normal," + n76;
        QTest::newRow("save encrypted over a read-only file") << Op::SaveEncrypted << "ro"
                                                              << "300"
                                                              << ""
                                                              << ""
                                                              << "busy,normal," + n75;
        QTest::newRow("save text over a read-only file") << Op::SaveText << "ro"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "busy,normal," + n75;
        QTest::newRow("save encrypted, key beyond 32 bits") << Op::SaveEncrypted << "a"
                                                            << "9E99"
                                                            << ""
                                                            << ""
                                                            << "busy,normal," + n6;
    }
    void failuresAreReported() {
        QFETCH(Op, op);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, fullPath);
        QFETCH(QString, folder);
        QFETCH(QString, calls);
        put(path("a.kvr"), " 333 ");
        put(path("bad.kvr"), " 333 x ");
        for (const char* ro : {"ro.kvr", "ro.txt"}) {
            put(path(ro), "old");
            QVERIFY(QFile::setPermissions(path(ro), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        // Taken after the files are set up, so the later comparison shows that the operation
        // neither created nor removed one.
        const QStringList before = entries();
        FakeHost host;
        host.note = QStringLiteral("a note");
        host.keyText = key;
        run(op,
            {name, key, fullPath.isEmpty() ? dir_.path() : path(fullPath),
             folder.isEmpty() ? dir_.path() : path(folder)},
            host);
        QCOMPARE(host.calls.join(u','), calls);
        QCOMPARE(host.note, QStringLiteral("a note"));
        QCOMPARE(host.keyText, key);
        QCOMPARE(entries(), before);
        QCOMPARE(readFile(path("ro.kvr")), QByteArray("old"));
        QCOMPARE(readFile(path("ro.txt")), QByteArray("old"));
        // Made writable again because init() removes the files before the next row, and Windows
        // does not delete read-only files.
        for (const char* ro : {"ro.kvr", "ro.txt"})
            QFile::setPermissions(path(ro), QFile::ReadOwner | QFile::WriteOwner);
    }

#ifdef Q_OS_UNIX
    // The refusal comes from the folder and not from a file, yet it is reported like a read-only
    // file, with error 75.
    void saveIntoFolderWithoutWriteAccess() {
        if (geteuid() == 0)
            QSKIP("root may write into any folder, so the refusal cannot be seen");
        QVERIFY(QDir(dir_.path()).mkdir("locked"));
        const QString locked = path("locked");
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        FakeHost host;
        host.note = QStringLiteral("ab");
        SaveEncryptedNote({"n", "300", locked, locked}, host);
        // Restored before the checks, so that the temporary folder can be cleaned up even if one
        // of them fails.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(host.calls.join(u','), "busy,normal," + errorCall("Файл не существует.", "75", true));
        QVERIFY(QDir(locked).isEmpty());
    }
#endif

    // The limit is 32767, the largest signed 16-bit number: that length is saved, one more
    // character is an overflow.
    void encryptedSaveLengthLimit_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("saved");
        QTest::newRow("32767 characters") << 32767 << true;
        QTest::newRow("32768 characters") << 32768 << false;
    }
    void encryptedSaveLengthLimit() {
        QFETCH(int, length);
        QFETCH(bool, saved);
        put(path("n.kvr"), "old");
        FakeHost host;
        host.note = QString(length, u'a');
        SaveEncryptedNote({"n", "1", dir_.path(), dir_.path()}, host);
        if (saved) {
            QCOMPARE(host.calls.join(u','), kSaved);
            // With key 1 each "a" becomes 97 xor 1, which is 96, stored in 4 bytes. At 32767
            // characters the file has 131068 bytes.
            QCOMPARE(readFile(path("n.kvr")), QByteArray(" 96 ").repeated(length));
        } else {
            // Refused before anything is touched, so the pointer never turns busy.
            QCOMPARE(host.calls.join(u','), errorCall("Переполнение", " 6", false));
            QCOMPARE(readFile(path("n.kvr")), QByteArray("old"));
        }
        QCOMPARE(entries(), QStringList{"n.kvr"});
    }

    // Saving adds a line break after the note, and loading keeps it, so the text grows by one
    // break with each save and open.
    void textSaveAndLoad_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("abc gains a line break") << "abc" << QByteArray("abc\r\n") << "abc\r\n";
        QTest::newRow("each cycle one more") << "abc\r\n" << QByteArray("abc\r\n\r\n") << "abc\r\n\r\n";
        QTest::newRow("empty note") << "" << QByteArray("\r\n") << "\r\n";
        // One byte for each letter, as in Windows-1251, not UTF-8, which would take two.
        QTest::newRow("cyrillic") << "Привет" << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n") << "Привет\r\n";
    }
    void textSaveAndLoad() {
        QFETCH(QString, note);
        QFETCH(QByteArray, file);
        QFETCH(QString, loaded);
        FakeHost saver;
        saver.note = note;
        // The key is not a number here, which an encrypted save would refuse silently; a text save
        // ignores it.
        SaveTextNote({"t", "not used", dir_.path(), dir_.path()}, saver);
        QCOMPARE(saver.calls.join(u','), kSaved);
        QCOMPARE(readFile(path("t.txt")), file);

        FakeHost loader;
        LoadTextNote({"t.txt", "", path("t.txt"), dir_.path()}, loader);
        QCOMPARE(loader.calls.join(u','), kLoaded);
        QCOMPARE(loader.note, loaded);
    }

    // Only CR LF ends a line on loading. The file has none, so its 8 bytes count as a single line,
    // the LF characters stay inside it, and one CR LF is added at the end.
    void textFileWithLfOnlyLoadsAsOneLine() {
        put(path("lf.txt"), "one\ntwo\n");
        FakeHost host;
        LoadTextNote({"lf.txt", "", path("lf.txt"), dir_.path()}, host);
        QCOMPARE(host.calls.join(u','), kLoaded);
        QCOMPARE(host.note, QStringLiteral("one\ntwo\n\r\n"));
    }

    // No numbers means no wrong key and no error: the note is replaced by an empty text and the
    // chooser closes, as for any successful open.
    void emptyEncryptedFileEmptiesTheNote() {
        put(path("e.kvr"), "");
        FakeHost host;
        host.note = QStringLiteral("old note");
        LoadEncryptedNote({"e.kvr", "300", path("e.kvr"), dir_.path()}, host);
        QCOMPARE(host.calls.join(u','), kLoaded);
        QCOMPARE(host.note, QString());
    }

    // The extension is added to whatever name is given, even one that already has it. The clicked
    // file is therefore not overwritten, and a second file appears beside it.
    void savingOverAClickedFileAddsTheExtension_data() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("written");
        QTest::newRow("encrypted") << Op::SaveEncrypted << "note.kvr"
                                   << "note.kvr.kvr";
        QTest::newRow("text") << Op::SaveText << "note.txt"
                              << "note.txt.txt";
    }
    void savingOverAClickedFileAddsTheExtension() {
        QFETCH(Op, op);
        QFETCH(QString, clicked);
        QFETCH(QString, written);
        put(path(clicked), "old");
        FakeHost host;
        host.note = QStringLiteral("ab");
        // The folder ends with a separator, as a drive's root does: still one separator.
        run(op, {clicked, "300", path(clicked), dir_.path() + QDir::separator()}, host);
        QCOMPARE(host.calls.join(u','), kSaved);
        QCOMPARE(readFile(path(clicked)), QByteArray("old"));
        QStringList expected{clicked, written};
        expected.sort();
        QCOMPARE(entries(), expected);
    }

    // A save that fails part way keeps the previous file byte for byte and leaves nothing else.
    void failedSaveKeepsTheOldFile_data() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("failAfter");
        QTest::newRow("encrypted, nothing written") << Op::SaveEncrypted << "n.kvr" << qint64(0);
        QTest::newRow("encrypted, part written") << Op::SaveEncrypted << "n.kvr" << qint64(7);
        // The encrypted note takes 40 bytes, so 39 lets everything but the final space through.
        // That must still count as a failed save, or a shortened file would replace the old one.
        QTest::newRow("encrypted, all but the last byte") << Op::SaveEncrypted << "n.kvr" << qint64(39);
        QTest::newRow("text, part written") << Op::SaveText << "n.txt" << qint64(3);
    }
    void failedSaveKeepsTheOldFile() {
        QFETCH(Op, op);
        QFETCH(QString, file);
        QFETCH(qint64, failAfter);
        // The length is given because the content is binary: 20 characters of text, CR LF and two
        // bytes that are not text, 24 in all.
        const QByteArray old("the previous content\r\n\x01\xFF", 24);
        put(path(file), old);
        FakeHost host;
        // The codes 48 to 57 have two digits each, and with a space on both sides that makes 4
        // bytes for each of the 10 characters.
        host.note = QStringLiteral("0123456789"); // 40 bytes encrypted with key 0
        platform::testing::failWritesAfter(failAfter);
        run(op, {"n", "0", path(file), dir_.path()}, host);
        // Switched off before the results are examined; cleanup() repeats it for the case that the
        // test ends earlier.
        platform::testing::failWritesAfter(std::nullopt);
        QCOMPARE(host.calls.join(u','), "busy,normal," + errorCall("Диск заполнен", " 61", false));
        QCOMPARE(readFile(path(file)), old);
        // The old file must be the only entry, so a partly written temporary file may not stay
        // behind.
        QCOMPARE(entries(), QStringList{file});
    }
};

QTEST_GUILESS_MAIN(TestNoteOperations)
#include "test_NoteOperations.moc"
