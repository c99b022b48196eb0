// Opens note files in the editor as the user does (the chooser's open button, then the note shown)
// and prints how long each took: until the chooser closed with the note in the editor, until the
// editor had painted it, and until it had painted the note's end after Ctrl+End; beside that the
// longest time the window's thread was busy meanwhile, that is the longest a paint or a close
// request had to wait.
//
//   bench_note_open FILE...                 (a name ending in .kvr is opened with the key given
//                                            by ZORVIX_KEY)
//   bench_note_open --close-after MS FILE   opens FILE and, MS ms after the open button, asks the
//                                           editor to close as the window manager does; once it
//                                           is gone the program ends as the main menu ends it,
//                                           and the time from the request to the end is printed
//   bench_note_open --one-block FILE...     for comparison: puts each file's text as one block into
//                                           a plain text box like the note box (its font, size and
//                                           wrap) and prints how long that took, the first paint, a
//                                           paint after one pixel more width, and Ctrl+End

#include "controls/LimitedLineEdit.h"
#include "controls/PictureBox.h"
#include "notes/frmEdit.h"
#include "notes/frmFile.h"
#include "platform/Beside.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// A thread that posts a stamped event to the window's thread every millisecond; how late the
// latest one was handled is how long that thread was busy.
class BusyProbe {
public:
    explicit BusyProbe(QObject* receiver) : receiver_(receiver) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const Clock::time_point posted = Clock::now();
                QMetaObject::invokeMethod(
                    receiver_,
                    [this, posted] {
                        const double late =
                            std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                        if (late > longest_)
                            longest_ = late;
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~BusyProbe() {
        stop_ = true;
        thread_.join();
    }
    void reset() { longest_ = 0; }
    double longest() const { return longest_; }

private:
    QObject* receiver_;
    std::atomic<bool> stop_ = false;
    double longest_ = 0; // the window's thread only
    std::thread thread_;
};

void waitBeside() {
    while (platform::workingBeside())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

bool startOpen(notes::frmEdit& editor, const QString& path) {
    editor.replaceNoteText(QString());
    editor.openNoteFile(path);
    notes::frmFile* chooser = notes::frmFile::current();
    if (!chooser)
        return false;
    if (chooser->Key->isEnabled())
        chooser->Key->setText(qEnvironmentVariable("ZORVIX_KEY"));
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    return true;
}

bool openOne(notes::frmEdit& editor, BusyProbe& probe, const QString& path) {
    QElapsedTimer timer;
    timer.start();
    if (!startOpen(editor, path))
        return false;
    probe.reset();
    while (notes::frmFile::current() && notes::frmFile::current()->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double loaded = milliseconds(timer);
    // The closed chooser is deleted before the next file makes a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editor.repaint();
    const double painted = milliseconds(timer);
    QTest::keyClick(editor.txtNote, Qt::Key_End, Qt::ControlModifier);
    editor.repaint();
    const double end = milliseconds(timer);
    QCoreApplication::processEvents();
    // One character typed at the note's start, where the most follows it.
    QTest::keyClick(editor.txtNote, Qt::Key_Home, Qt::ControlModifier);
    QCoreApplication::processEvents();
    timer.start();
    QTest::keyClick(editor.txtNote, Qt::Key_X);
    editor.repaint();
    const double typed = milliseconds(timer);
    // A search for a character found only at the note's end, from the search row.
    QTest::keyClick(editor.txtNote, Qt::Key_End, Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Click, editor.txtNote, Qt::Key_unknown, QStringLiteral("Ж"), Qt::NoModifier);
    // The note's length, read outside the time measured (an editor may make the whole text).
    double longest = probe.longest();
    const qsizetype size = editor.noteText().size();
    QCoreApplication::processEvents();
    probe.reset();
    QTest::mouseClick(editor.Picture4, Qt::LeftButton);
    editor.ts->setText(QStringLiteral("Ж"));
    QCoreApplication::processEvents();
    timer.start();
    QTest::mouseClick(editor.Command1, Qt::LeftButton);
    waitBeside();
    editor.repaint();
    const double searched = milliseconds(timer);
    const bool found =
        editor.txtNote->textCursor().selectedText() == editor.ts->text() && editor.searchStart() == size + 1;
    // Saved as a text file beside it, through the chooser.
    QTest::mouseClick(editor.Picture1, Qt::LeftButton);
    notes::frmFile* chooser = notes::frmFile::current();
    chooser->chooseFile(path);
    chooser->Option2->setChecked(true);
    timer.start();
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    while (notes::frmFile::current() && notes::frmFile::current()->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double saved = milliseconds(timer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 savedBytes = QFileInfo(path + QStringLiteral(".txt")).size();
    QFile::remove(path + QStringLiteral(".txt"));
    // The new picture empties the note.
    timer.start();
    QTest::mouseClick(editor.Picture2, Qt::LeftButton);
    editor.repaint();
    const double emptied = milliseconds(timer);
    // The old document is destroyed on a later turn of the events: a step of its own.
    timer.start();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double destroyed = milliseconds(timer);
    QCoreApplication::processEvents();
    std::printf(
        "%-20s %10lld chars  loaded %7.1f ms  painted %7.1f ms  end %7.1f ms  typed %6.1f ms  "
        "searched %7.1f ms%s  saved %7.1f ms%s  emptied %6.1f ms  then %6.1f ms  longest busy %6.1f ms\n",
        qPrintable(QFileInfo(path).fileName()), qint64(size), loaded, painted, end, typed, searched,
        found ? "" : " (not found)", saved, savedBytes == size + 2 ? "" : " (not saved)", emptied, destroyed,
        std::max(longest, probe.longest()));
    return found && savedBytes == size + 2;
}

int closeDuringOpen(notes::frmEdit& editor, BusyProbe& probe, const QString& path, int afterMs) {
    std::atomic<Clock::rep> requested{0};
    QObject::connect(&editor, &notes::frmEdit::mainWindowRequested, &editor, [&] {
        // The main menu's close ends the program at once; this is where it would.
        const double closed = std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch() -
                                                                        Clock::duration(requested.load()))
                                  .count();
        std::printf("%-32s close requested %d ms after open: closed after %.1f ms, longest busy %.1f ms\n",
                    qPrintable(QFileInfo(path).fileName()), afterMs, closed, probe.longest());
        std::fflush(nullptr);
        std::_Exit(0);
    });
    if (!startOpen(editor, path))
        return 1;
    probe.reset();
    // From another thread, as the window manager's request comes whatever the window's thread does.
    QWindow* window = editor.windowHandle();
    std::thread([window, afterMs, &requested] {
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        requested = Clock::now().time_since_epoch().count();
        QCoreApplication::postEvent(window, new QCloseEvent);
    }).detach();
    QTimer::singleShot(120000, qApp,
                       [] { std::fprintf(stderr, "bench_note_open: the editor did not close\n"); });
    QCoreApplication::exec();
    return 1;
}

// The text as one block in a box laid out as the note box is: what the pieces are measured against.
bool oneBlock(const notes::frmEdit& editor, BusyProbe& probe, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLatin1(file.readAll());
    QPlainTextEdit box;
    box.setFont(editor.txtNote->font());
    box.setLineWrapMode(editor.txtNote->lineWrapMode());
    box.setWordWrapMode(editor.txtNote->wordWrapMode());
    box.setVerticalScrollBarPolicy(editor.txtNote->verticalScrollBarPolicy());
    box.setHorizontalScrollBarPolicy(editor.txtNote->horizontalScrollBarPolicy());
    box.resize(editor.txtNote->size());
    box.show();
    if (!QTest::qWaitForWindowExposed(&box))
        return false;
    QCoreApplication::processEvents();
    probe.reset();
    QElapsedTimer timer;
    timer.start();
    box.setPlainText(text);
    const double assigned = milliseconds(timer);
    timer.start();
    box.repaint();
    const double painted = milliseconds(timer);
    timer.start();
    box.resize(box.width() + 1, box.height());
    box.repaint();
    const double wider = milliseconds(timer);
    timer.start();
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    box.repaint();
    const double end = milliseconds(timer);
    QCoreApplication::processEvents();
    std::printf(
        "%-20s %10lld chars  one block: set %8.1f ms  painted %7.1f ms  wider %8.1f ms  end %7.1f ms  "
        "longest busy %8.1f ms\n",
        qPrintable(QFileInfo(path).fileName()), qint64(text.size()), assigned, painted, wider, end,
        probe.longest());
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    notes::frmEdit editor;
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    BusyProbe probe(&editor);
    if (argc == 4 && qstrcmp(argv[1], "--close-after") == 0)
        return closeDuringOpen(editor, probe, QString::fromLocal8Bit(argv[3]), std::atoi(argv[2]));
    int failures = 0;
    if (argc > 1 && qstrcmp(argv[1], "--one-block") == 0) {
        for (int i = 2; i < argc; ++i)
            if (!oneBlock(editor, probe, QString::fromLocal8Bit(argv[i])))
                ++failures;
        return failures == 0 ? 0 : 1;
    }
    for (int i = 1; i < argc; ++i)
        if (!openOne(editor, probe, QString::fromLocal8Bit(argv[i]))) {
            std::fprintf(stderr, "bench_note_open: %s did not open\n", argv[i]);
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
