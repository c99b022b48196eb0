/*
 * Runs the folder list and the drive box as real widgets in a shown window and checks rows,
 * highlight, opened path and signals. Before each test, and each row of the keyboard table, init()
 * builds a new temporary tree with a list opened at home/work, and cleanup() removes both. The
 * tests then drive the list with keys or mouse and compare two separate things: the highlighted
 * row, from current(), and the opened folder, from path(). Signal spies are set up after init(),
 * so its own setPath() is not counted.
 */
#include "controls/FolderLists.h"
#include "platform/Services.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using controls::DriveBox;
using controls::FolderList;

namespace {

// Types text as the user would, one key at a time (QTest::keyClicks cannot type Cyrillic).
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Expected paths get the platform's separators, as the widgets' paths are compared with them as
// plain strings.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

// The drive and folder lists that the note file chooser and the setup wizard both use, over a
// folder tree of their own.
class TestFolderList : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> root_;
    // Owns the list as its child, so list_ is valid only from init() to cleanup().
    std::unique_ptr<QWidget> window_;
    FolderList* list_ = nullptr;

    QString at(const QString& relative) const { return native(root_->filePath(relative)); }

    // With no current row this is an empty string, so a comparison fails with a message instead of
    // a crash on a null item.
    QString current() const {
        return list_->currentItem() ? FolderList::folderOf(list_->currentItem()) : QString();
    }

    // The whole row has to lie inside the viewport: one cut off at an edge counts as not visible.
    // Both rectangles are in viewport coordinates.
    bool visible(const QListWidgetItem* item) const {
        return list_->viewport()->rect().contains(list_->visualItemRect(item));
    }

    // Presses keys on the list: names of keys, or "type:" and the text typed.
    void press(const QStringList& keys) {
        // A name missing here would come out of value() as key 0, so a new key name in a test
        // needs an entry.
        static const QHash<QString, Qt::Key> kKeys = {{"Down", Qt::Key_Down},
                                                      {"Up", Qt::Key_Up},
                                                      {"Home", Qt::Key_Home},
                                                      {"End", Qt::Key_End},
                                                      {"Enter", Qt::Key_Return}};
        for (const QString& key : keys) {
            if (key.startsWith(u"type:"))
                type(list_, key.mid(5));
            else
                QTest::keyClick(list_, kKeys.value(key));
        }
    }

private slots:
    void init() {
#ifdef Q_OS_WIN
        // Windows' temporary folder lies three levels deeper than /tmp; at the drive's root the
        // chain of folders above the fixture is as long as on Linux, so the same rows fit.
        root_ = std::make_unique<QTemporaryDir>(QDir::rootPath() + QStringLiteral("test_FolderList-XXXXXX"));
#else
        root_ = std::make_unique<QTemporaryDir>();
#endif
        QVERIFY(root_->isValid());
        // mkpath() makes the parents too. The folders are made out of alphabetical order, and
        // .hidden is there to be absent from the list the tests expect.
        for (const char* folder : {"home/work/alpha", "home/work/beta", "home/work/Бета/inner",
                                   "home/work/.hidden", "home/work/gamma"})
            QVERIFY(QDir().mkpath(root_->filePath(QString::fromUtf8(folder))));
        window_ = std::make_unique<QWidget>();
        window_->resize(240, 200);
        list_ = new FolderList(window_.get());
        // The chooser's size of the list.
        list_->setGeometry(8, 8, 209, 156);
        window_->show();
        // The tests measure rows on screen and click through the window's handle, so they must not
        // start before the window is up.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(list_->setPath(at("home/work")));
        list_->setFocus();
    }

    void cleanup() {
        // The window goes before the folders, so no list is left over a tree that is being
        // deleted.
        window_.reset();
        root_.reset();
    }

    void listsTheFoldersLeadingThereThenItsOwn() {
        QStringList names;
        QList<int> levels;
        for (int row = 0; row < list_->count(); ++row) {
            names << list_->item(row)->text();
            levels << FolderList::levelOf(list_->item(row));
        }
        // The folders leading to "work", from the root, each one step further in.
        QStringList chain;
        // Climbs from "work" until cdUp() fails at the root. For /tmp/x/home/work the chain
        // becomes "", tmp, x, home, work.
        QDir walker(root_->filePath("home/work"));
        do {
            chain.prepend(walker.dirName());
        } while (walker.cdUp());
        // The root has an empty dirName(), while the list shows its path.
        chain[0] = native(QDir::rootPath());
        const int depth = int(chain.size());
        QCOMPARE(names.mid(0, depth), chain);
        // The own folders come sorted, Latin names before Cyrillic, without .hidden.
        QCOMPARE(names.mid(depth), (QStringList{"alpha", "beta", "gamma", "Бета"}));
        // With a depth of 5, rows 0 to 4 have levels 0 to 4, and all own folders share level 5.
        for (int row = 0; row < list_->count(); ++row)
            QCOMPARE(levels[row], std::min(row, depth));
        QCOMPARE(current(), at("home/work"));
        QCOMPARE(FolderList::folderOf(list_->item(depth + 3)), at("home/work/Бета"));
    }

