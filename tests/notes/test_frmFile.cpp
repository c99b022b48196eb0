/*
 * Drives the file chooser with simulated mouse and key input, alone and together with the note
 * editor, and checks its fields, the files on disk and the error dialog. Qt Test runs init()
 * before and cleanup() after each test function and each of its data rows, so every run starts
 * with newly written files and no chooser. The chooser tests get their window from shownChooser(),
 * which sets the mode field and shows it; the editor tests click a picture button and take the
 * chooser that appears from frmFile::current(). The runs share process-wide state: the current
 * folder, the installed drive list and the one current chooser. That is why cleanup() closes the
 * windows before it puts the folder and the drive list back.
 */
#include "controls/FolderLists.h"
#include "controls/frmError.h"
#include "controls/LimitedLineEdit.h"
#include "controls/PictureBox.h"
#include "controls/TitleBar.h"
#include "EditorTesting.h"
#include "notes/frmEdit.h"
#include "notes/frmFile.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestFiles.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using notes::frmFile;

using testsupport::put;
using testsupport::readFile;

namespace {

// Keeps the order of the rows, so comparing the result with a literal list checks the sorting as
// well as the filter.
QStringList itemsOf(const QListWidget* list) {
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// Clicks the one row whose text is exactly the name. A failed QVERIFY2 records the failure and
// returns from this helper, before first() would be called on an empty list.
void clickFile(frmFile* chooser, const QString& name) {
    const QList<QListWidgetItem*> found = chooser->File1->findItems(name, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(name));
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the list widget, whose frame would shift the point.
    const QRect rect = chooser->File1->visualItemRect(found.first());
    QTest::mouseClick(chooser->File1->viewport(), Qt::LeftButton, {}, rect.center());
}

// Opens a folder that the list shows at this moment: one leading to the current folder, or one
// directly below it. The item is looked up by path on each call, because opening a folder changes
// what the list holds.
void openFolder(frmFile* chooser, const QString& path) {
    QListWidgetItem* item = chooser->Dir1->itemOf(path);
    QVERIFY2(item, qPrintable(path));
    // Through the window: press, release, press and release, from which Qt makes the double
    // click, as the user's mouse would.
    const QPoint at = chooser->Dir1->viewport()->mapTo(chooser, chooser->Dir1->visualItemRect(item).center());
    QTest::mouseDClick(chooser->windowHandle(), Qt::LeftButton, {}, at);
}

// "hi" stored with the key 1: 104 ^ 1 = 105, 105 ^ 1 = 104.
const QByteArray kHiWithKeyOne(" 105  104 ");

} // namespace

// The chooser over a folder tree of its own: a temporary folder stands for a drive, its
// subfolder "work" is the process's current folder.
class TestFrmFile : public QObject {
    Q_OBJECT

private:
    // Owns the folder tree on disk. Resetting it deletes the tree, so that happens only after the
    // windows are closed and the current folder has moved elsewhere.
    std::unique_ptr<QTemporaryDir> root_;
    // The temporary folder in the form the chooser shows. The tests compare paths as plain text,
    // so drive_ and work_ must match that form character for character.
    QString drive_;
    // The top of the file system, in the form the drive list gives: "/" or, on Windows, the
    // root of the drive that holds the temporary folder.
    const QString top_ = QDir::toNativeSeparators(QDir(QDir::tempPath()).rootPath());
    QString work_;
    // The process's current folder before init() changed it. cleanup() returns there, so that the
    // process does not stay in a folder about to be deleted.
    QString previousFolder_;
    // Handed to the platform by address, so the object must stay alive until cleanup() installs a
    // null list.
    platform::fakes::Drives drives_;

    // Paths as the chooser shows them, with the system's separators.
    QString inWork(const QString& name) const { return work_ + QDir::separator() + name; }

    // Returns the current chooser, shown in the given mode: "1" opens, "2" saves, other texts
    // leave the captions as they were. The pointer does not own the window, which is deleted on
    // its own after closing, so callers must not delete it and need a QPointer to watch it past
    // that moment.
    frmFile* shownChooser(const QString& mode) {
        frmFile* chooser = frmFile::instance();
        chooser->Text1->setText(mode);
        chooser->showChooser();
        // QVERIFY expands to a plain return and cannot stand in a function that returns a value,
        // so a window that does not appear ends the whole run with qFatal.
        if (!QTest::qWaitForWindowExposed(chooser))
            qFatal("chooser not exposed");
        return chooser;
    }

