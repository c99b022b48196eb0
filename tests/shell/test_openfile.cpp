/*
 * Exercises opening a file through the menu's openFile or through a simulated drop on a pack,
 * unpack or editor window, and checks which window takes it and what its boxes then hold. Each
 * test or data row gets a new program folder and work folder from init; cleanup deletes any open
 * chooser, so no row sees another's state. Rows write their input with file() or with raw system
 * calls, act, then compare widget texts, the recorded message boxes and the recorded program ends.
 * Nothing is packed or unpacked here: the tests stop once the path is in place, and go on to load
 * the content only for some notes.
 */
#include "compression/Form1.h"
#include "compression/Form5.h"
#include "controls/FolderLists.h"
#include "controls/LimitedLineEdit.h"
#include "controls/PictureBox.h"
#include "notes/frmEdit.h"
#include "notes/frmFile.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ProgramEnd.h"
#include "platform/QtText.h"
#include "platform/Ui.h"
#include "shell/frmMain.h"
#include "shell/OpenFile.h"
#include "tests/shell/MenuFixture.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <QUrl>

#include <sys/stat.h>

#include <cstdio>

#include <memory>

using shell::frmMain;

namespace {

// The identification is four bytes, the carriage return included; the sixteen bytes after it are
// mere filler, because these tests only look at where the file goes.
const QByteArray kCoded = QByteArray("HE3\r", 4) + QByteArray(16, '\x01');
const QByteArray kStored = QByteArray("HE0\r", 4) + "aaaa";

// Window boxes show paths with the system's own separators while QTemporaryDir gives forward
// slashes, so an expected path passes through here before it is compared.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

// A file given to the program, or dropped on one of its working windows, lands where the user
// would have put it by hand.
class TestOpenFile : public QObject {
    Q_OBJECT

private:
    // Records message boxes and program ends in boxes.shown and ends, which is how the tests prove
    // that an action stayed silent or did not end the program.
    shelltesting::MenuFolder program_;
    // Replaced for every data row; assigning the new folder destroys the old one, which removes it
    // from disk with its files.
    std::unique_ptr<QTemporaryDir> work_;

    // Writes into the current work folder, replacing a file of the same name. A failed write marks
    // the test as failed, but the path is still returned and the caller runs on.
    QString file(const QString& name, const QByteArray& content) {
        const QString path = work_->filePath(name);
        testsupport::put(path, content);
        return path;
    }

    // Sends a drag over target, then the drop; returns whether both were accepted. Like file
    // managers, a drag of files carries their names as text too.
    static bool drop(QWidget* target, const QList<QUrl>& urls, QString text = QString()) {
        // Lives on the stack, which is enough because sendEvent returns only after the event is
        // handled; both events point to this one object.
        QMimeData data;
        if (!urls.isEmpty()) {
            data.setUrls(urls);
            // A null text means the caller gave none, so it is built from the paths: the single
            // file /tmp/x yields "/tmp/x" and a newline. A caller with its own text, such as a web
            // address, keeps it.
            if (text.isNull())
                for (const QUrl& url : urls)
                    text += url.toLocalFile() + u'\n';
        }
        if (!text.isNull())
            data.setText(text);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The order matters: QApplication offers the drag to the target and then to its parents up
        // to the window, and hands the following drop to whichever widget accepted. That is how a
        // drop over a child box can reach its window.
        QCoreApplication::sendEvent(target, &enter);
        const bool entered = enter.isAccepted();
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        return entered && dropped.isAccepted();
    }

    // Expects the one open chooser to stand on this file. A failing check returns from this helper
    // only, so the calling test is marked as failed but continues.
    static void checkChooserHolds(const QString& path, bool encrypted) {
        notes::frmFile* chooser = notes::frmFile::current();
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        QCOMPARE(chooser->Text1->text(), QStringLiteral("1"));
        QCOMPARE(chooser->Command1->text(), QStringLiteral("Открыть"));
        const QFileInfo info(path);
        // The folder is compared in the form controls::nativeFolder gives it, and the file list
        // must follow the folder box, or the chosen name would belong to another folder.
        QCOMPARE(chooser->Dir1->path(), controls::nativeFolder(info.absolutePath()));
        QCOMPARE(chooser->File1->path(), chooser->Dir1->path());
        QCOMPARE(chooser->fileName->text(), info.fileName());
        QCOMPARE(chooser->FullPath->text(), native(info.absoluteFilePath()));
        // The two modes exclude each other. An encrypted note needs a key, so the key box is
        // enabled and has the focus; a text file needs none, so the button has it and the file can
        // be opened at once.
        QCOMPARE(chooser->Option1->isChecked(), encrypted);
        QCOMPARE(chooser->Option2->isChecked(), !encrypted);
        QCOMPARE(chooser->File1->pattern(), encrypted ? QStringLiteral("*.kvr") : QStringLiteral("*.txt"));
        QCOMPARE(chooser->Key->isEnabled(), encrypted);
        // The cast gives both arms of the conditional a common type, as the key box and the button
        // are different widget classes.
        QCOMPARE(chooser->focusWidget(), encrypted ? static_cast<QWidget*>(chooser->Key) : chooser->Command1);
    }

private slots:
    // Qt Test calls this before every data row, not just once for each test function.
    void init() {
        program_.setUp();
        work_ = std::make_unique<QTemporaryDir>();
    }