    void keyboard_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("highlighted"); // relative to the temporary root
        QTest::addColumn<QString>("opened");
        QTest::newRow("down moves to the first own folder") << QStringList{"Down"} << "home/work/alpha"
                                                            << "home/work";
        // Moving the highlight alone must leave the opened folder as it was, so the last column
        // stays at home/work in the rows without Enter.
        QTest::newRow("up moves to the folder above") << QStringList{"Up"} << "home"
                                                      << "home/work";
        QTest::newRow("typing a name jumps to it") << QStringList{"type:gam"} << "home/work/gamma"
                                                   << "home/work";
        QTest::newRow("typing a Cyrillic name") << QStringList{"type:Бе"} << "home/work/Бета"
                                                << "home/work";
        QTest::newRow("enter opens") << QStringList{"type:beta", "Enter"} << "home/work/beta"
                                     << "home/work/beta";
        QTest::newRow("enter on a folder above opens it") << QStringList{"Up", "Enter"} << "home"
                                                          << "home";
        // After the first Enter the list shows the chain down to Бета and then its one folder,
        // inner, so End lands on that.
        QTest::newRow("into a folder and on")
            << QStringList{"type:Бета", "Enter", "End", "Enter"} << "home/work/Бета/inner"
            << "home/work/Бета/inner";
    }

    void keyboard() {
        QFETCH(QStringList, keys);
        QFETCH(QString, highlighted);
        QFETCH(QString, opened);
        QSignalSpy changed(list_, &FolderList::changed);
        press(keys);
        QCOMPARE(current(), at(highlighted));
        QCOMPARE(list_->path(), at(opened));
        // One signal is due for each Enter and none for other keys: the last row of the table
        // expects two, the second carrying the path of inner.
        const int opens = int(keys.count(QStringLiteral("Enter")));
        QCOMPARE(changed.count(), opens);
        if (opens)
            QCOMPARE(changed.last().value(0).toString(), at(opened));
    }

    void clickHighlightsDoubleClickOpens() {
        QSignalSpy changed(list_, &FolderList::changed);
        QListWidgetItem* gamma = list_->itemOf(at("home/work/gamma"));
        QVERIFY(gamma);
        // The click is sent to the top-level window, so the row's centre is converted from
        // viewport to window coordinates.
        const QPoint place = list_->viewport()->mapTo(window_.get(), list_->visualItemRect(gamma).center());
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, place);
        QCOMPARE(current(), at("home/work/gamma"));
        QCOMPARE(list_->path(), at("home/work"));
        QCOMPARE(changed.count(), 0);
        // Press, release, press and release: Qt makes the double click of it, as of a user's mouse.
        QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, {}, place);
        QCOMPARE(list_->path(), at("home/work/gamma"));
        QCOMPARE(changed.count(), 1);
    }

    void foldersLeadingThereStayInViewWhenALargeFolderOpens() {
        // Three padded digits make name order the same as number order, so f149 is the last row
        // and End reaches it. The list was filled before these folders existed; opening alpha has
        // to read them from disk.
        for (int i = 0; i < 150; ++i) {
            QVERIFY(QDir().mkpath(
                root_->filePath(QStringLiteral("home/work/alpha/f%1").arg(i, 3, 10, QChar(u'0')))));
            QVERIFY(QDir().mkpath(
                root_->filePath(QStringLiteral("home/work/alpha/f149/g%1").arg(i, 3, 10, QChar(u'0')))));
        }
        press({"type:alpha", "Enter"});
        QCOMPARE(list_->path(), at("home/work/alpha"));
        QVERIFY(visible(list_->item(0)));
        QVERIFY(visible(list_->currentItem()));
        // From the bottom of a long list, into another large folder.
        press({"End"});
        QCOMPARE(current(), at("home/work/alpha/f149"));
        // Makes sure the list really was scrolled away from the top; otherwise the checks after
        // Enter would prove nothing.
        QVERIFY(!visible(list_->item(0)));
        press({"Enter"});
        QCOMPARE(list_->path(), at("home/work/alpha/f149"));
        QVERIFY(visible(list_->item(0)));
        QVERIFY(visible(list_->currentItem()));
        // The first folder inside has to be in view as well, not just the chain above it.
        QVERIFY(visible(list_->itemOf(at("home/work/alpha/f149/g000"))));
    }

    void folderGoneSinceListedIsDropped() {
        QSignalSpy failed(list_, &FolderList::openFailed);
        QSignalSpy changed(list_, &FolderList::changed);
        QVERIFY(QDir(root_->filePath("home/work/beta")).removeRecursively());
        // The list does not notice the removal by itself: the row can still be found and
        // highlighted, and only opening it fails.
        press({"type:beta"});
        QCOMPARE(current(), at("home/work/beta"));
        press({"Enter"});
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().value(0).toString(), at("home/work/beta"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(list_->path(), at("home/work"));
        QVERIFY(!list_->itemOf(at("home/work/beta")));
        // A direct setPath() to the missing folder returns false and keeps the old path.
        QVERIFY(!list_->setPath(at("home/work/beta")));
        QCOMPARE(list_->path(), at("home/work"));
    }

    void driveBoxAnnouncesEveryPickButNotTheProgramsOwn() {
        platform::fakes::Drives drives;
        drives.roots = {at("c"), at("d"), at("e")};
        platform::setDriveList(&drives);
        DriveBox box(window_.get());
        // The box has read its drives while being constructed, so the pointer to the local fake
        // can be withdrawn at once, before a failing check could return and leave it dangling.
        platform::setDriveList(nullptr);
        box.show();
        QSignalSpy picked(&box, &DriveBox::picked);
        // A drive set through setDrive() changes the box silently.
        box.setDrive(at("d"));
        QCOMPARE(box.drive(), at("d"));
        QCOMPARE(picked.count(), 0);
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.drive(), at("e"));
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.last().value(0).toString(), at("e"));
        // An index set directly is announced like a key press; only setDrive() is silent.
        box.setCurrentIndex(0);
        QCOMPARE(picked.count(), 2);
        QCOMPARE(picked.last().value(0).toString(), at("c"));
        // A drive that is not in the box leaves the current one selected.
        box.setDrive(QStringLiteral("/no such drive"));
        QCOMPARE(box.drive(), at("c"));
    }
};

QTEST_MAIN(TestFolderList)
#include "test_FolderList.moc"