    // The caller owns the editor. As a local of the test function it is destroyed when that
    // function returns, before cleanup() runs.
    std::unique_ptr<notes::frmEdit> shownEditor() {
        auto editor = std::make_unique<notes::frmEdit>();
        editor->show();
        if (!QTest::qWaitForWindowExposed(editor.get()))
            qFatal("editor not exposed");
        return editor;
    }

private slots:
    // Builds the same tree for each run: work with seven files, below it sub with two files, an
    // empty folder and a hidden one. The current folder must be set before a chooser is made,
    // because a new chooser starts in it.
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        drive_ = controls::nativeFolder(root_->path());
        work_ = QDir::toNativeSeparators(drive_ + QStringLiteral("/work"));
        QDir dir(drive_);
        QVERIFY(dir.mkpath(QStringLiteral("work/sub")));
        QVERIFY(dir.mkpath(QStringLiteral("work/папка")));
        QVERIFY(dir.mkpath(QStringLiteral("work/.скрытая")));
        // The names cover the filter and the order. They are written unsorted, and C.KVR must come
        // after b.kvr, so a plain comparison by character code, which puts capitals first, would
        // fail. The hidden file, c.txt and d.kvrx must stay out of the encrypted list.
        for (const char* name : {"b.kvr", "a.kvr", "Заметка.kvr", "C.KVR", "c.txt", ".hidden.kvr", "d.kvrx"})
            put(inWork(QString::fromUtf8(name)), kHiWithKeyOne);
        put(inWork(QStringLiteral("sub/inner.kvr")), kHiWithKeyOne);
        put(inWork(QStringLiteral("sub/inner.txt")), "inner\r\n");
        previousFolder_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work_));
        // The order matters to the arrow key tests: from drive_, Up reaches top_ and Down reaches
        // the third entry. That third path is not created, so choosing it fails as a drive that is
        // not ready.
        drives_.roots = {top_, drive_, drive_ + QStringLiteral("/not-ready")};
        platform::setDriveList(&drives_);
    }

    // Undoes init() in reverse. The chooser is deleted through the event loop, hence the wait
    // until current() is null; a chooser left over would be handed to the next run by instance().
    // The current folder is restored before the tree is deleted, since Windows refuses to remove a
    // folder that is in use as one.
    void cleanup() {
        editortesting::closeAllWindows();
        QTRY_VERIFY(frmFile::current() == nullptr);
        QDir::setCurrent(previousFolder_);
        platform::setDriveList(nullptr);
        root_.reset();
    }

    // Checks a chooser that has not been given a mode: the captions keep their initial texts and
    // Command1 is blank. The full path names the current folder itself, with no file, which the
    // delete and open tests rely on to provoke error 75.
    void freshChooser() {
        frmFile* chooser = frmFile::instance();
        // A second call must give the same window, not another one.
        QCOMPARE(frmFile::instance(), chooser);
        QCOMPARE(chooser->Text1->text(), QStringLiteral("Text1"));
        QCOMPARE(chooser->Title->title(), QStringLiteral("Title"));
        QCOMPARE(chooser->Command1->text(), QString());
        QVERIFY(chooser->Option1->isChecked());
        QVERIFY(!chooser->Option2->isChecked());
        QVERIFY(chooser->Key->isEnabled());
        QCOMPARE(chooser->Key->limit(), 5);
        QCOMPARE(chooser->Key->text(), QString());
        QCOMPARE(chooser->fileName->text(), QString());
        QCOMPARE(chooser->FullPath->text(), work_);
        QVERIFY(chooser->FullPath->isReadOnly());
        QCOMPARE(chooser->Dir1->path(), work_);
        QCOMPARE(chooser->File1->path(), work_);
        QCOMPARE(chooser->Drive1->drive(), drive_);
        QCOMPARE(chooser->Drive1->count(), 3);
        // Hidden files and names that only begin with the extension stay out; case does not count.
        QCOMPARE(itemsOf(chooser->File1), (QStringList{"a.kvr", "b.kvr", "C.KVR", "Заметка.kvr"}));
        QCOMPARE(chooser->Frame2->title(), QStringLiteral("Тип открываемого файла"));
        QCOMPARE(chooser->Option1->text(), QStringLiteral("Зашифрованный файл"));
        QCOMPARE(chooser->Option2->text(), QStringLiteral("Текстовый файл"));
        QCOMPARE(chooser->Command2->text(), QStringLiteral("Отмена"));
        QCOMPARE(chooser->Command3->text(), QStringLiteral("Удалить файл"));
        QCOMPARE(chooser->Command3->toolTip(),
                 QStringLiteral("Будте осторожны с этой кнопкой! Файл не в карзину, а просто KILL and DEAD"));
        QCOMPARE(chooser->Cap->text(), QStringLiteral("Имя файла:"));
        QCOMPARE(chooser->Label2->text(), QStringLiteral("Ключ:"));
        QCOMPARE(chooser->Label3->text(), QStringLiteral("Полный:"));
        QCOMPARE(chooser->titleBar->label1()->text(), QStringLiteral("Зорвикс"));

        QCOMPARE(chooser->size(), QSize(457, 416));
        // Equal minimum and maximum sizes mean that the window cannot be resized.
        QCOMPARE(chooser->minimumSize(), chooser->maximumSize());
        QVERIFY(chooser->windowFlags().testFlag(Qt::Tool));
        QVERIFY(chooser->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(chooser->parentWidget() == nullptr);
        QCOMPARE(chooser->Title->geometry(), QRect(8, 24, 441, 281));
        QCOMPARE(chooser->File1->geometry(), QRect(8, 16, 209, 188));
        QCOMPARE(chooser->Key->geometry(), QRect(264, 216, 169, 19));
        QCOMPARE(chooser->fileName->geometry(), QRect(72, 216, 145, 19));
        QCOMPARE(chooser->FullPath->geometry(), QRect(72, 248, 361, 19));
        QCOMPARE(chooser->Option2->geometry().topLeft(), QPoint(160, 16));
        QCOMPARE(chooser->Frame3->geometry(), QRect(304, 360, 145, 49));

        // Whatever font stands in, no caption is clipped or comes closer than a small gap to the
        // control after it.
        const std::pair<QWidget*, QWidget*> neighbours[] = {{chooser->Cap, chooser->fileName},
                                                            {chooser->Label2, chooser->Key},
                                                            {chooser->Label3, chooser->FullPath},
                                                            {chooser->Option1, chooser->Option2}};
        for (const auto& [caption, next] : neighbours) {
            QVERIFY2(caption->width() >= caption->sizeHint().width(), qPrintable(caption->objectName()));
            // right() is the last column inside the caption, so one that ends at column 60 passes
            // if its neighbour starts at 65 or later, leaving at least four free columns.
            QVERIFY2(caption->geometry().right() + 4 < next->x(), qPrintable(caption->objectName()));
        }
        QVERIFY(chooser->Option2->width() >= chooser->Option2->sizeHint().width());
        QVERIFY(chooser->Frame2->rect().contains(chooser->Option2->geometry()));

        chooser->showChooser();
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        const QPoint centre = chooser->screen()->availableGeometry().center();
        // The two centres may differ by a pixel in each direction, because halving odd and even
        // sizes rounds differently; the sum of both offsets may therefore reach 2.
        QVERIFY((chooser->geometry().center() - centre).manhattanLength() <= 2);
    }

    // Each row lists the mode texts in the order they are entered, then the captions expected
    // after the last one. With "2", "3" the save captions must survive the unknown mode; with "0"
    // alone no mode has taken effect, so the initial captions remain.
    void modeField_data() {
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("act");
        QTest::newRow("open") << QStringList{"1"} << "Открытие файла..."
                              << "Открыть";
        QTest::newRow("save") << QStringList{"2"} << "Сохранение файла..."
                              << "Сохранить";
        QTest::newRow("open, then save") << QStringList{"1", "2"} << "Сохранение файла..."
                                         << "Сохранить";
        QTest::newRow("save, then open") << QStringList{"2", "1"} << "Открытие файла..."
                                         << "Открыть";
        QTest::newRow("anything else changes nothing") << QStringList{"2", "3"} << "Сохранение файла..."
                                                       << "Сохранить";
        QTest::newRow("never set") << QStringList{"0"} << "Title"
                                   << "";
    }

    void modeField() {
        QFETCH(QStringList, modes);
        QFETCH(QString, title);
        QFETCH(QString, act);
        frmFile* chooser = shownChooser(modes.first());
        // The first mode is set before the window is shown, the others while it is open. For a
        // single mode mid(1) is empty and the loop does nothing.
        for (const QString& mode : modes.mid(1))
            chooser->Text1->setText(mode);
        QCOMPARE(chooser->Title->title(), title);
        QCOMPARE(chooser->Command1->text(), act);
        // The caption of the file type frame speaks of opening in save mode too; the mode does not
        // change it.
        QCOMPARE(chooser->Frame2->title(), QStringLiteral("Тип открываемого файла"));
    }

    // Moves every field away from its starting value first, so that a mode switch that reset one
    // of them would be noticed. The chosen file stays in work while the folder list shows sub.
    void modeSwitchWhileOpenKeepsTheFields() {
        frmFile* chooser = shownChooser(QStringLiteral("1"));
        clickFile(chooser, QStringLiteral("b.kvr"));
        editortesting::type(chooser->Key, QStringLiteral("42"));
        openFolder(chooser, inWork(QStringLiteral("sub")));
        chooser->Text1->setText(QStringLiteral("2"));
        QCOMPARE(chooser->Command1->text(), QStringLiteral("Сохранить"));
        QCOMPARE(chooser->fileName->text(), QStringLiteral("b.kvr"));
        QCOMPARE(chooser->FullPath->text(), inWork(QStringLiteral("b.kvr")));
        QCOMPARE(chooser->Key->text(), QStringLiteral("42"));
        QCOMPARE(chooser->Dir1->path(), inWork(QStringLiteral("sub")));
        QVERIFY(chooser->Option1->isChecked());
    }

    // The file type decides both the filter and whether a key can be entered. The key is only
    // disabled, not cleared: 77 must still be there after switching to text and back.
    void fileTypeSwitchesTheListAndTheKey() {
        frmFile* chooser = shownChooser(QStringLiteral("1"));
        editortesting::type(chooser->Key, QStringLiteral("77"));
        QTest::mouseClick(chooser->Option2, Qt::LeftButton);
        QCOMPARE(itemsOf(chooser->File1), QStringList{"c.txt"});
        QVERIFY(!chooser->Key->isEnabled());
        QCOMPARE(chooser->Key->text(), QStringLiteral("77"));
        QTest::mouseClick(chooser->Option1, Qt::LeftButton);
        QCOMPARE(itemsOf(chooser->File1), (QStringList{"a.kvr", "b.kvr", "C.KVR", "Заметка.kvr"}));
        QVERIFY(chooser->Key->isEnabled());
        QCOMPARE(chooser->Key->text(), QStringLiteral("77"));
    }

    void selectingAFileFillsNameAndFullPath_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mouse") << "click b.kvr"
                               << "b.kvr";
        QTest::newRow("mouse, Cyrillic name") << "click Заметка.kvr"
                                              << "Заметка.kvr";
        QTest::newRow("arrow keys") << "keys"
                                    << "b.kvr";
        QTest::newRow("the same file again after typing a name") << "again"
                                                                 << "a.kvr";
    }

    void selectingAFileFillsNameAndFullPath() {
        QFETCH(QString, how);
        QFETCH(QString, expected);
        // Runs in save mode, so picking a file fills the fields there just as the open tests need
        // it to in theirs.
        frmFile* chooser = shownChooser(QStringLiteral("2"));
        if (how.startsWith(u"click ")) {
            // "click " is six characters long, so mid(6) leaves the file name.
            clickFile(chooser, how.mid(6));
        } else if (how == u"keys") {
            chooser->File1->setFocus();
            // With no file chosen yet, the first Down takes the first row, a.kvr, and the second
            // moves on to b.kvr. The name must follow each key press without a click.
            QTest::keyClick(chooser->File1, Qt::Key_Down);
            QCOMPARE(chooser->fileName->text(), QStringLiteral("a.kvr"));
            QTest::keyClick(chooser->File1, Qt::Key_Down);
        } else {
            clickFile(chooser, QStringLiteral("a.kvr"));
            // The row is already the current one, so the second click changes no selection. A
            // handler that reacted only to a change of the current row would leave the typed name
            // in place.
            chooser->fileName->setText(QStringLiteral("другое"));
            clickFile(chooser, QStringLiteral("a.kvr"));
        }
        QCOMPARE(chooser->fileName->text(), expected);
        QCOMPARE(chooser->FullPath->text(), inWork(expected));
    }

    // Walks down, up, and into an empty folder, and checks that the folder and file lists move
    // together while the chosen file does not.
    void foldersOpenByDoubleClickOrEnter() {
        frmFile* chooser = shownChooser(QStringLiteral("1"));
        // The folders leading to the shown one are listed above it, its own below it.
        QVERIFY(chooser->Dir1->itemOf(top_));
        QVERIFY(chooser->Dir1->itemOf(drive_));
        QCOMPARE(chooser->Dir1->currentItem(), chooser->Dir1->itemOf(work_));
        QVERIFY(chooser->Dir1->itemOf(inWork(QStringLiteral("папка"))));
        // Hidden folders are left out, so itemOf() finds no item and gives null.
        QVERIFY(!chooser->Dir1->itemOf(inWork(QStringLiteral(".скрытая"))));

        clickFile(chooser, QStringLiteral("a.kvr"));
        openFolder(chooser, inWork(QStringLiteral("sub")));
        QCOMPARE(chooser->Dir1->path(), inWork(QStringLiteral("sub")));
        QCOMPARE(chooser->File1->path(), inWork(QStringLiteral("sub")));
        QCOMPARE(itemsOf(chooser->File1), QStringList{"inner.kvr"});
        // Opening a folder changes only the lists. The name and the full path still mean the file
        // clicked in work, although sub has no a.kvr.
        QCOMPARE(chooser->fileName->text(), QStringLiteral("a.kvr"));
        QCOMPARE(chooser->FullPath->text(), inWork(QStringLiteral("a.kvr")));

        openFolder(chooser, work_);
        QCOMPARE(chooser->Dir1->path(), work_);
        chooser->Dir1->setFocus();
        // Making an item current does not open it; the Return key below does.
        chooser->Dir1->setCurrentItem(chooser->Dir1->itemOf(inWork(QStringLiteral("папка"))));
        QTest::keyClick(chooser->Dir1, Qt::Key_Return);
        QCOMPARE(chooser->Dir1->path(), inWork(QStringLiteral("папка")));
        QCOMPARE(itemsOf(chooser->File1), QStringList());

        // A folder removed after it was listed is dropped from the list, and nothing else moves.
        openFolder(chooser, work_);
        QVERIFY(QDir(inWork(QStringLiteral("sub"))).removeRecursively());
        openFolder(chooser, inWork(QStringLiteral("sub")));
        QCOMPARE(chooser->Dir1->path(), work_);
        QVERIFY(!chooser->Dir1->itemOf(inWork(QStringLiteral("sub"))));
        QVERIFY(controls::frmError::current() == nullptr);
    }

    // Choosing another drive moves the lists to it and leaves the chosen file's full path alone.
    void drivesOpenTheirCurrentFolder() {
        frmFile* chooser = shownChooser(QStringLiteral("1"));
        clickFile(chooser, QStringLiteral("a.kvr"));
        chooser->Drive1->setFocus();
        QTest::keyClick(chooser->Drive1, Qt::Key_Up);
        QCOMPARE(chooser->Drive1->drive(), top_);
        // work_ lies below top_ as well, since drive_ is itself a folder in that file system.
        // Still, choosing top_ opens its root, because the current folder counts as belonging to
        // drive_.
        QCOMPARE(chooser->Dir1->path(), top_);
        QCOMPARE(chooser->File1->path(), top_);
        QCOMPARE(chooser->FullPath->text(), inWork(QStringLiteral("a.kvr")));

        // Back on the drive that holds the process's current folder, that folder is opened.
        QTest::keyClick(chooser->Drive1, Qt::Key_Down);
        QCOMPARE(chooser->Drive1->drive(), drive_);
        QCOMPARE(chooser->Dir1->path(), work_);
    }

    // Starts from sub and not from work_, so that a failure which reopened the drive's current
    // folder would show up as a changed path.
    void driveNotReadyKeepsTheLists() {
        frmFile* chooser = shownChooser(QStringLiteral("1"));
        openFolder(chooser, inWork(QStringLiteral("sub")));
        chooser->Drive1->setFocus();
        QTest::keyClick(chooser->Drive1, Qt::Key_Down);
        // The selection must return to the drive that the lists still show; otherwise the drive
        // box and the folders would disagree.
        QCOMPARE(chooser->Drive1->drive(), drive_);
        QCOMPARE(chooser->Dir1->path(), inWork(QStringLiteral("sub")));
        QCOMPARE(itemsOf(chooser->File1), QStringList{"inner.kvr"});
        controls::frmError* error = controls::frmError::current();
        QVERIFY(error);
        // The number carries a leading space here, as in the delete tests; the comparison is
        // exact, so the space counts.
        QCOMPARE(error->ErrorNum->text(), QStringLiteral(" 68"));
        QCOMPARE(error->Error->toPlainText(), platform::standardDescription(platform::kDeviceUnavailable));
        QVERIFY(error->Command2->isEnabled());
        QVERIFY(chooser->isVisible());
    }

    void deleteButton_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("error"); // the number shown, or empty
        QTest::newRow("a listed file") << "clicked"
                                       << "";
        QTest::newRow("no file clicked: the folder") << "folder"
                                                     << " 75";
        QTest::newRow("a file already gone") << "gone"
                                             << " 53";
    }

    // Deletes whatever the full path names. In each case the name, the full path and the window
    // must stay as they were, including after a deletion that succeeded.
    void deleteButton() {
        QFETCH(QString, situation);
        QFETCH(QString, error);
        frmFile* chooser = shownChooser(QStringLiteral("1"));
        // In the folder case nothing is clicked, so the full path is still work_ itself. The
        // button must then report error 75 and leave the folder and its contents alone.
        if (situation != u"folder")
            clickFile(chooser, QStringLiteral("b.kvr"));
        // Removed behind the chooser's back: the row is still listed, so the button meets a path
        // that no longer exists.
        if (situation == u"gone")
            QVERIFY(QFile::remove(inWork(QStringLiteral("b.kvr"))));
        const QString name = chooser->fileName->text();
        const QString full = chooser->FullPath->text();
        const QStringList listed = itemsOf(chooser->File1);

        QTest::mouseClick(chooser->Command3, Qt::LeftButton);

        QCOMPARE(chooser->fileName->text(), name);
        QCOMPARE(chooser->FullPath->text(), full);
        QVERIFY(chooser->isVisible());
        QVERIFY(QFileInfo(work_).isDir());
        if (error.isEmpty()) {
            QVERIFY(!QFile::exists(inWork(QStringLiteral("b.kvr"))));
            QCOMPARE(itemsOf(chooser->File1), (QStringList{"a.kvr", "C.KVR", "Заметка.kvr"}));
            QVERIFY(controls::frmError::current() == nullptr);
        } else {
            // After an error the list is not read again, so in the "gone" case b.kvr is still
            // shown.
            QCOMPARE(itemsOf(chooser->File1), listed);
            // Counts hidden files too: init() writes seven files into work, and six remain once
            // the test itself has removed b.kvr. Folders are not counted.
            QCOMPARE(QDir(work_).entryList(QDir::Files | QDir::Hidden).size(), situation == u"gone" ? 6 : 7);
            QVERIFY(controls::frmError::current());
            QCOMPARE(controls::frmError::current()->ErrorNum->text(), error);
        }
    }

    // Changes the mode, file, key, file type and folder before cancelling, so that anything
    // carried over into the next chooser would be seen.
    void cancelClosesAndTheNextChooserIsFresh() {
        frmFile* chooser = shownChooser(QStringLiteral("2"));
        clickFile(chooser, QStringLiteral("a.kvr"));
        editortesting::type(chooser->Key, QStringLiteral("5"));
        QTest::mouseClick(chooser->Option2, Qt::LeftButton);
        openFolder(chooser, inWork(QStringLiteral("sub")));
        QTest::mouseClick(chooser->Command2, Qt::LeftButton);
        QVERIFY(!chooser->isVisible());
        // Asked for again before the closed one is deleted: a new window, which outlives it.
        const QPointer<frmFile> closed = chooser;
        // Closing takes the window out of current() at once, while the object lives until the
        // event loop deletes it. instance() must therefore build a new window and not return the
        // dying one.
        QVERIFY(frmFile::current() == nullptr);
        frmFile* next = frmFile::instance();
        QVERIFY(next != chooser);
        QTRY_VERIFY(closed.isNull());
        // The late destruction of the first window must not clear the record of the second.
        QCOMPARE(frmFile::current(), next);
        QCOMPARE(readFile(inWork(QStringLiteral("a.kvr"))), kHiWithKeyOne);

        QCOMPARE(next->Text1->text(), QStringLiteral("Text1"));
        QCOMPARE(next->fileName->text(), QString());
        QCOMPARE(next->Key->text(), QString());
        QVERIFY(next->Option1->isChecked());
        QCOMPARE(next->Dir1->path(), work_);
        QCOMPARE(next->FullPath->text(), work_);
    }

    // The act button runs the operations against the editor's note, the key field and the error
    // dialog.
    void openWithoutAClickedFileReports75_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("encrypted") << true;
        QTest::newRow("text") << false;
    }

    // Typing a name does not change the full path, so the load is still aimed at the folder work_
    // and fails. A key is entered as well, because without one the encrypted load would be refused
    // silently before touching the disk.
    void openWithoutAClickedFileReports75() {
        QFETCH(bool, encrypted);
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("до"));
        QTest::mouseClick(editor->Picture3, Qt::LeftButton);
        frmFile* chooser = frmFile::current();
        QVERIFY(chooser);
        if (!encrypted)
            QTest::mouseClick(chooser->Option2, Qt::LeftButton);
        editortesting::type(chooser->fileName, QStringLiteral("x"));
        editortesting::type(chooser->Key, QStringLiteral("1"));
        editortesting::act(chooser->Command1);

        controls::frmError* error = controls::frmError::current();
        QVERIFY(error);
        QCOMPARE(error->Error->toPlainText(), QStringLiteral("Файл не существует."));
        // Here the number has no leading space and the text is the load's own, unlike the " 75"
        // from the delete button. Command2 is disabled too, whereas the drive error leaves it
        // enabled.
        QCOMPARE(error->ErrorNum->text(), QStringLiteral("75"));
        QVERIFY(!error->Command2->isEnabled());
        QCOMPARE(editor->noteText(), QStringLiteral("до"));
        // The busy pointer set for the load must be taken off on failure as well.
        QVERIFY(chooser->cursor().shape() != Qt::WaitCursor);
        // A failed text load closes the chooser; the encrypted one stays open as it was.
        if (encrypted) {
            QVERIFY(chooser->isVisible());
            QCOMPARE(chooser->fileName->text(), QStringLiteral("x"));
            QCOMPARE(chooser->FullPath->text(), work_);
        } else {
            QTRY_VERIFY(frmFile::current() == nullptr);
        }
    }

    // A note file that is a FIFO waits for its writer: meanwhile the windows paint, the chooser
    // shows the busy pointer and neither window takes input; then the note is the writer's.
    void loadingWaitsBesideTheWindows_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("encrypted") << true;
        QTest::newRow("text") << false;
    }