    void cleanup() {
        // The chooser outlives the test that opened it and is found through current(). Left alive,
        // it would break dropOnEditor, which expects no chooser until a note file is dropped.
        if (notes::frmFile* chooser = notes::frmFile::current())
            delete chooser;
        program_.tearDown();
    }

    // A lone argument counts as a file unless it is a command word, begins with a dash or is
    // empty. A file that shares a command's name has to be given with a folder, as ./pack is.
    void oneArgumentThatIsNoCommandIsAFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("file");
        QTest::newRow("a file") << QStringList{"letter.pqz"} << true;
        QTest::newRow("a file named like a command, with its folder") << QStringList{"./pack"} << true;
        QTest::newRow("a file named test, with its folder") << QStringList{"./test"} << true;
        QTest::newRow("an absolute path") << QStringList{"/tmp/x"} << true;
        for (const char* command : {"pack", "unpack", "test", "encrypt", "decrypt"})
            QTest::newRow(command) << QStringList{command} << false;
        QTest::newRow("help") << QStringList{"--help"} << false;
        QTest::newRow("short help") << QStringList{"-h"} << false;
        QTest::newRow("an unknown option") << QStringList{"-x"} << false;
        QTest::newRow("standard input") << QStringList{"-"} << false;
        QTest::newRow("two files") << QStringList{"a", "b"} << false;
        QTest::newRow("an empty argument") << QStringList{""} << false;
    }

