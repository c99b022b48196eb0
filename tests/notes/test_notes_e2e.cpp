/*
 * Drives the note program through its own windows with simulated clicks and typing, then compares
 * the resulting files byte by byte with contents worked out here. A test loads the main menu, goes
 * through openEditor to the editor and through chooser, save or open to the file dialog. init
 * gives every test an empty temporary folder as the current directory and puts fakes in place of
 * the drive list, the message boxes and the program end. cleanup closes the windows, fails the
 * test if a message box or program end was recorded, and takes the fakes out again.
 */
#include "controls/FolderLists.h"
#include "controls/frmError.h"
#include "controls/LimitedLineEdit.h"
#include "controls/PictureBox.h"
#include "EditorTesting.h"
#include "notes/frmEdit.h"
#include "notes/frmFile.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/ProgramEnd.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"
#include "shell/frmMain.h"
#include "tests/shell/MenuFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestFiles.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using notes::frmEdit;
using notes::frmFile;

using testsupport::put;
using testsupport::readFile;

namespace {

// The value texts of a note file, written here independently of the program's own writer.
QByteArray valueTexts(const QString& note, int key) {
    // Each CP1251 byte is XORed with the key and written in decimal with a leading blank or minus
    // and a trailing blank. With key 5, "x" (120) gives " 125 " and CR (13) gives " 8 ", so two
    // blanks stand between positive values.
    QByteArray bytes;
    for (const char c : platform::toCp1251(platform::utf16(note))) {
        // Without the cast, Cyrillic bytes from 0x80 up would be sign-extended where char is
        // signed, and the XOR would flip the high bits of the key too.
        const int value = key ^ static_cast<unsigned char>(c);
        // Widened before qAbs because the smallest int has no positive counterpart in int.
        bytes += (value < 0 ? "-" : " ") + QByteArray::number(qAbs(qint64(value))) + ' ';
    }
    return bytes;
}

// Fills the file system of folder to the last byte with one file, "filler"; what went wrong.
QString fillDrive(const QString& folder) {
    // The file is closed on return but stays on the drive, so the caller has to remove it.
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    // Unbuffered, so that the result of write tells what the file system took and not what went
    // into a buffer of QFile.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return filler.errorString();
    // Chunks go from 65536 bytes down to 1. Each size is written until one write comes up short,
    // then half the size is tried, so the last gap is closed byte by byte without writing the
    // whole drive in single bytes.
    for (qsizetype chunk = 1 << 16; chunk > 0; chunk /= 2) {
        const QByteArray bytes(chunk, 'f');
        while (filler.write(bytes) == chunk) {
        }
    }
    // The loop ended on a byte that did not fit; where the system can tell, nothing is free.
    const QStorageInfo drive(folder);
    // An empty filler means nothing could be written at all. The free space counts only if the
    // system can report on the drive.
    if (filler.size() == 0 || (drive.isValid() && drive.bytesAvailable() != 0))
        return QStringLiteral("%1 bytes written, %2 free").arg(filler.size()).arg(drive.bytesAvailable());
    // An empty string means success.
    return {};
}

} // namespace