#ifdef Q_OS_UNIX
    // Opening a FIFO for reading blocks until someone opens it for writing, which holds the load
    // at a known point for as long as the test needs. mkfifo is a Unix call, hence the condition
    // around this function; its data function stays outside, as Qt Test does not run those by
    // themselves.
    void loadingWaitsBesideTheWindows() {
        QFETCH(bool, encrypted);
        const QString name = encrypted ? QStringLiteral("fifo.kvr") : QStringLiteral("fifo.txt");
        QCOMPARE(::mkfifo(QFile::encodeName(inWork(name)).constData(), 0600), 0);
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("прежняя"));
        QTest::mouseClick(editor->Picture3, Qt::LeftButton);
        frmFile* chooser = frmFile::current();
        QVERIFY(chooser);
        // Sets the path directly, without going through a row of the file list.
        chooser->chooseFile(inWork(name));
        if (encrypted)
            editortesting::type(chooser->Key, QStringLiteral("1"));
        QTest::mouseClick(chooser->Command1, Qt::LeftButton);

        // Lets events run, so that the load can start and would have time to finish if it did not
        // wait for the writer.
        QTest::qWait(100);
        QVERIFY(platform::workingBeside());
        QCOMPARE(chooser->cursor().shape(), Qt::WaitCursor);
        QVERIFY(!chooser->grab().isNull());
        // The letter, the cancel button and the new note button would each leave a trace if they
        // got through: a changed note, a closed chooser or an empty note.
        editor->txtNote->setFocus();
        editortesting::type(editor->txtNote, QStringLiteral("x"));
        QTest::mouseClick(chooser->Command2, Qt::LeftButton); // "Отмена"
        QTest::mouseClick(editor->Picture2, Qt::LeftButton);  // new: would empty the note
        QCOMPARE(editor->noteText(), QStringLiteral("прежняя"));
        QCOMPARE(frmFile::current(), chooser);

        QFile writer(inWork(name));
        // The open succeeds because the load already waits at the other end; closing the writer is
        // what gives the reader its end of file.
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.write(encrypted ? kHiWithKeyOne : QByteArray("hi\r\n"));
        writer.close();
        // The text load keeps the line end, so "hi" and CR LF arrive as four characters, while the
        // encrypted bytes hold just the two letters.
        QTRY_COMPARE(editor->noteText(), encrypted ? QStringLiteral("hi") : QStringLiteral("hi\r\n"));
        QTRY_VERIFY(frmFile::current() == nullptr);
        QVERIFY(!platform::workingBeside());
        QVERIFY(controls::frmError::current() == nullptr);
    }