    void oneArgumentThatIsNoCommandIsAFile() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, file);
        // isFileToOpen takes the arguments as byte strings in the system's file name encoding, so
        // the readable rows are converted first. This local hides the path helper of the same
        // name.
        std::vector<std::string> native;
        for (const QString& argument : arguments)
            native.push_back(platform::nativeName(argument));
        QCOMPARE(shell::isFileToOpen(native), file);
    }

    // The rows fix the precedence: packed content wins over a .txt name, then .kvr or .txt leads
    // to the note editor, and everything else is a file to pack.
    void fileGoesToItsWindow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("window"); // "unpack", "pack", "kvr" or "txt"
        QTest::newRow("coded packed file") << "letter.pqz" << kCoded << "unpack";
        // The four identification bytes alone are enough; no packed data has to follow them.
        QTest::newRow("stored packed file") << "empty.pqz" << QByteArray("HE0\r", 4) << "unpack";
        QTest::newRow("packed by content, whatever its name") << "letter.txt" << kCoded << "unpack";
        QTest::newRow("packed by content, no extension") << "letter" << kStored << "unpack";
        // The extension .pqz counts for nothing without the identification, so such a file is
        // offered for packing like any other.
        QTest::newRow("named .pqz but not packed") << "fake.pqz" << QByteArray("hello") << "pack";
        QTest::newRow("an unknown form byte") << "near" << QByteArray("HE4\rxxxx") << "pack";
        // Three bytes cannot hold the four-byte identification, so the check must cope with a
        // short read, and in the next row with no bytes at all.
        QTest::newRow("shorter than the identification") << "short" << QByteArray("HE3") << "pack";
        QTest::newRow("empty file") << "nothing.bin" << QByteArray() << "pack";
        QTest::newRow("any other file") << "photo.jpg" << QByteArray("\xff\xd8\xff") << "pack";
        QTest::newRow("note file") << "note.kvr" << QByteArray(" 353  354 ") << "kvr";
        QTest::newRow("note file, upper case") << "NOTE.KVR" << QByteArray(" 353 ") << "kvr";
        QTest::newRow("text file") << "plain.txt" << QByteArray("ab") << "txt";
        QTest::newRow("hidden text file") << ".plain.txt" << QByteArray("ab") << "txt";
    }

    void fileGoesToItsWindow() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, window);
        const QString path = file(name, content);
        auto menu = shelltesting::loadedMenu();
        menu->openFile(path);

        // A file that found its window replaces the menu, with no message box and no end of the
        // program.
        QVERIFY(!menu->isVisible());
        QVERIFY(program_.boxes.shown.isEmpty());
        QVERIFY(program_.ends.isEmpty());
        if (window == u"unpack") {
            compression::Form5* unpack = menu->unpackWindow();
            QVERIFY(unpack->isVisible());
            // The unpack window keeps its input in box 1 and its output in box 0, the reverse of
            // the pack window below. The name held for the file dialog has to match the input box.
            QCOMPARE(unpack->Text1[1]->text(), native(path));
            QCOMPARE(unpack->dialogFileName(), native(path));
            QCOMPARE(unpack->Text1[0]->text(), QString()); // the output is still to be chosen
        } else if (window == u"pack") {
            compression::Form1* pack = menu->packWindow();
            QVERIFY(pack->isVisible());
            QCOMPARE(pack->Text1[0]->text(), native(path));
            QCOMPARE(pack->dialogFileName(), native(path));
            QCOMPARE(pack->Text1[1]->text(), QString());
        } else {
            notes::frmEdit* editor = menu->editor();
            QVERIFY(editor->isVisible());
            checkChooserHolds(path, window == u"kvr");
            // Picked in the list as a click would have, unless the list does not show it.
            notes::frmFile* chooser = notes::frmFile::current();
            const QList<QListWidgetItem*> selected = chooser->File1->selectedItems();
            // The list leaves out names that begin with a dot, so .plain.txt fills the chooser's
            // boxes but has no entry to select.
            if (!name.startsWith(u'.')) {
                QCOMPARE(selected.size(), 1);
                QCOMPARE(selected.front()->text(), name);
            }
            QVERIFY(editor->noteText().isEmpty()); // nothing is read before the key
        }
        // hide() sends no close event, so whatever these windows do on closing is not set off
        // here. The casts give the braced list a single element type.
        for (QWidget* shown :
             {static_cast<QWidget*>(menu->unpackWindow()), static_cast<QWidget*>(menu->packWindow()),
              static_cast<QWidget*>(menu->editor())})
            shown->hide();
    }

    void noteFileOpensWithTheKeyTypedByTheUser() {
        // "ab" encrypted with the key 300, as the editor writes it.
        const QString path = file("x.kvr", QByteArray(" 333  334 "));
        // The whole path of an encrypted note: openFile only fills the chooser, the key is typed
        // into its box, and the button then loads and decrypts the text into the menu's editor.
        auto menu = shelltesting::loadedMenu();
        menu->openFile(path);
        notes::frmFile* chooser = notes::frmFile::current();
        QVERIFY(chooser);
        QTest::keyClicks(chooser->Key, "300");
        QTest::mouseClick(chooser->Command1, Qt::LeftButton);
        // Retries with the event loop running, so the text may arrive some time after the click.
        QTRY_COMPARE(menu->editor()->noteText(), QStringLiteral("ab"));
        menu->editor()->hide();
    }

    // A missing file and a missing folder both report 53, while a folder given in place of a file
    // reports 75.
    void missingFileOrFolderIsAnErrorAndTheMenuStays_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("number");
        QTest::newRow("missing") << "no-such-file.pqz" << 53;
        QTest::newRow("missing folder") << "no-such-folder/x.kvr" << 53;
        QTest::newRow("a folder") << "" << 75;
    }

    void missingFileOrFolderIsAnErrorAndTheMenuStays() {
        QFETCH(QString, path);
        QFETCH(int, number);
        const QString given = work_->filePath(path);
        auto menu = shelltesting::loadedMenu();
        menu->openFile(given);
        QVERIFY(menu->isVisible());
        QVERIFY(!menu->editor()->isVisible());
        QVERIFY(!menu->packWindow()->isVisible());
        QVERIFY(!menu->unpackWindow()->isVisible());
        // Exactly one box, carrying the number, its standard description and the path as given.
        // The empty list of ends checked below shows that the program survives the error.
        QCOMPARE(program_.boxes.shown.size(), 1);
        QCOMPARE(program_.boxes.shown[0].caption, platform::applicationTitle());
        QVERIFY2(program_.boxes.shown[0].text.contains(QString::number(number)),
                 qPrintable(program_.boxes.shown[0].text));
        QVERIFY(program_.boxes.shown[0].text.contains(platform::standardDescription(number)));
        QVERIFY(program_.boxes.shown[0].text.contains(native(given)));
        QVERIFY(program_.ends.isEmpty());
    }