// The whole path a user takes: main menu, editor, chooser, files on disk, and back.
class TestNotesEndToEnd : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString previousFolder_;
    // The platform layer is given the addresses of these fakes, so they are members that outlive
    // each test body, and cleanup takes them out again.
    platform::fakes::Drives drives_;
    platform::fakes::MessageBoxes boxes_;
    // Exit codes passed to the program end. The list has to be empty when a test finishes.
    QList<int> ends_;

    QString file(const QString& name) const { return controls::nativeFolder(folder_->path()) + u'/' + name; }

    static frmEdit* openEditor(shell::frmMain& menu) {
        QTest::mouseClick(menu.XpB1, Qt::LeftButton);
        frmEdit* editor = menu.editor();
        // qFatal instead of QVERIFY, since that macro returns without a value and cannot stand in
        // a function with a result.
        if (!QTest::qWaitForWindowExposed(editor))
            qFatal("editor not exposed");
        return editor;
    }

    // Opens the chooser with the open or save picture and returns it.
    static frmFile* chooser(frmEdit* editor, controls::PictureBox* picture) {
        QTest::mouseClick(picture, Qt::LeftButton);
        // Read without waiting: the chooser must exist by the time the click returns. Only its
        // appearance on screen is waited for.
        frmFile* chooser = frmFile::current();
        if (!chooser || !QTest::qWaitForWindowExposed(chooser))
            qFatal("chooser not shown");
        Q_UNUSED(editor);
        return chooser;
    }

    static void clickFile(frmFile* chooser, const QString& name) {
        const QList<QListWidgetItem*> found = chooser->File1->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list widget itself.
        QTest::mouseClick(chooser->File1->viewport(), Qt::LeftButton, {},
                          chooser->File1->visualItemRect(found.first()).center());
    }

    // Saves the editor's note through the chooser under name (without extension).
    static void save(frmEdit* editor, bool encrypted, const QString& name, const QString& key) {
        frmFile* dialog = chooser(editor, editor->Picture1);
        QTest::mouseClick(encrypted ? dialog->Option1 : dialog->Option2, Qt::LeftButton);
        editortesting::type(dialog->fileName, name);
        if (encrypted)
            editortesting::type(dialog->Key, key);
        editortesting::act(dialog->Command1);
        // The chooser goes away only after a successful save; after an error it stays open, and
        // this wait would run out.
        QTRY_VERIFY(frmFile::current() == nullptr);
    }

    // Opens a listed file through the chooser.
    static void open(frmEdit* editor, bool encrypted, const QString& fileName, const QString& key) {
        frmFile* dialog = chooser(editor, editor->Picture3);
        QTest::mouseClick(encrypted ? dialog->Option1 : dialog->Option2, Qt::LeftButton);
        // The name comes from the list here, extension included, while save types it without one.
        clickFile(dialog, fileName);
        if (encrypted)
            editortesting::type(dialog->Key, key);
        editortesting::act(dialog->Command1);
        QTRY_VERIFY(frmFile::current() == nullptr);
    }