#endif

    // A long note goes into the editor beside the window. Short lines, the dearest to put in,
    // take several steps: meanwhile the editor paints and takes no input, and the window
    // system's close hides it at once. Every load ends with the whole note, which the first
    // undo does not take back.
    void longNoteLoadsInSteps_data() {
        // The last column says whether the load is expected to be caught half done. Only the short
        // lines are, so the other rows skip those checks and test just the outcome.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("inSteps");
        QByteArray lines;
        for (int i = 0; lines.size() < 8000000; ++i)
            lines += "line " + QByteArray::number(i % 1000) + "\r\n";
        QByteArray line;
        // A space at every seventh position gives the editor places to wrap this single line of
        // 1,500,000 characters.
        for (int i = 0; line.size() < 1500000; ++i)
            line += i % 7 == 0 ? ' ' : char('a' + i % 26);
        QString encryptedNote;
        QByteArray encrypted;
        // As long as an encrypted note file may be: Cyrillic letters, codes 0xE0 to 0xFF.
        for (int i = 0; encryptedNote.size() < 300000; ++i) {
            // In every ten characters the last two are CR and LF, so a line has eight letters and
            // the text ends with a complete line end.
            const bool cr = i % 10 == 8;
            const bool lf = i % 10 == 9;
            encryptedNote += cr ? QChar(u'\r') : lf ? QChar(u'\n') : QChar(char16_t(u'а' + i % 32));
            // The code before encryption. For i = 0 the letter is the first of the alphabet, code
            // 0xE0 = 224, and 224 ^ 1 = 225 is stored as " 225 "; CR becomes 13 ^ 1 = 12 and LF 10
            // ^ 1 = 11.
            const int code = cr ? 13 : lf ? 10 : 0xE0 + i % 32;
            encrypted += ' ' + QByteArray::number(code ^ 1) + ' ';
        }
        QTest::newRow("short lines") << "lines.txt" << lines << QString::fromLatin1(lines) << true;
        // The file has no line end, but the note must have one: the text load ends the last line
        // with CR LF even when the file does not.
        QTest::newRow("one line") << "line.txt" << line << QString::fromLatin1(line + "\r\n") << false;
        QTest::newRow("encrypted") << "note.kvr" << encrypted << encryptedNote << false;
    }

    // The old note is replaced first by a known text, so a load that appended or left something
    // behind would not compare equal at the end.
    void longNoteLoadsInSteps() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, note);
        QFETCH(bool, inSteps);
        put(inWork(name), bytes);
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("прежняя"));
        QSignalSpy menuRequests(editor.get(), &notes::frmEdit::mainWindowRequested);
        QTest::mouseClick(editor->Picture3, Qt::LeftButton);
        frmFile* chooser = frmFile::current();
        chooser->chooseFile(inWork(name));
        if (name.endsWith(QStringLiteral(".kvr")))
            editortesting::type(chooser->Key, QStringLiteral("1"));
        QTest::mouseClick(chooser->Command1, Qt::LeftButton);
        // The pointer is used again once the load is over, so this test depends on the load
        // filling the existing document and not putting another in its place.
        const QTextDocument* document = editor->txtNote->document();
        if (inSteps) {
            // Slices of at most 5 ms give control back soon after the filling begins. The loop
            // also ends when the work is over, so a load that was never seen in progress fails the
            // check below and does not hang.
            while (!editor->loadingNote() && platform::workingBeside())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QVERIFY(editor->loadingNote());
            QVERIFY(document->characterCount() < note.size());
            QCOMPARE(chooser->cursor().shape(), Qt::WaitCursor);
            QVERIFY(!editor->grab().isNull());
            editor->txtNote->setFocus();
            editortesting::type(editor->txtNote, QStringLiteral("x"));

            // Posted to the window handle, the way a close from the window system arrives. The
            // event queue takes ownership of the event and deletes it, so it has to be made with
            // new.
            QCoreApplication::postEvent(editor->windowHandle(), new QCloseEvent);
            QCoreApplication::processEvents();
            QVERIFY(!editor->isVisible());
            // Closing asks for the main window exactly once, and the load carries on in the hidden
            // editor.
            QCOMPARE(menuRequests.count(), 1);
            QVERIFY(editor->loadingNote());
        }

        // The default timeout of the QTRY macros is five seconds, so the wait for the long notes
        // is given a minute.
        QTRY_VERIFY_WITH_TIMEOUT(!platform::workingBeside(), 60000);
        QVERIFY(!editor->loadingNote());
        QTRY_VERIFY(frmFile::current() == nullptr);
        QVERIFY(controls::frmError::current() == nullptr);
        QCOMPARE(editor->noteText(), note);
        // The load also resets the search to the first character, counted from 1, and the cursor
        // to the start, counted from 0.
        QCOMPARE(editor->searchStart(), 1);
        QCOMPARE(editor->txtNote->textCursor().position(), 0);
        QVERIFY(!document->isUndoAvailable());

        // The short lines row has hidden the editor, and it must be visible again to take the
        // keys.
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->txtNote->setFocus();
        editortesting::type(editor->txtNote, QStringLiteral("Ж"));
        // The letter lands in front of the note because the cursor is at position 0. The undo that
        // follows must remove that letter alone; if the load were on the undo stack, or joined to
        // the typing, the note would go with it.
        QCOMPARE(editor->noteText(), u'Ж' + note);
        QTest::keyClick(editor->txtNote, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->noteText(), note);
    }

    // The load must go by the full path. Joining the shown folder with the name would look for
    // a.kvr in sub, where there is none.
    void fileClickedThenAnotherFolderStillLoadsIt() {
        auto editor = shownEditor();
        QTest::mouseClick(editor->Picture3, Qt::LeftButton);
        frmFile* chooser = frmFile::current();
        clickFile(chooser, QStringLiteral("a.kvr"));
        openFolder(chooser, inWork(QStringLiteral("sub")));
        editortesting::type(chooser->Key, QStringLiteral("1"));
        editortesting::act(chooser->Command1);
        QCOMPARE(editor->noteText(), QStringLiteral("hi"));
        QTRY_VERIFY(frmFile::current() == nullptr);
        QVERIFY(controls::frmError::current() == nullptr);
    }

    // The extension is added to the name as it stands, even if it already ends in it: b.kvr is
    // saved as b.kvr.kvr, and the clicked file is not overwritten.
    void savingOverAListedFileAddsTheExtension() {
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("hi"));
        QTest::mouseClick(editor->Picture1, Qt::LeftButton);
        frmFile* chooser = frmFile::current();
        QCOMPARE(chooser->Command1->text(), QStringLiteral("Сохранить"));
        clickFile(chooser, QStringLiteral("b.kvr"));
        QCOMPARE(chooser->fileName->text(), QStringLiteral("b.kvr"));
        editortesting::type(chooser->Key, QStringLiteral("1"));
        editortesting::act(chooser->Command1);
        QTRY_VERIFY(frmFile::current() == nullptr);
        // Saving "hi" with the key 1 must produce exactly the bytes the other tests load, so this
        // ties the writing format to the reading one.
        QCOMPARE(readFile(inWork(QStringLiteral("b.kvr.kvr"))), kHiWithKeyOne);
        QCOMPARE(readFile(inWork(QStringLiteral("b.kvr"))), kHiWithKeyOne);
    }

    // The error for a wrong key is written into the key field itself, so the field then holds text
    // that is not a key. The test follows it through a second press of the button and back to a
    // successful load.
    void wrongKeyMessageThenTheActButtonDoesNothing() {
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("прежняя"));
        QTest::mouseClick(editor->Picture3, Qt::LeftButton);
        frmFile* chooser = frmFile::current();
        clickFile(chooser, QStringLiteral("a.kvr"));
        // With 257 the stored numbers give 105 ^ 257 = 360 and 104 ^ 257 = 361, both above 255 and
        // so no one-byte codes. Reduced to its low byte the key would be 1 and the file would
        // open, so the whole number has to be used.
        editortesting::type(chooser->Key, QStringLiteral("257")); // differs from 1 above bit 7
        editortesting::act(chooser->Command1);

        QCOMPARE(chooser->Key->text(), QStringLiteral("Ключ не верен"));
        // The message has 13 characters although the limit is 5: text set by the program may
        // exceed the limit, while the limit itself stays in force for typing.
        QCOMPARE(chooser->Key->limit(), 5);
        QVERIFY(chooser->isVisible());
        QCOMPARE(editor->noteText(), QStringLiteral("прежняя"));
        QVERIFY(controls::frmError::current() == nullptr);
        QVERIFY(chooser->cursor().shape() != Qt::WaitCursor);

        // The message is not a number, so the second press is refused like any other text that is
        // no key: nothing is loaded and no dialog appears.
        editortesting::act(chooser->Command1);
        QCOMPARE(chooser->Key->text(), QStringLiteral("Ключ не верен"));
        QVERIFY(chooser->isVisible());
        QCOMPARE(editor->noteText(), QStringLiteral("прежняя"));
        QVERIFY(controls::frmError::current() == nullptr);

        // Typing onto the message is refused; typing over all of it gives a key again.
        chooser->Key->setFocus();
        QTest::keyClick(chooser->Key, Qt::Key_End);
        editortesting::type(chooser->Key, QStringLiteral("1"));
        QCOMPARE(chooser->Key->text(), QStringLiteral("Ключ не верен"));
        // Selecting everything makes the typed character replace the message, which brings the
        // length back under the limit.
        chooser->Key->selectAll();
        editortesting::type(chooser->Key, QStringLiteral("1"));
        QCOMPARE(chooser->Key->text(), QStringLiteral("1"));
        editortesting::act(chooser->Command1);
        QCOMPARE(editor->noteText(), QStringLiteral("hi"));
        QTRY_VERIFY(frmFile::current() == nullptr);
    }

    // Each row makes one field unusable, empty or not a number, and fills the other properly, so
    // each refusal has a single cause.
    void emptyFieldsAreRefusedSilently_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("open, no name") << "1"
                                       << ""
                                       << "1";
        QTest::newRow("open, no key") << "1"
                                      << "a"
                                      << "";
        QTest::newRow("save, key not a number") << "2"
                                                << "a"
                                                << "ab";
        QTest::newRow("save, no name") << "2"
                                       << ""
                                       << "1";
    }

    // The open rows show that the fields are checked before the disk is touched: the full path is
    // still the folder, which with both fields filled would report error 75, yet no dialog may
    // appear.
    void emptyFieldsAreRefusedSilently() {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QFETCH(QString, key);
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("note"));
        QTest::mouseClick(mode == u"1" ? editor->Picture3 : editor->Picture1, Qt::LeftButton);
        frmFile* chooser = frmFile::current();
        editortesting::type(chooser->fileName, name);
        editortesting::type(chooser->Key, key);
        // Listed just before the button is pressed, so a file created by a save that should have
        // been refused would make the lists differ.
        const QStringList before = QDir(work_).entryList(QDir::Files);
        editortesting::act(chooser->Command1);
        QVERIFY(chooser->isVisible());
        QCOMPARE(editor->noteText(), QStringLiteral("note"));
        QCOMPARE(QDir(work_).entryList(QDir::Files), before);
        QVERIFY(controls::frmError::current() == nullptr);
    }
};

// The test class has Q_OBJECT and is defined in this source file, so the moc output is included
// after it; without that the program would not link.
QTEST_MAIN(TestFrmFile)
#include "test_frmFile.moc"