#ifdef Q_OS_UNIX
    // A name from the command line that is no UTF-8 keeps its stray bytes, and each window finds
    // the file by it: the packed file is looked into, the note is loaded from where it lies.
    void nameThatIsNoUtf8FindsItsFile_data() {
        QTest::addColumn<QByteArray>("folder"); // under the work folder, "" for none
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("window");
        // The byte E9 opens a three-byte UTF-8 sequence, but the letter t follows it, so the name
        // cannot be decoded and encoded again by the usual route.
        QTest::newRow("packed file") << QByteArray() << QByteArray("l\xe9tter.pqz") << kCoded << "unpack";
        QTest::newRow("packed by content") << QByteArray() << QByteArray("\xff\xfe") << kStored << "unpack";
        QTest::newRow("any other file")
            << QByteArray() << QByteArray("\xc3(.bin") << QByteArray("x") << "pack";
        QTest::newRow("text note") << QByteArray() << QByteArray("caf\xe9.txt") << QByteArray("ab") << "txt";
        // The folder "." marks the relative case: the file lies directly in the work folder and
        // openFile gets its bare name while that folder is current.
        QTest::newRow("text note, named from its folder")
            << QByteArray(".") << QByteArray("caf\xe9.txt") << QByteArray("ef") << "txt";
        QTest::newRow("text note in such a folder")
            << QByteArray("\xe0\xf0\xf5\xe8\xe2") << QByteArray("plain.txt") << QByteArray("cd") << "txt";
    }

    void nameThatIsNoUtf8FindsItsFile() {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, window);
        // The path is put together as bytes, since passing the stray bytes through an ordinary
        // QString conversion would change them. The C calls below create the folder and file under
        // exactly this name.
        QByteArray native = QFile::encodeName(work_->path()) + '/';
        const bool relative = folder == ".";
        // Dropped from the path, so that the expected full path holds no "./" even though the file
        // is opened by its bare name.
        if (relative)
            folder.clear();
        if (!folder.isEmpty()) {
            native += folder + '/';
            QCOMPARE(::mkdir(native.constData(), 0700), 0);
        }
        native += name;
        FILE* made = std::fopen(native.constData(), "wb");
        QVERIFY(made);
        QCOMPARE(std::fwrite(content.constData(), 1, size_t(content.size()), made), size_t(content.size()));
        // Buffered data may reach the file only on closing, so a failed write can first show here.
        QCOMPARE(std::fclose(made), 0);
        const QString path = platform::qtName(platform::bytesView(native));
        // Guards the premise of the test: if Qt could find the file by this string on its own, the
        // row would prove nothing about the special handling of names.
        QVERIFY(!QFileInfo::exists(path)); // what the toolkit alone would say

        auto menu = shelltesting::loadedMenu();
        // The current folder belongs to the whole process. It is put back straight after openFile,
        // before any check can leave the function, and the note further down must then load
        // without relying on it.
        const QString previous = QDir::currentPath();
        if (relative)
            QVERIFY(QDir::setCurrent(work_->path()));
        menu->openFile(relative ? platform::qtName(platform::bytesView(name)) : path);
        QDir::setCurrent(previous);

        QVERIFY(program_.boxes.shown.isEmpty());
        QVERIFY(!menu->isVisible());
        if (window == u"unpack") {
            QVERIFY(menu->unpackWindow()->isVisible());
            QCOMPARE(menu->unpackWindow()->Text1[1]->text(), path);
        } else if (window == u"pack") {
            QVERIFY(menu->packWindow()->isVisible());
            QCOMPARE(menu->packWindow()->Text1[0]->text(), path);
        } else {
            notes::frmFile* chooser = notes::frmFile::current();
            QVERIFY(chooser);
            // The full path is expected even in the relative row, so the bare name must have been
            // made absolute while the work folder was current.
            QCOMPARE(chooser->FullPath->text(), path);
            QCOMPARE(chooser->fileName->text(), platform::qtName(platform::bytesView(name)));
            QVERIFY(chooser->Option2->isChecked());
            QTest::mouseClick(chooser->Command1, Qt::LeftButton);
            // Loading a text note appends a line end: a file holding "ab" shows as "ab" plus
            // carriage return and line feed. The encrypted note tested above comes back without
            // one.
            QTRY_COMPARE(menu->editor()->noteText(), QString::fromLatin1(content + "\r\n"));
            QVERIFY(program_.boxes.shown.isEmpty());
        }
        for (QWidget* shown :
             {static_cast<QWidget*>(menu->unpackWindow()), static_cast<QWidget*>(menu->packWindow()),
              static_cast<QWidget*>(menu->editor())})
            shown->hide();
    }

    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. A look at its content that simply opened it would hang this test; the pipe must
    // instead go to the pack window by its path.
    void fifoIsPackedWithoutWaitingForItsWriter() {
        const QString path = work_->filePath("pipe");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        auto menu = shelltesting::loadedMenu();
        menu->openFile(path);
        QVERIFY(menu->packWindow()->isVisible());
        QCOMPARE(menu->packWindow()->Text1[0]->text(), native(path));
        menu->packWindow()->hide();
    }