private slots:
    void initTestCase() { platform::prepareFileWrites(); }

    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        previousFolder_ = QDir::currentPath();
        // The tests give the chooser bare names and look for the files in folder_, so this has to
        // be the current directory before a chooser opens.
        QVERIFY(QDir::setCurrent(folder_->path()));
        drives_.roots = {QStringLiteral("/")};
        platform::setDriveList(&drives_);
        boxes_.shown.clear();
        platform::setMessageBoxes(&boxes_);
        ends_.clear();
        platform::setProgramEnd([this](int code) { ends_.append(code); });
        shell::frmMain::setSplashForTests([] {});
    }

    // These checks apply to every test: an unexpected message box, program end or leftover error
    // dialog fails it even if its own body passed.
    void cleanup() {
        editortesting::closeAllWindows();
        QTRY_VERIFY(frmFile::current() == nullptr);
        QVERIFY(controls::frmError::current() == nullptr);
        QVERIFY(ends_.isEmpty());
        QVERIFY(boxes_.shown.isEmpty());
        platform::setProgramEnd({});
        platform::setMessageBoxes(nullptr);
        platform::setDriveList(nullptr);
        // The folder is left before it is deleted, because Windows does not remove the current
        // directory of a process.
        QDir::setCurrent(previousFolder_);
        folder_.reset();
    }

    void typedNoteSavedClearedAndOpenedAgain_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("encrypted") << true << "123"
                                   << "заметка.kvr";
        // Covers exponent notation and the sign. XOR with a byte changes only the low eight bits,
        // so every value stays negative: "П" (207) gives -70049, while key 123 gives 180.
        QTest::newRow("encrypted, negative key") << true << "-7E4"
                                                 << "заметка.kvr";
        QTest::newRow("text") << false << ""
                              << "заметка.txt";
    }

    void typedNoteSavedClearedAndOpenedAgain() {
        QFETCH(bool, encrypted);
        QFETCH(QString, key);
        QFETCH(QString, fileName);
        auto menu = shelltesting::loadedMenu();
        frmEdit* editor = openEditor(*menu);
        QVERIFY(!menu->isVisible());
        // Includes an empty line and an em dash, which lies outside Latin-1 but is a single byte
        // in CP1251.
        const QString typed = QStringLiteral("Первая строка\nвторая — line 2\n\nконец");
        editor->txtNote->setFocus();
        editortesting::type(editor->txtNote, typed);
        QString system = typed;
        // The text widget separates lines with LF, while noteText and the files use CR LF.
        system.replace(u'\n', QStringLiteral("\r\n"));
        QCOMPARE(editor->noteText(), system);

        save(editor, encrypted, QStringLiteral("заметка"), key);
        if (encrypted) {
            // The number is stated here instead of being parsed from key, so the program's own
            // reading of "-7E4" is what gets tested.
            const int keyValue = key == u"123" ? 123 : -70000;
            QCOMPARE(readFile(file(fileName)), valueTexts(system, keyValue));
        } else {
            QCOMPARE(readFile(file(fileName)),
                     platform::qtBytes(platform::toCp1251(platform::utf16(system))) + "\r\n");
        }

        // The editor is emptied first, so the text compared below can only come from the file.
        QTest::mouseClick(editor->Picture2, Qt::LeftButton);
        QCOMPARE(editor->noteText(), QString());

        open(editor, encrypted, fileName, key);
        // A text file gives every line back followed by CR LF, the last one too.
        const QString expected = encrypted ? system : system + QStringLiteral("\r\n");
        QCOMPARE(editor->noteText(), expected);
        QCOMPARE(editor->txtNote->toPlainText(), encrypted ? typed : typed + u'\n');
        QVERIFY(editor->isVisible());
        QVERIFY(!menu->isVisible());
    }

    // A loaded note saved again without edits writes back what was loaded (a text file gets the
    // CR LF its format adds; its reading already turned a lone CR into a line end).
    void loadedNoteSavedWithoutEditsIsUnchanged_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QByteArray>("saved");
        // Mixes lone CR, lone LF, CR LF and a no-break space. The plain text of a Qt document has
        // one kind of line break and turns U+00A0 into a blank, so saving from that alone would
        // lose these differences.
        const QString breaks = QStringLiteral("x\ry\nz\r\r\n\n\r") + QChar(0xA0) + QStringLiteral("ё");
        QTest::newRow("encrypted, lone CR and LF") << true << valueTexts(breaks, 5) << valueTexts(breaks, 5);
        // A lone LF stays inside its line. Loading adds CR LF after the last line "d" and saving
        // adds another, hence two at the end.
        QTest::newRow("text, lone LF")
            << false << QByteArray("a\nb\nc\r\nd") << QByteArray("a\nb\nc\r\nd\r\n\r\n");
        QTest::newRow("text, lone CR") << false << QByteArray("a\rb") << QByteArray("a\r\nb\r\n\r\n");
    }

    void loadedNoteSavedWithoutEditsIsUnchanged() {
        QFETCH(bool, encrypted);
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, saved);
        const QString extension = encrypted ? QStringLiteral(".kvr") : QStringLiteral(".txt");
        put(file(QStringLiteral("loaded") + extension), original);
        auto menu = shelltesting::loadedMenu();
        frmEdit* editor = openEditor(*menu);
        open(editor, encrypted, QStringLiteral("loaded") + extension, QStringLiteral("5"));
        save(editor, encrypted, QStringLiteral("again"), QStringLiteral("5"));
        QCOMPARE(readFile(file(QStringLiteral("again") + extension)), saved);
    }

    void editorKeptAcrossVisitsToTheMenu() {
        auto menu = shelltesting::loadedMenu();
        frmEdit* editor = openEditor(*menu);
        editortesting::type(editor->txtNote, QStringLiteral("да и да"));
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        editortesting::type(editor->ts, QStringLiteral("да"));
        QTest::mouseClick(editor->Command1, Qt::LeftButton);
        // The first "да" takes offsets 0 and 1; the search is to go on from 3, and this value has
        // to survive the visit to the menu.
        QCOMPARE(editor->searchStart(), 3);

        // An open chooser and error dialog are left as they are.
        frmFile* dialog = chooser(editor, editor->Picture3);
        // The folder is empty, so opening "x" fails and brings up the error dialog.
        editortesting::type(dialog->fileName, QStringLiteral("x"));
        editortesting::type(dialog->Key, QStringLiteral("1"));
        editortesting::act(dialog->Command1);
        QVERIFY(controls::frmError::current());

        QTest::mouseClick(editor->Image2, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QVERIFY(menu->isVisible());
        QVERIFY(dialog->isVisible());
        QVERIFY(controls::frmError::current()->isVisible());
        dialog->close();
        controls::frmError::current()->close();
        QTRY_VERIFY(controls::frmError::current() == nullptr);

        // Compares pointers: the menu must show the same editor window again, not a new one.
        QCOMPARE(openEditor(*menu), editor);
        QVERIFY(!menu->isVisible());
        QCOMPARE(editor->noteText(), QStringLiteral("да и да"));
        QVERIFY(editor->ts->isVisible());
        QCOMPARE(editor->ts->text(), QStringLiteral("да"));
        QCOMPARE(editor->searchStart(), 3);
        QTest::mouseClick(editor->Command1, Qt::LeftButton);
        // In "да и да" the second match begins at offset 5. A search started afresh would select
        // offset 0.
        QCOMPARE(editor->txtNote->textCursor().selectionStart(), 5);
    }

    // A save the disk cannot take shows the error dialog with 61 and leaves the old note file as
    // it was, with nothing beside it: under a file-size limit (as a full disk fails), and on a
    // drive filled to the brim here, when a script has given one (a small file system of its own,
    // under wine a drive letter).
    void saveOntoAFullDiskShowsTheErrorAndKeepsTheOldNote_data() {
        QTest::addColumn<QString>("drive"); // empty: the file-size limit in the test's own folder
#ifdef Q_OS_UNIX
        QTest::newRow("file-size limit") << QString();
#endif
        if (const QString drive = qEnvironmentVariable("ZORVIX_FULL_DRIVE"); !drive.isEmpty())
            QTest::newRow("full drive") << drive;
    }

    void saveOntoAFullDiskShowsTheErrorAndKeepsTheOldNote() {
        // Without any row Qt Test still calls the function once, with no data tag, and QFETCH
        // would find nothing to fetch. This check therefore comes first.
        if (!QTest::currentDataTag())
            QSKIP("no file-size limit here and no full drive given");
        QFETCH(QString, drive);
        const QString folder = drive.isEmpty() ? folder_->path() : QDir::fromNativeSeparators(drive);
        const QString note = QDir(folder).filePath(QStringLiteral("note.kvr"));
        // Written before the drive is filled or the limit set, while there is still room. "old"
        // under key 300 becomes " 323  320  328 ", 15 bytes.
        put(note, valueTexts(QStringLiteral("old"), 300));
        const QByteArray old = readFile(note);
        QStringList left{QStringLiteral("note.kvr")};
        if (!drive.isEmpty()) {
            QVERIFY(QDir::setCurrent(folder));
#ifdef Q_OS_WIN
            // Keeps only the root, such as "X:\", in place of the "/" set by init.
            drives_.roots = {QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath()).left(3)};
#endif
            const QString filled = fillDrive(folder);
            QVERIFY2(filled.isEmpty(), qPrintable(filled));
            // left is the expected listing in name order, so "filler" goes before "note.kvr". The
            // given drive must hold no other files at its start.
            left.prepend(QStringLiteral("filler"));
        }
        auto menu = shelltesting::loadedMenu();
        frmEdit* editor = openEditor(*menu);
        // 35 characters at five bytes each make 175 bytes, well over the limit of 10 set below.
        editortesting::type(editor->txtNote, QStringLiteral("a new note, longer than the old one"));
        frmFile* dialog = chooser(editor, editor->Picture1);
        editortesting::type(dialog->fileName, QStringLiteral("note"));
        editortesting::type(dialog->Key, QStringLiteral("300"));
#ifdef Q_OS_UNIX
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Only the soft limit is lowered, so the process may raise it again without privileges. A
        // write past it sends SIGXFSZ, which ends the process unless ignored or handled; only then
        // does the write fail with an error.
        rlimit limit = saved;
        if (drive.isEmpty())
            limit.rlim_cur = 10;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
#endif
        editortesting::act(dialog->Command1);
#ifdef Q_OS_UNIX
        // The limit holds for the whole process, test log included, so it is lifted before any
        // check that could leave the function early.
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);
#endif

        QVERIFY(controls::frmError::current());
        QCOMPARE(controls::frmError::current()->Error->toPlainText(), QStringLiteral("Диск заполнен"));
        QCOMPARE(controls::frmError::current()->ErrorNum->text().trimmed(), QStringLiteral("61"));
        QCOMPARE(readFile(note), old);
        // Hidden and system files are listed too, so a temporary file left beside the note would
        // show up.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), left);
        QVERIFY(dialog->isVisible()); // the chooser stays open for another try
        dialog->close();
        controls::frmError::current()->close();
        QTRY_VERIFY(controls::frmError::current() == nullptr);
        if (!drive.isEmpty()) {
            // The given drive outlives the test, unlike folder_, and the next run needs the space
            // back.
            QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("filler"))));
            QVERIFY(QFile::remove(note));
        }
    }

    // The pictures of the documentation, taken from the real windows.
    void screenshots() {
        const QString shown = QDir::tempPath() + QStringLiteral("/zorvix-screenshot/Заметки");
        // The folder has a fixed name, so remains of an interrupted run are removed first; they
        // would show in the chooser's list.
        QDir(QDir::tempPath() + QStringLiteral("/zorvix-screenshot")).removeRecursively();
        QVERIFY(QDir().mkpath(shown + QStringLiteral("/Архив")));
        // These files are only listed and never opened, so their content does not matter.
        for (const char* name : {"дом.kvr", "пароли.kvr", "работа.kvr", "список.txt"})
            put(shown + u'/' + QString::fromUtf8(name), " 1 ");
        QVERIFY(QDir::setCurrent(shown));

        auto menu = shelltesting::loadedMenu();
        frmEdit* editor = openEditor(*menu);
        editor->replaceNoteText(
            QStringLiteral("Список дел на неделю:\r\n- купить хлеб и молоко\r\n"
                           "- позвонить в мастерскую\r\n- сохранить заметку с ключом\r\n"));
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        editortesting::type(editor->ts, QStringLiteral("заметку"));
        // The search leaves its match selected for the picture.
        QTest::mouseClick(editor->Command1, Qt::LeftButton);
        QVERIFY(testsupport::screenshot(editor, QStringLiteral("editor.png")));

        frmFile* dialog = chooser(editor, editor->Picture1);
        clickFile(dialog, QStringLiteral("работа.kvr"));
        editortesting::type(dialog->Key, QStringLiteral("4711"));
        QVERIFY(testsupport::screenshot(dialog, QStringLiteral("chooser.png")));
        // Closed without confirming, so nothing is saved over the chosen file.
        dialog->close();
        QDir::setCurrent(folder_->path());
        QVERIFY(QDir(QDir::tempPath() + QStringLiteral("/zorvix-screenshot")).removeRecursively());
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included here,
// after the class.
QTEST_MAIN(TestNotesEndToEnd)
#include "test_notes_e2e.moc"
