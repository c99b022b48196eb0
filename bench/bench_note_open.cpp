// Opens note files in the editor as the user does (the chooser's open button, then the note shown)
// and prints how long each took: until the chooser closed with the note in the editor, until the
// editor had painted it, and until it had painted the note's end after Ctrl+End.
//
//   bench_note_open FILE...   (a name ending in .kvr is opened with the key given by ZORVIX_KEY)

#include "controls/LimitedLineEdit.h"
#include "notes/frmEdit.h"
#include "notes/frmFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

double milliseconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

bool openOne(notes::frmEdit& editor, const QString& path) {
    editor.replaceNoteText(QString());
    editor.openNoteFile(path);
    notes::frmFile* chooser = notes::frmFile::current();
    if (!chooser)
        return false;
    if (chooser->Key->isEnabled())
        chooser->Key->setText(qEnvironmentVariable("ZORVIX_KEY"));
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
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
    std::printf("%-40s %12lld bytes  %6lld chars  loaded %9.1f ms  painted %9.1f ms  end %9.1f ms\n",
                qPrintable(QFileInfo(path).fileName()), QFileInfo(path).size(),
                qint64(editor.noteText().size()), loaded, painted, end);
    return !editor.noteText().isEmpty();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    notes::frmEdit editor;
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    int failures = 0;
    for (int i = 1; i < argc; ++i)
        if (!openOne(editor, QString::fromLocal8Bit(argv[i]))) {
            std::fprintf(stderr, "bench_note_open: %s did not open\n", argv[i]);
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