#endif

    // Dropping is choosing the file in the window's Open dialog; the other box and the
    // statistics stay as they were.
    void dropOnPackWindows_data() {
        // A target is the object name of a child widget. "Text1(1)" is the output box in the pack
        // window but the input box in the unpack window, so the same name covers both cases.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("target"); // the control the drop ends over
        QTest::newRow("pack window") << "pack"
                                     << "";
        QTest::newRow("pack window, over its output box") << "pack"
                                                          << "Text1(1)";
        QTest::newRow("unpack window") << "unpack"
                                       << "";
        QTest::newRow("unpack window, over the box one may type in") << "unpack"
                                                                     << "Text1(1)";
        QTest::newRow("unpack window, over its statistics") << "unpack"
                                                            << "Frame1";
    }

    void dropOnPackWindows() {
        QFETCH(QString, window);
        QFETCH(QString, target);
        // Held by the shared base class; deleting through it is correct because QObject's
        // destructor is virtual.
        std::unique_ptr<compression::PackWindow> shown;
        QLineEdit* openBox = nullptr;
        QLineEdit* otherBox = nullptr;
        // Sorts out which box receives the file: index 0 when packing, index 1 when unpacking.
        if (window == u"pack") {
            auto* pack = new compression::Form1;
            shown.reset(pack);
            openBox = pack->Text1[0];
            otherBox = pack->Text1[1];
        } else {
            auto* unpack = new compression::Form5;
            shown.reset(unpack);
            openBox = unpack->Text1[1];
            otherBox = unpack->Text1[0];
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QWidget* over = target.isEmpty() ? shown.get() : shown->findChild<QWidget*>(target);
        QVERIFY(over);
        // A marker text: any drop that strays into the other box would change it.
        otherBox->setText(QStringLiteral("/kept/output"));
        const QString first = file("first.pqz", kCoded);
        // Not a packed file, yet the unpack window has to take it as well, so a drop is judged by
        // being one existing file and not by its content.
        const QString second = file("second.bin", "x");

        QVERIFY(drop(over, {QUrl::fromLocalFile(first)}));
        QCOMPARE(openBox->text(), native(first));
        QCOMPARE(shown->dialogFileName(), native(first));

        // Refused without a change: two files, a folder, a missing file, a web address.
        QVERIFY(!drop(over, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
        QVERIFY(!drop(over, {QUrl::fromLocalFile(work_->path())}));
        QVERIFY(!drop(over, {QUrl::fromLocalFile(work_->filePath("gone"))}));
        // The address travels as text too, as browsers send it. The unpack input box takes plain
        // text, so the refusal has to come from the address that is present, not from a lack of
        // text.
        QVERIFY(
            !drop(over, {QUrl(QStringLiteral("https://example.org/x.pqz"))}, "https://example.org/x.pqz"));
        QCOMPARE(openBox->text(), native(first));
        QCOMPARE(shown->dialogFileName(), native(first));
        QCOMPARE(otherBox->text(), QStringLiteral("/kept/output"));
        // Still the initial label, so neither the accepted drop nor the refused ones touched the
        // statistics.
        QCOMPARE(shown->Label2[0]->text(), QStringLiteral("<unknown>"));

        // A later drop replaces the earlier one.
        QVERIFY(drop(over, {QUrl::fromLocalFile(second)}));
        QCOMPARE(openBox->text(), native(second));
        QVERIFY(program_.ends.isEmpty());
    }

    // With no file addresses the drop carries text alone, and the box inserts it as ordinary
    // editing. No file was chosen, so the name held for the dialog stays empty.
    void typedTextStillDropsIntoTheUnpackBox() {
        compression::Form5 unpack;
        unpack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&unpack));
        QVERIFY(drop(unpack.Text1[1], {}, QStringLiteral("/some/where.pqz")));
        QCOMPARE(unpack.Text1[1]->text(), QStringLiteral("/some/where.pqz"));
        QCOMPARE(unpack.dialogFileName(), QString());
    }

    void dropOnEditor_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("the window") << "";
        QTest::newRow("the note box") << "txtNote";
        QTest::newRow("the search box") << "ts";
    }

    void dropOnEditor() {
        QFETCH(QString, target);
        notes::frmEdit editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Stands for unsaved work: neither a refused drop nor one that opens the chooser may
        // replace it.
        editor.replaceNoteText(QStringLiteral("kept"));
        // findChild searches only below the editor, so the row for the window itself sets the
        // target separately.
        QWidget* over = editor.findChild<QWidget*>(target);
        // A scrolling text widget receives its drags on the viewport that covers it, so that is
        // where a real drop would land.
        if (target == u"txtNote")
            over = editor.txtNote->viewport();
        if (target.isEmpty())
            over = &editor;
        QVERIFY(over);
        if (target == u"ts")
            QTest::mouseClick(editor.Picture4, Qt::LeftButton); // the search row shows
        const QString other = file("photo.jpg", "\xff\xd8");
        const QString note = file("note.kvr", " 333 ");
        const QString text = file("plain.txt", "ab");

        // Refused: no note file, two note files, a folder.
        QVERIFY(!drop(over, {QUrl::fromLocalFile(other)}));
        // Each of the two would be accepted alone; together they are refused, because the chooser
        // holds one file.
        QVERIFY(!drop(over, {QUrl::fromLocalFile(note), QUrl::fromLocalFile(text)}));
        QVERIFY(!drop(over, {QUrl::fromLocalFile(work_->path())}));
        QVERIFY(!notes::frmFile::current());
        QCOMPARE(editor.noteText(), QStringLiteral("kept"));
        // The drags carried file names as text, which a line edit would insert by itself; an empty
        // box shows that the editor kept that from happening.
        QCOMPARE(editor.ts->text(), QString());

        QVERIFY(drop(over, {QUrl::fromLocalFile(note)}));
        checkChooserHolds(note, true);
        QVERIFY(drop(over, {QUrl::fromLocalFile(text)}));
        checkChooserHolds(text, false); // the same chooser, now on the text file
        // Dropping only points the chooser at the file; the note changes no sooner than the user
        // opens it there.
        QCOMPARE(editor.noteText(), QStringLiteral("kept"));
        QCOMPARE(editor.ts->text(), QString());
    }

    void screenshots() {
        // A folder of a fixed name, so that the pictures show the same paths at every run; it
        // is this test's own and goes away with what it holds.
        const QString own = QDir::tempPath() + QStringLiteral("/zorvix-docs");
        const QDir letters(own + QStringLiteral("/letters"));
        // mkpath with "." creates the folder itself along with its missing parents, and also
        // succeeds if it already exists.
        QVERIFY(letters.mkpath(QStringLiteral(".")));
        const QString packed = letters.filePath(QStringLiteral("letter.pqz"));
        const QString note = letters.filePath(QStringLiteral("shopping.kvr"));
        testsupport::put(packed, kCoded);
        testsupport::put(note, " 333 ");
        auto menu = shelltesting::loadedMenu();
        menu->openFile(packed);
        QVERIFY(testsupport::screenshot(menu->unpackWindow(), QStringLiteral("open-packed.png")));
        menu->unpackWindow()->hide();

        // The event goes straight to the editor widget, so no real pointer or drag is needed for
        // the picture.
        QVERIFY(drop(menu->editor(), {QUrl::fromLocalFile(note)}));
        notes::frmFile* chooser = notes::frmFile::current();
        QVERIFY(chooser);
        QVERIFY(testsupport::screenshot(chooser, QStringLiteral("drop-note.png")));
        QDir(own).removeRecursively();
    }
};

// The class is declared in a source file, so the generated moc code has to be included after it;
// without that the meta-object would be missing at link time.
QTEST_MAIN(TestOpenFile)
#include "test_openfile.moc"
