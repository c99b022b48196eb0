/*
 * Drives a real notes::frmEdit window through Qt Test with mouse, keys and accessibility calls,
 * and checks its layout, search, text storage and links to the file chooser. Each test builds its
 * own shown and active editor, acts on its public widgets, then compares what the widgets show
 * with noteText() and searchStart(). Two numberings run through the checks: box positions count
 * each block break as one, while note positions count CR LF as two and the soft breaks inside a
 * long line as none. The one shared object is the message box recorder, installed before each test
 * and removed after it. Slots ending in _data supply the rows for the slot of the same name.
 */
#include "controls/frmError.h"
#include "controls/PictureBox.h"
#include "controls/ResizeFrame.h"
#include "controls/TitleBar.h"
#include "EditorTesting.h"
#include "notes/frmEdit.h"
#include "notes/frmFile.h"
#include "notes/NoteText.h"
#include "platform/Beside.h"
#include "platform/Dialogs.h"
#include "tests/support/Fakes.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <memory>

using notes::frmEdit;

namespace {

// Two null images compare equal, so a comparison with this result proves a bitmap was loaded only
// where a size is checked as well, as firstShowing does for the four buttons.
QImage resource(const char* name) {
    return QImage(QStringLiteral(":/zorvix/") + QString::fromLatin1(name));
}

// The selection of the note box in the system's positions would need the model; the tests
// compare what the user sees: the selected text and where it starts in the box.
struct Selection {
    // Counted in box positions from 0, so a soft break inside a long line adds one here though it
    // adds nothing to a note position.
    int start;
    // Zero when nothing is selected; start is then the position of the caret.
    int length;
};

// selectionStart() is the lower end whichever way the selection was made, so the length is not
// negative and tests need not care about the anchor.
Selection selectionOf(const QPlainTextEdit* box) {
    const QTextCursor cursor = box->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

} // namespace

class TestFrmEdit : public QObject {
    Q_OBJECT

private:
    // Handed to the platform layer as a raw pointer, so it has to live as long as it is installed;
    // as a member of the test object it outlives each test.
    platform::fakes::MessageBoxes boxes_;

    // Returns an editor that the test owns and that is destroyed when the test function ends. It
    // has to be exposed before sizes and hit tests mean anything, and active before focus checks
    // such as hasFocus() can succeed.
    static std::unique_ptr<frmEdit> shownEditor() {
        auto editor = std::make_unique<frmEdit>();
        editor->show();
        // qFatal stands in for QVERIFY because that macro leaves the function with a plain return,
        // which a function returning a value cannot use.
        if (!QTest::qWaitForWindowExposed(editor.get()))
            qFatal("editor not exposed");
        editor->activateWindow();
        if (!QTest::qWaitForWindowActive(editor.get()))
            qFatal("editor not active");
        return editor;
    }

    // A real click, not a call of a slot, so the button also takes the focus; search() relies on
    // that when it checks where the focus is after a click that finds nothing.
    static void clickSearch(frmEdit& editor) { QTest::mouseClick(editor.Command1, Qt::LeftButton); }

private slots:
    // Qt Test runs this before each data row too, so a message recorded by one row is not seen by
    // the next.
    void init() {
        boxes_.shown.clear();
        platform::setMessageBoxes(&boxes_);
    }

    // The windows close while the recorder is still installed, so a message box requested during
    // closing would still reach it. Swapping the two steps would leave that request without the
    // recorder.
    void cleanup() {
        editortesting::closeAllWindows();
        platform::setMessageBoxes(nullptr);
    }

    // Pins the starting state that other tests build on: the place and size used by the edge
    // drags, a hidden search row, and a search position of 1.
    void firstShowing() {
        auto editor = shownEditor();
        QVERIFY(editor->windowFlags().testFlag(Qt::FramelessWindowHint));
        // With no window frame, pos() and geometry() share one top left corner, so later tests can
        // add drag distances straight to 73, 82.
        QCOMPARE(editor->pos(), QPoint(73, 82));
        QCOMPARE(editor->size(), QSize(534, 306));
        QVERIFY(!editor->windowIcon().isNull());
        QCOMPARE(editor->titleBar->label1()->text(), QStringLiteral("Зорвикс"));
        QCOMPARE(editor->titleBar->label1()->pos(), QPoint(8, 2));

        // The size of the control and the size of its bitmap are kept apart because they differ:
        // Picture3 is 17 x 17 but carries an 18 x 15 picture, which must keep its own size.
        struct Button {
            controls::PictureBox* box;
            const char* bitmap;
            QRect geometry;
            QSize pictureSize;
            QString tip;
        };
        const Button buttons[] = {
            {editor->Picture2, "1200.png", QRect(8, 24, 17, 17), QSize(13, 15),
             QStringLiteral("Создать новый...")},
            {editor->Picture3, "11.png", QRect(32, 24, 17, 17), QSize(18, 15),
             QStringLiteral("Открыть старый...")},
            {editor->Picture1, "12.png", QRect(56, 24, 19, 17), QSize(15, 15),
             QStringLiteral("Сохранить...")},
            {editor->Picture4, "12000.png", QRect(80, 24, 17, 17), QSize(15, 16), QString()},
        };
        for (const Button& button : buttons) {
            QVERIFY(button.box->isVisible());
            QCOMPARE(button.box->geometry(), button.geometry);
            QCOMPARE(button.box->picture(), resource(button.bitmap));
            // Checked beside the image itself, because a missing resource would give two null
            // images that compare equal; their size of 0 x 0 fails here.
            QCOMPARE(button.box->picture().size(), button.pictureSize);
            QCOMPARE(button.box->toolTip(), button.tip);
        }
        QCOMPARE(editor->Image2->picture(), resource("close.png"));
        QCOMPARE(editor->Image5->picture(), resource("minimise.png"));
        QCOMPARE(editor->Image3->picture(), resource("close-pressed.png"));
        QCOMPARE(editor->Image6->picture(), resource("minimise-pressed.png"));
        // Image3 and Image6 carry the pressed faces but stay hidden; when pressed, the visible
        // Image2 and Image5 show those same bitmaps instead.
        for (controls::PictureBox* face : {editor->Image3, editor->Image4, editor->Image6, editor->Image7})
            QVERIFY(!face->isVisible());
        QCOMPARE(editor->Image2->size(), QSize(16, 14));

        QVERIFY(!editor->ts->isVisible());
        QVERIFY(!editor->Command1->isVisible());
        QVERIFY(!editor->Command2->isVisible());
        QCOMPARE(editor->Command1->text(), QStringLiteral("Искать"));
        QCOMPARE(editor->Command2->text(), QStringLiteral("Скрыть"));
        QCOMPARE(editor->ts->geometry(), QRect(176, 26, 153, 23));
        QCOMPARE(editor->txtNote->pos(), QPoint(0, 56));
        QCOMPARE(editor->txtNote->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(editor->txtNote->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Positions for the search are counted from 1, so this means the first character of the
        // note and not one past it.
        QCOMPARE(editor->searchStart(), 1);
    }

    // The layout after a size change; sizes below 3000 x 1300 twips (200 x 87 pixels) snap back.
    void resizeLaysOutTheWindow_data() {
        // Width and height are limited separately: 120 x 300 becomes 200 x 300, with the valid
        // height kept, and 400 x 40 becomes 400 x 87. At 15 twips to the pixel, 1300 twips is
        // 86.67 pixels, hence 87.
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("first size") << QSize(534, 306) << QSize(534, 306);
        QTest::newRow("larger") << QSize(900, 640) << QSize(900, 640);
        QTest::newRow("narrow") << QSize(120, 300) << QSize(200, 300);
        QTest::newRow("low") << QSize(400, 40) << QSize(400, 87);
        QTest::newRow("both") << QSize(10, 10) << QSize(200, 87);
        QTest::newRow("the smallest") << QSize(200, 87) << QSize(200, 87);
        // 37 500 twips: past the 16-bit range the band and the layout still work.
        QTest::newRow("very wide") << QSize(2500, 300) << QSize(2500, 300);
    }

    // Every row is checked with the same formulas, taken from the expected size and not from the
    // requested one, so a size that snaps back must also be laid out for the size it snapped to.
    void resizeLaysOutTheWindow() {
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        auto editor = shownEditor();
        editor->resize(requested);
        QCOMPARE(editor->size(), expected);
        const int w = expected.width();
        const int h = expected.height();
        // The strip keeps the full width of the window but starts 8 pixels left of it, so it ends
        // at w - 8; the band is as wide as the window.
        QCOMPARE(editor->titleBar->image1()->geometry(), QRect(-8, 0, w, 17));
        QCOMPARE(editor->titleBar->band()->width(), w);
        // At 15 twips to the pixel, 400 twips is 26.67 pixels, rounded to 27, and the 700 twips of
        // the next picture is 46.67, rounded to 47.
        QCOMPARE(editor->Image2->pos(), QPoint(w - 27, 0)); // W - 400 twips
        QCOMPARE(editor->Image5->pos(), QPoint(w - 47, 0)); // W - 700 twips
        // The note box starts below the buttons at 56 and ends 11 pixels above the bottom edge: a
        // window of 534 x 306 gives 517 x 239, and the smallest, 200 x 87, still leaves 183 x 20.
        QCOMPARE(editor->txtNote->geometry(), QRect(0, 56, w - 17, h - 67));
        // QRect counts its right and bottom edges inclusively, so a grip flush with the corner
        // ends at w - 1, h - 1.
        QCOMPARE(editor->sizeGrip->geometry().bottomRight(), QPoint(w - 1, h - 1));
        QVERIFY(!editor->txtNote->geometry().intersects(editor->sizeGrip->geometry()));
        // The pictures take clicks up to the window's top edge, the frame beside them.
        QCOMPARE(editor->childAt(editor->Image2->x() + 8, 1), editor->Image2);
        QCOMPARE(editor->childAt(editor->Image5->x() + 8, 1), editor->Image5);
        // The middle of the top edge has to be a frame handle and not the title strip, or the
        // window could not be resized from the top.
        QVERIFY(qobject_cast<controls::FrameHandle*>(editor->childAt(w / 2, 1)));
        // A failure in the layout arithmetic could show as an error window or a message box and
        // leave the geometry right, so both are ruled out for each size.
        QVERIFY(controls::frmError::current() == nullptr);
        QVERIFY(boxes_.shown.isEmpty());
    }

    // Drags the grip twice, far past the smallest size and then outwards, to show that the second
    // drag starts from the snapped size and not from where the first pointer ended.
    void sizeGripDragSnapsToTheSmallest() {
        auto editor = shownEditor();
        QSizeGrip* grip = editor->sizeGrip;
        const QPoint inside(5, 5);
        QTest::mousePress(grip, Qt::LeftButton, {}, inside);
        // The move is built by hand so that it carries the held left button and an exact global
        // point. That point is worked out before the event is sent, while the grip is still where
        // it was pressed.
        QMouseEvent drag(QEvent::MouseMove, QPointF(inside - QPoint(500, 300)),
                         grip->mapToGlobal(QPointF(inside - QPoint(500, 300))), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(grip, &drag);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, inside - QPoint(500, 300));
        // 534 - 500 and 306 - 300 would leave 34 x 6, below both limits, so both sides snap.
        QCOMPARE(editor->size(), QSize(200, 87));
        QCOMPARE(editor->txtNote->size(), QSize(183, 20));

        QTest::mousePress(grip, Qt::LeftButton, {}, inside);
        QMouseEvent wider(QEvent::MouseMove, QPointF(inside + QPoint(100, 50)),
                          grip->mapToGlobal(QPointF(inside + QPoint(100, 50))), Qt::NoButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(grip, &wider);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, inside + QPoint(100, 50));
        // 200 + 100 by 87 + 50: nothing is left over from the 500 x 300 overshoot of the first
        // drag.
        QCOMPARE(editor->size(), QSize(300, 137));
    }

    // The title text lies over the strip as a widget of its own, so each of the two must handle
    // the double click and the drag itself.
    void doubleClickOnTheTitleMaximisesAndRestores_data() {
        QTest::addColumn<bool>("onLabel");
        QTest::newRow("title text") << true;
        QTest::newRow("title strip") << false;
    }

    void doubleClickOnTheTitleMaximisesAndRestores() {
        QFETCH(bool, onLabel);
        auto editor = shownEditor();
        QWidget* target =
            onLabel ? static_cast<QWidget*>(editor->titleBar->label1()) : editor->titleBar->image1();
        const QPoint at = onLabel ? QPoint(5, 5) : QPoint(200, 8);
        // Taken before maximising, since the restored window must match it in place as well as in
        // size.
        const QRect normal = editor->geometry();

        // mouseDClick also sends the ordinary press and release that come before a double click,
        // so the drag handling sees them too and must not shift the window.
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        QVERIFY(editor->maximised());
        const QRect screen = editor->screen()->availableGeometry();
        QCOMPARE(editor->geometry(), screen);
        // The maximised window follows the same layout formulas as any other size, with the
        // available screen area as its size.
        QCOMPARE(editor->Image2->x(), screen.width() - 27);
        QCOMPARE(editor->txtNote->size(), QSize(screen.width() - 17, screen.height() - 67));

        // Dragging by the strip or the title does nothing while maximised.
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        // The held left button makes this a drag like the one that moves the normal window at the
        // end of the test; only the maximised state stops it.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(60, 40)),
                         target->mapToGlobal(QPointF(at + QPoint(60, 40))), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(60, 40));
        QVERIFY(editor->maximised());
        QCOMPARE(editor->pos(), screen.topLeft());
        // Nor do the edges resize it: what is at the window's edge is the control there.
        QVERIFY(!qobject_cast<controls::FrameHandle*>(editor->childAt(1, editor->height() / 2)));
        // isHidden() asks whether the grip itself was hidden, whatever the state of the window
        // around it, which isVisible() would mix in.
        QVERIFY(editor->sizeGrip->isHidden());

        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        QVERIFY(!editor->maximised());
        QCOMPARE(editor->geometry(), normal);
        // 534 - 17 by 306 - 67: the layout has run again for the restored size and kept nothing of
        // the screen size.
        QCOMPARE(editor->txtNote->size(), QSize(517, 239));
        QVERIFY(qobject_cast<controls::FrameHandle*>(editor->childAt(1, editor->height() / 2)));
        QVERIFY(!editor->sizeGrip->isHidden());

        // Back to normal, the drag moves the window again.
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        QMouseEvent again(QEvent::MouseMove, QPointF(at + QPoint(30, 20)),
                          target->mapToGlobal(QPointF(at + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(target, &again);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(30, 20));
        // From 73, 82 the window goes to 103, 102, so restoring has also lifted the block on
        // dragging.
        QCOMPARE(editor->pos(), normal.topLeft() + QPoint(30, 20));
    }

    // The picture answers to both mouse buttons, so a check for the left button alone would fail
    // the second row.
    void closePictureHidesTheEditorAndCallsTheMenu_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }

    // Closing only hides the window: the object lives on with its text, and mainWindowRequested
    // tells the rest of the program to come forward.
    void closePictureHidesTheEditorAndCallsTheMenu() {
        QFETCH(Qt::MouseButton, button);
        auto editor = shownEditor();
        QSignalSpy menu(editor.get(), &frmEdit::mainWindowRequested);
        // Unsaved text is there on purpose: the close must neither ask about it nor lose it, as
        // the last two checks of the test show.
        editortesting::type(editor->txtNote, QStringLiteral("несохранённое"));

        // Image2 is 16 x 14, so 8, 7 is its middle, while 40, 40 in the next step lies well
        // outside it.
        QTest::mousePress(editor->Image2, button, {}, QPoint(8, 7));
        QCOMPARE(editor->Image2->picture(), resource("close-pressed.png"));
        // Released outside: the face comes back up and nothing else happens.
        QTest::mouseRelease(editor->Image2, button, {}, QPoint(40, 40));
        QCOMPARE(editor->Image2->picture(), resource("close.png"));
        QVERIFY(editor->isVisible());
        QCOMPARE(menu.count(), 0);

        // This time press and release both fall inside the picture, which is what makes it a
        // close; one signal in total shows that the abandoned press sent none.
        QTest::mouseClick(editor->Image2, button, {}, QPoint(8, 7));
        QCOMPARE(editor->Image2->picture(), resource("close.png"));
        QVERIFY(!editor->isVisible());
        QCOMPARE(menu.count(), 1);
        QVERIFY(boxes_.shown.isEmpty());
        // Read after the window is hidden, this shows that the editor and its note are still there
        // to be shown again.
        QCOMPARE(editor->noteText(), QStringLiteral("несохранённое"));
    }

    // Offscreen, like X11 without a window manager, nothing would hide a minimised window: the
    // picture leaves the window as it is shown, normal, and its resize handling keeps working.
    void minimisePictureWithNothingToMinimiseTo() {
        auto editor = shownEditor();
        QTest::mousePress(editor->Image5, Qt::LeftButton, {}, QPoint(8, 7));
        QCOMPARE(editor->Image5->picture(), resource("minimise-pressed.png"));
        QTest::mouseRelease(editor->Image5, Qt::LeftButton, {}, QPoint(8, 7));
        QCOMPARE(editor->Image5->picture(), resource("minimise.png"));
        QVERIFY(!editor->isMinimized());
        QVERIFY(editor->isVisible());
        // A resize that is still laid out shows that the click left no minimised state behind that
        // would hold the layout back.
        editor->resize(700, 400);
        QCOMPARE(editor->Image2->pos(), QPoint(700 - 27, 0));
        QCOMPARE(editor->Image5->pos(), QPoint(700 - 47, 0));
        QCOMPARE(editor->txtNote->size(), QSize(700 - 17, 400 - 67));
    }

    // As a window manager that ignores the request leaves it: marked minimised, still shown.
    void windowMarkedMinimisedButShownIsLaidOut() {
        auto editor = shownEditor();
        editor->showMinimized();
        // These two checks establish the case under test, a window whose state says minimised
        // while it is still on the screen. Without both, the layout checks below would prove
        // something else.
        QVERIFY(editor->isMinimized());
        QVERIFY(editor->windowHandle()->isExposed());
        editor->resize(640, 360);
        QCOMPARE(editor->Image2->pos(), QPoint(640 - 27, 0));
        QCOMPARE(editor->txtNote->size(), QSize(640 - 17, 360 - 67));
    }

    // A negative grab coordinate counts back from the right or bottom edge: -2 in a window 534
    // wide is x = 532. The expected rectangles keep the edge opposite the dragged one in place.
    void everyEdgeAndCornerResizes_data() {
        QTest::addColumn<QPoint>("grab"); // where on the window, from its corners
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<QRect>("expected");
        // The editor opens at 73, 82 with 534 x 306 pixels; the smallest is 200 x 87.
        QTest::newRow("right") << QPoint(-2, 150) << QPoint(100, 0) << QRect(73, 82, 634, 306);
        // The left edge goes from 73 to 23 and the width grows by the same 50, so the right edge
        // stays at 607.
        QTest::newRow("left") << QPoint(1, 150) << QPoint(-50, 0) << QRect(23, 82, 584, 306);
        QTest::newRow("left past the smallest")
            << QPoint(1, 150) << QPoint(400, 0) << QRect(407, 82, 200, 306);
        // Dragging up by 30 moves the top from 82 to 52 and adds 30 to the height. In the next row
        // the height stops at 87 with the bottom still at 388, so the top ends at 301.
        QTest::newRow("top") << QPoint(250, 1) << QPoint(0, -30) << QRect(73, 52, 534, 336);
        QTest::newRow("top past the smallest") << QPoint(250, 1) << QPoint(0, 300) << QRect(73, 301, 534, 87);
        QTest::newRow("bottom") << QPoint(250, -2) << QPoint(0, 40) << QRect(73, 82, 534, 346);
        QTest::newRow("bottom past the smallest")
            << QPoint(250, -2) << QPoint(0, -300) << QRect(73, 82, 534, 87);
        // A corner applies both rules at once: x and y move by the drag, and width and height grow
        // by the same amounts.
        QTest::newRow("top left") << QPoint(1, 1) << QPoint(-20, -10) << QRect(53, 72, 554, 316);
        QTest::newRow("top right") << QPoint(-2, 1) << QPoint(30, -10) << QRect(73, 72, 564, 316);
        QTest::newRow("bottom left") << QPoint(1, -2) << QPoint(-10, 20) << QRect(63, 82, 544, 326);
        QTest::newRow("bottom right") << QPoint(-2, -2) << QPoint(25, 15) << QRect(73, 82, 559, 321);
    }

    // Offscreen the window system offers no resize of its own, so the window resizes itself.
    void everyEdgeAndCornerResizes() {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, drag);
        QFETCH(QRect, expected);
        auto editor = shownEditor();
        // The expected rectangles are absolute, so a different starting place would fail each row
        // for the wrong reason; this check says so first.
        QCOMPARE(editor->geometry(), QRect(73, 82, 534, 306));
        // Turns the grab point into window coordinates with the actual size, so the table need not
        // repeat 532 or 304.
        const QPoint at(grab.x() < 0 ? editor->width() + grab.x() : grab.x(),
                        grab.y() < 0 ? editor->height() + grab.y() : grab.y());
        // What the user presses on: the frame, above the note box, the title strip and the grip.
        QWidget* edge = editor->childAt(at);
        QVERIFY(edge);
        // At the bottom right corner the grip may be the topmost child in place of a frame handle,
        // and either one is a proper way to resize.
        QVERIFY2(qobject_cast<controls::FrameHandle*>(edge) || edge == editor->sizeGrip,
                 qPrintable(edge->objectName()));
        // Mouse events take positions relative to the widget that receives them, so the window
        // point is converted to the coordinates of the edge.
        const QPoint press = edge->mapFrom(editor.get(), at);
        QTest::mousePress(edge, Qt::LeftButton, {}, press);
        // The global point is fixed before the event is sent. Dragging the left or top edge moves
        // the window, and a point mapped afterwards would include that movement.
        QMouseEvent move(QEvent::MouseMove, QPointF(press + drag), edge->mapToGlobal(QPointF(press + drag)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(edge, &move);
        QTest::mouseRelease(edge, Qt::LeftButton, {}, press + drag);

        QCOMPARE(editor->geometry(), expected);
        const int w = expected.width();
        const int h = expected.height();
        // Resizing from an edge must pass through the same layout as a direct resize, so the same
        // offsets hold.
        QCOMPARE(editor->Image2->pos(), QPoint(w - 27, 0));
        QCOMPARE(editor->txtNote->size(), QSize(w - 17, h - 67));
        QVERIFY(!editor->maximised());
    }

    // The search position is moved off 1 first, so that finding it at 1 afterwards shows the new
    // picture resets it.
    void newPictureEmptiesTheNoteWithoutAQuestion() {
        auto editor = shownEditor();
        editortesting::type(editor->txtNote, QStringLiteral("строка\nещё"));
        editor->ts->setText(QStringLiteral("е"));
        editor->Picture4->setFocus();
        // The row has not been opened through Picture4, yet the search runs, because QTest sends
        // the click straight to the button. The note counts its break as CR LF, so the letter sits
        // at position 9 and the next search starts at 10.
        clickSearch(*editor);
        QVERIFY(editor->searchStart() > 1);
        QTest::mouseClick(editor->Picture2, Qt::LeftButton);
        QCOMPARE(editor->noteText(), QString());
        QCOMPARE(editor->txtNote->toPlainText(), QString());
        QCOMPARE(editor->searchStart(), 1);
        // The typed text is thrown away with no question, no file chooser and no error window.
        QVERIFY(boxes_.shown.isEmpty());
        QVERIFY(notes::frmFile::current() == nullptr);
        QVERIFY(controls::frmError::current() == nullptr);
    }

    // Follows the search position while the row is opened, used, hidden and opened again: hiding
    // the row only hides it and keeps both its text and the position.
    void findPictureAndHideButton() {
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("abab"));
        editor->txtNote->setFocus();
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        QVERIFY(editor->ts->isVisible());
        QVERIFY(editor->Command1->isVisible());
        QVERIFY(editor->Command2->isVisible());
        // Opening the row leaves the focus in the note box, so typing goes on there until the user
        // clicks into the search box.
        QVERIFY(editor->txtNote->hasFocus());
        QCOMPARE(editor->ts->text(), QString());

        editortesting::type(editor->ts, QStringLiteral("ab"));
        clickSearch(*editor);
        // The first match is at position 1 and is 2 long, so the next search starts at 3; the
        // second match, at 3, moves it on to 5.
        QCOMPARE(editor->searchStart(), 3);
        QTest::mouseClick(editor->Command2, Qt::LeftButton);
        QVERIFY(!editor->ts->isVisible());
        QVERIFY(!editor->Command1->isVisible());
        QVERIFY(!editor->Command2->isVisible());
        QCOMPARE(editor->searchStart(), 3);

        // Shown again: the text and the position are still there, so the next match follows.
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        QCOMPARE(editor->ts->text(), QStringLiteral("ab"));
        QCOMPARE(editor->searchStart(), 3);
        clickSearch(*editor);
        QCOMPARE(selectionOf(editor->txtNote).start, 2);
        QCOMPARE(editor->searchStart(), 5);
    }

    // Each click's expected selection in the box (start, length), or none when nothing happens.
    void search_data() {
        // After a match the position becomes the match's place, counted from 1, plus the length of
        // the text looked for; after a miss it stays as it was and does not go back to 1.
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QList<QPoint>>("selections"); // x: start, y: length; (-1, -1): nothing
        QTest::addColumn<QList<int>>("positions");     // SearchStart after each click
        const QPoint nothing(-1, -1);

        // The next search starts behind the whole match, at 3, where a single letter is left; the
        // overlapping match at 2 is therefore not reported.
        QTest::newRow("aa in aaa") << "aaa"
                                   << "aa" << QList<QPoint>{{0, 2}, nothing} << QList<int>{3, 3};
        // The matches at 1, 4 and 7 give 3, 6 and 9, and the fourth click finds nothing and leaves
        // 9, with no return to the first match.
        QTest::newRow("successive matches")
            << "ab ab ab"
            << "ab" << QList<QPoint>{{0, 2}, {3, 2}, {6, 2}, nothing} << QList<int>{3, 6, 9, 9};
        QTest::newRow("case-sensitive") << "Abc"
                                        << "abc" << QList<QPoint>{nothing} << QList<int>{1};
        // The capitalised word at the start is passed over; the match at position 5 is 3 long,
        // which gives 8.
        QTest::newRow("exact case found later") << "Abc abc"
                                                << "abc" << QList<QPoint>{{4, 3}} << QList<int>{8};
        // An empty text is found at once with length 0: the caret goes to the match, the focus
        // moves to the note box, and 1 + 0 leaves the position at 1 however often it is clicked.
        QTest::newRow("empty search text") << "xyz"
                                           << "" << QList<QPoint>{{0, 0}, {0, 0}} << QList<int>{1, 1};
        // In an empty note even the empty text is not found, so unlike the row above the focus
        // stays on the button.
        QTest::newRow("empty search text, empty note") << ""
                                                       << "" << QList<QPoint>{nothing} << QList<int>{1};
        QTest::newRow("empty note") << ""
                                    << "a" << QList<QPoint>{nothing} << QList<int>{1};
        // A line break counts as CR and LF in the position.
        QTest::newRow("after line breaks")
            << "x\r\ny\r\ny"
            << "y" << QList<QPoint>{{2, 1}, {4, 1}, nothing} << QList<int>{5, 8, 8};
        // The capital letter does not match the small one, so the first hit is the second word at
        // position 9, and 9 + 6 gives 15.
        QTest::newRow("Cyrillic") << "Привет, привет"
                                  << "привет" << QList<QPoint>{{8, 6}, nothing} << QList<int>{15, 15};
        // The editor holds the long line in pieces of 4096 characters: nine soft breaks before "b".
        const QString longNote = QString(40000, u'a') + QStringLiteral("\r\nb b");
        // The two numberings part here. In the note the first match is at 40000 + 2 + 1 = 40003,
        // so the next search starts at 40004; in the box it starts at 40000 + 9 soft breaks + 1
        // line break = 40010.
        QTest::newRow("beyond 32767") << longNote << "b" << QList<QPoint>{{40010, 1}, {40012, 1}, nothing}
                                      << QList<int>{40004, 40006, 40006};
    }

    // Clicks once for each expected selection and compares selection, focus and position each
    // time, so every row also tests what one search leaves for the next.
    void search() {
        QFETCH(QString, note);
        QFETCH(QString, wanted);
        QFETCH(QList<QPoint>, selections);
        QFETCH(QList<int>, positions);
        auto editor = shownEditor();
        editor->replaceNoteText(note);
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        editor->ts->setText(wanted);
        editor->ts->setFocus();
        // The caret is put at the end of the note to show that a search starts from searchStart()
        // and not from the caret; otherwise the first click would find nothing.
        QTextCursor start(editor->txtNote->document());
        start.movePosition(QTextCursor::End);
        editor->txtNote->setTextCursor(start);

        for (int click = 0; click < selections.size(); ++click) {
            // Taken before each click, because a search that finds nothing must leave the previous
            // selection alone, not clear it.
            const Selection before = selectionOf(editor->txtNote);
            clickSearch(*editor);
            const QPoint expected = selections[click];
            const Selection now = selectionOf(editor->txtNote);
            if (expected.x() < 0) {
                QCOMPARE(now.start, before.start);
                QCOMPARE(now.length, before.length);
                // The focus stays with the button the click gave it to.
                QVERIFY(editor->Command1->hasFocus());
            } else {
                QVERIFY(editor->txtNote->hasFocus());
                QCOMPARE(now.start, expected.x());
                QCOMPARE(now.length, expected.y());
                QCOMPARE(editor->txtNote->textCursor().selectedText(), wanted);
            }
            QCOMPARE(editor->searchStart(), positions[click]);
        }
        // Searching only selects, so the note has to come out exactly as it went in, line breaks
        // included.
        QCOMPARE(editor->noteText(), note);
    }

    // After the last match, a change of the note or of the search text starts from the beginning
    // again; other actions do not.
    void searchPositionResets_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("resets");
        QTest::newRow("typing in the note") << "type note" << true;
        QTest::newRow("typing in the search box") << "type search" << true;
        QTest::newRow("typing and erasing in the search box") << "type and erase search" << true;
        QTest::newRow("a note loaded") << "load" << true;
        QTest::newRow("moving the cursor") << "move cursor" << false;
        QTest::newRow("hiding and showing the row") << "hide and show" << false;
    }

    // Brings the search to its end, carries out one action, then searches once more to see whether
    // it starts over or still finds nothing.
    void searchPositionResets() {
        QFETCH(QString, action);
        QFETCH(bool, resets);
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("a-a"));
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        editortesting::type(editor->ts, QStringLiteral("a"));
        clickSearch(*editor);
        clickSearch(*editor);
        clickSearch(*editor);
        // The matches at 1 and 3 moved the position to 2 and 4, and the third click found nothing,
        // so the selection is still on the last match.
        QCOMPARE(editor->searchStart(), 4);
        QCOMPARE(selectionOf(editor->txtNote).start, 2);

        if (action == u"type note") {
            // End drops the selection left by the search, so the letter is added behind the note
            // and does not replace the match; the note becomes a-ab.
            QTest::keyClick(editor->txtNote, Qt::Key_End);
            editortesting::type(editor->txtNote, QStringLiteral("b"));
        } else if (action == u"type search") {
            editortesting::type(editor->ts, QStringLiteral("-"));
            // The box ends with the text it had before, so the search that follows can find the
            // first match again; what counts is that the text changed in between.
            editor->ts->setText(QStringLiteral("a"));
        } else if (action == u"type and erase search") {
            editor->ts->setFocus();
            editortesting::type(editor->ts, QStringLiteral("x"));
            QTest::keyClick(editor->ts, Qt::Key_Backspace);
        } else if (action == u"load") {
            editor->replaceNoteText(QStringLiteral("a-a"));
        } else if (action == u"move cursor") {
            QTest::keyClick(editor->txtNote, Qt::Key_Home);
        } else {
            QTest::mouseClick(editor->Command2, Qt::LeftButton);
            QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        }
        // The position is checked before searching again, so the reset is seen to come from the
        // action and not from the next click.
        QCOMPARE(editor->searchStart(), resets ? 1 : 4);
        const Selection before = selectionOf(editor->txtNote);
        clickSearch(*editor);
        if (resets) {
            QCOMPARE(selectionOf(editor->txtNote).start, 0);
            QCOMPARE(editor->searchStart(), 2);
        } else {
            // After Home the caret is already at 0, so the selection alone would look like a fresh
            // match; the position staying at 4 tells the two apart.
            QCOMPARE(selectionOf(editor->txtNote).start, before.start);
            QCOMPARE(editor->searchStart(), 4);
        }
    }

    // What the operations see is the system's text, kept exactly across the editor.
    void noteKeepsTheSystemText_data() {
        // The line counts show how breaks are read: CR LF together is one break, while a lone CR
        // or LF is one each. LF then CR is therefore two breaks and three lines, and CR, CR LF, LF
        // is three breaks and four lines.
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("lines");
        QTest::newRow("CR LF") << "one\r\ntwo\r\n" << 3;
        QTest::newRow("lone LF") << "a\nb\nc\r\n" << 4;
        QTest::newRow("lone CR") << "a\rb" << 2;
        QTest::newRow("LF then CR") << "a\n\rb" << 3;
        QTest::newRow("CR CR LF LF") << "\r\r\n\n" << 4;
        // QPlainTextEdit::toPlainText() turns no-break spaces into ordinary ones, so this row
        // fails if the note is simply read from the box that way.
        QTest::newRow("no-break space, NUL, tab")
            << QStringLiteral("a") + QChar(0xA0) + u'b' + QChar(0) + QStringLiteral("c\td") << 1;
        QTest::newRow("empty") << "" << 1;
    }

    // Loads a note with mixed breaks, edits at both ends, then takes the edits back; the breaks in
    // between must keep their kinds although the box shows them all alike.
    void noteKeepsTheSystemText() {
        QFETCH(QString, note);
        QFETCH(int, lines);
        auto editor = shownEditor();
        editor->replaceNoteText(note);
        QCOMPARE(editor->noteText(), note);
        QCOMPARE(editor->txtNote->document()->blockCount(), lines);

        // Edits elsewhere leave every break as it was.
        editor->txtNote->setFocus();
        QTest::keyClick(editor->txtNote, Qt::Key_End, Qt::ControlModifier);
        editortesting::type(editor->txtNote, QStringLiteral("Я"));
        QCOMPARE(editor->noteText(), note + QStringLiteral("Я"));
        QTest::keyClick(editor->txtNote, Qt::Key_Home, Qt::ControlModifier);
        // A new line in front pushes all later breaks one line down, so a record of their kinds
        // has to move with them. The new break itself is stored as CR LF.
        editortesting::type(editor->txtNote, QStringLiteral("\n"));
        QCOMPARE(editor->noteText(), QStringLiteral("\r\n") + note + QStringLiteral("Я"));
        // Takes back both edits with ordinary keys, not undo, and must arrive at the exact text
        // loaded.
        QTest::keyClick(editor->txtNote, Qt::Key_Backspace);
        QTest::keyClick(editor->txtNote, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor->txtNote, Qt::Key_Backspace);
        QCOMPARE(editor->noteText(), note);
    }

    void editsNextToLoneBreaks_data() {
        // Box positions in this note are a at 0, LF at 1, b at 2, CR at 3, c at 4 and the end at
        // 5. The steps are separated by blanks, so text after type: cannot contain one.
        QTest::addColumn<QString>("keys"); // a small script: digits move the cursor to that box position
        QTest::addColumn<QString>("expected");
        // The note is a LF b CR c, shown as three lines.
        QTest::newRow("typing before a lone LF") << "1 type:X"
                                                 << "aX\nb\rc";
        QTest::newRow("deleting a lone LF") << "2 backspace"
                                            << "ab\rc";
        // With the caret before the CR, Delete joins the second and third lines and must drop the
        // CR while the LF further up stays.
        QTest::newRow("deleting a lone CR") << "3 delete"
                                            << "a\nbc";
        // The new CR LF stands right behind the lone CR, and the two must remain two breaks: CR,
        // then CR LF.
        QTest::newRow("Enter after a lone CR") << "4 enter"
                                               << "a\nb\r\r\nc";
        QTest::newRow("Shift+Enter makes CR LF") << "5 shift-enter"
                                                 << "a\nb\rc\r\n";
        QTest::newRow("everything replaced") << "all type:q"
                                             << "q";
    }

    // Runs the steps in order on one editor; a step that is not a known word is taken as a caret
    // position in the box.
    void editsNextToLoneBreaks() {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        auto editor = shownEditor();
        editor->replaceNoteText(QStringLiteral("a\nb\rc"));
        editor->txtNote->setFocus();
        for (const QString& step : keys.split(u' ')) {
            if (step == u"all") {
                editor->txtNote->selectAll();
            } else if (step.startsWith(u"type:")) {
                editortesting::type(editor->txtNote, step.mid(5));
            } else if (step == u"backspace") {
                QTest::keyClick(editor->txtNote, Qt::Key_Backspace);
            } else if (step == u"delete") {
                QTest::keyClick(editor->txtNote, Qt::Key_Delete);
            } else if (step == u"enter") {
                QTest::keyClick(editor->txtNote, Qt::Key_Return);
            } else if (step == u"shift-enter") {
                QTest::keyClick(editor->txtNote, Qt::Key_Return, Qt::ShiftModifier);
            } else {
                QTextCursor cursor(editor->txtNote->document());
                cursor.setPosition(step.toInt());
                editor->txtNote->setTextCursor(cursor);
            }
        }
        QCOMPARE(editor->noteText(), expected);
    }

    // A long line is held in pieces the editor lays out quickly, each ended by a soft break that
    // is no character of the note: the note, its copy, its search and its edits are as before.
    void longLineHeldInPieces_data() {
        // The lines differ in where they can be cut: at blanks, nowhere in particular, at blanks
        // only in the first part, and between surrogate pairs that must not be split.
        QTest::addColumn<QString>("line");
        QString words;
        for (int i = 0; words.size() < 100000; ++i)
            words += QStringLiteral("слово%1 ").arg(i % 97);
        QString letters;
        for (int i = 0; i < 50000; ++i)
            letters += QChar(u'a' + i % 26);
        QTest::newRow("words") << words;
        QTest::newRow("no blank") << letters;
        QTest::newRow("words, then no blank") << words.left(20000) + letters;
        QString faces(1, u'a'); // the halves of each pair fall across the 4096th character
        for (int i = 0; i < 5000; ++i)
            faces += QStringLiteral("\U0001F600");
        QTest::newRow("no blank, outside the basic plane") << faces;
    }

    // Takes one long line between two short ones through loading, copying, searching and editing,
    // and checks each time that only the box knows about the soft breaks.
    void longLineHeldInPieces() {
        QFETCH(QString, line);
        const QString note = QStringLiteral("first\r\n") + line + QStringLiteral("\r\nlast");
        auto editor = shownEditor();
        editor->replaceNoteText(note);
        QCOMPARE(editor->noteText(), note);
        const QTextDocument* document = editor->txtNote->document();
        // First, last and at least three pieces of the long line: more than the three lines of the
        // note itself.
        QVERIFY(document->blockCount() > 4);
        // QTextBlock::length() includes the block separator. A piece may exceed the soft line
        // length by up to the soft word length.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QVERIFY2(block.length() <= notes::NoteText::kSoftLineLength + notes::NoteText::kSoftWordLength,
                     qPrintable(QString::number(block.length())));
            // 0xD83D is the first half of the face used in the last row; a piece ending in it
            // would have split the pair.
            QVERIFY(!block.text().endsWith(QChar(0xD83D)));
        }

        // Copied whole, the note has its own line breaks only.
        editor->txtNote->selectAll();
        editor->txtNote->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("first\n") + line + QStringLiteral("\nlast"));

        // Found beyond several pieces, the selection is the text looked for.
        const QString wanted = line.mid(line.size() - 30, 12);
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        editor->ts->setText(wanted);
        // The line repeats itself, so the expected match is the first one in the note, not the
        // place the text was cut from. In the row without blanks that is 7 + 24 = 31, which makes
        // the next search start at 31 + 1 + 12 = 44.
        const qsizetype at = note.indexOf(wanted);
        clickSearch(*editor);
        QCOMPARE(editor->txtNote->textCursor().selectedText(), wanted);
        QCOMPARE(editor->searchStart(), at + 1 + wanted.size());

        // Typing there and removing a soft break change the note where the user sees them.
        QTextCursor cursor = editor->txtNote->textCursor();
        // Dropping the selection but keeping its start makes the typed letter an insertion in
        // front of the match and not a replacement of it.
        cursor.setPosition(cursor.selectionStart());
        editor->txtNote->setTextCursor(cursor);
        editortesting::type(editor->txtNote, QStringLiteral("Ж"));
        QString changed = note;
        changed.insert(at, u'Ж');
        QCOMPARE(editor->noteText(), changed);
        // Block 0 is the first line and block 1 the first piece, so the start of block 2 lies just
        // behind a soft break, and Backspace there must take nothing from the note.
        QTextCursor second(document->findBlockByNumber(2));
        editor->txtNote->setTextCursor(second);
        QTest::keyClick(editor->txtNote, Qt::Key_Backspace);
        QCOMPARE(editor->noteText(), changed);
        QCOMPARE(editor->searchStart(), 1);
    }

    // Undo and redo give back the soft breaks they take, as soft breaks: the note stays the same,
    // loaded at once or in steps. A line break the user makes where a piece was is the user's.
    void softBreaksThroughUndo_data() {
        // The short rows are loaded in a single call; the long ones go through loadNoteText, which
        // reports its end through a callback.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("inSteps");
        QString words;
        for (int i = 0; words.size() < 1500000; ++i)
            words += QStringLiteral("слово%1 ").arg(i % 97);
        const QString letters(1500000, u'ж');
        QTest::newRow("words, at once") << words.left(60000) << false;
        QTest::newRow("no blank, at once") << letters.left(60000) << false;
        QTest::newRow("words, in steps") << words << true;
        QTest::newRow("no blank, in steps") << letters << true;
    }

    void softBreaksThroughUndo() {
        QFETCH(QString, line);
        QFETCH(bool, inSteps);
        auto editor = shownEditor();
        if (inSteps) {
            bool loaded = false;
            editor->loadNoteText(line, [&loaded] { loaded = true; });
            // The wait runs the event loop, which the stepwise load needs to get on; the checks
            // below would otherwise see a partly loaded note.
            QTRY_VERIFY_WITH_TIMEOUT(loaded, 60000);
        } else {
            editor->replaceNoteText(line);
        }
        QPlainTextEdit* box = editor->txtNote;
        QTextDocument* document = box->document();
        // The note is a single line, so every break in the box is a soft one and this count is the
        // measure for each undo below.
        const int blocks = document->blockCount();
        QVERIFY(blocks > 3);
        // The first soft break: the note's position of the next piece's start.
        const int joint = document->firstBlock().length() - 1;
        // Undo goes through the key press, as a user would give it, while redo further down is
        // called directly on the box.
        auto undo = [box] { QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier); };
        // Takes box positions; equal arguments give a plain caret, different ones a selection from
        // anchor to position.
        auto place = [box](int anchor, int position) {
            QTextCursor cursor(box->document());
            cursor.setPosition(anchor);
            cursor.setPosition(position, QTextCursor::KeepAnchor);
            box->setTextCursor(cursor);
        };

        // The soft break alone, taken by Backspace at the next piece's start and given back.
        place(joint + 1, joint + 1);
        QTest::keyClick(box, Qt::Key_Backspace);
        // One block fewer and the same note: the Backspace removed the soft break and no
        // character.
        QCOMPARE(document->blockCount(), blocks - 1);
        QCOMPARE(editor->noteText(), line);
        undo();
        QCOMPARE(document->blockCount(), blocks);
        QCOMPARE(editor->noteText(), line);
        box->redo();
        QCOMPARE(editor->noteText(), line);
        undo();
        QCOMPARE(editor->noteText(), line);

        // Deleted with the characters around it, undone, redone, undone.
        const QString removed = line.left(joint - 3) + line.mid(joint + 3);
        place(joint - 3, joint + 4);
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(editor->noteText(), removed);
        undo();
        QCOMPARE(editor->noteText(), line);
        box->redo();
        QCOMPARE(editor->noteText(), removed);
        undo();
        QCOMPARE(editor->noteText(), line);
        // The same text is not enough here: a soft break that failed to come back, or came back as
        // a line break, would change the count or the note.
        QCOMPARE(document->blockCount(), blocks);

        // A piece emptied, then Enter and a letter typed where it was.
        const QTextBlock piece = document->findBlockByNumber(1);
        const int start = piece.position();
        // Without the separator, so only the characters of the piece are selected and the soft
        // breaks on both sides are left in place.
        const int length = piece.length() - 1;
        place(start, start + length);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_Return);
        editortesting::type(box, QStringLiteral("Ж"));
        QTest::keyClick(box, Qt::Key_Return);
        const int at = start - 1; // the note's position: one soft break before
        QCOMPARE(editor->noteText(), line.left(at) + QStringLiteral("\r\nЖ\r\n") + line.mid(at + length));
        // Undoing everything stops at the loaded text and not at an empty note, so loading must
        // not itself be an undoable step.
        while (document->isUndoAvailable())
            undo();
        QCOMPARE(editor->noteText(), line);
        QCOMPARE(document->blockCount(), blocks);
    }

    // A screen reader reads a line held in pieces as the note's one line: its text, caret,
    // selection, words and rows at the note's own positions, with no line break at a piece's end.
    void longLineReadAsOneLine_data() {
        // Ten million characters make thousands of pieces, so an error of one position per soft
        // break would be plain near the end of the line.
        QTest::addColumn<QString>("line");
        QString words;
        for (int i = 0; words.size() < 10000000; ++i)
            words += QStringLiteral("слово%1 ").arg(i % 97);
        QString letters;
        for (int i = 0; letters.size() < 10000000; ++i)
            letters += QChar(u'a' + i % 26);
        QTest::newRow("10 MB of words") << words;
        QTest::newRow("10 MB without a blank") << letters;
    }

    // Uses the accessibility interface as a screen reader would and compares each answer with the
    // plain line, mostly around a joint deep inside it.
    void longLineReadAsOneLine() {
        QFETCH(QString, line);
        auto editor = shownEditor();
        editor->replaceNoteText(line);
        const QTextDocument* document = editor->txtNote->document();
        QVERIFY(document->blockCount() > 600);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(editor->txtNote);
        QVERIFY(box);
        QCOMPARE(box->role(), QAccessible::EditableText);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Заметка"));
        QAccessibleTextInterface* text = box->textInterface();
        QVERIFY(text);
        // Counts only the characters of the note; a count taken from the document would be larger
        // by one for each soft break.
        QCOMPARE(text->characterCount(), line.size());
        QCOMPARE(text->text(0, text->characterCount()), line);

        // Where a piece ends, deep in the line: the note's position of the next piece's start.
        const QTextBlock piece = document->findBlockByNumber(int(document->blockCount() - 2));
        // Block number n has n soft breaks before it, because the note is one line, so subtracting
        // its number turns the box position into the note position.
        const int joint = piece.position() - int(document->blockCount() - 2);
        QCOMPARE(text->text(joint - 5, joint + 5), line.mid(joint - 5, 10));

        text->setCursorPosition(joint + 3);
        QCOMPARE(text->cursorPosition(), joint + 3);
        // Ties the two numberings together: the caret was set by note position, and the character
        // at its box position must be the same one.
        QCOMPARE(document->characterAt(editor->txtNote->textCursor().position()), line[joint + 3]);
        text->setSelection(0, joint - 7, joint + 9);
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(start, joint - 7);
        QCOMPARE(end, joint + 9);
        editor->txtNote->copy();
        // From joint - 7 to joint + 9 is 16 characters, with no break copied between the two
        // pieces.
        QCOMPARE(QGuiApplication::clipboard()->text(), line.mid(joint - 7, 16));

        // Words and rows across the joint are those of the line; no row holds a line break.
        const QString word = text->textAtOffset(joint, QAccessible::WordBoundary, &start, &end);
        QCOMPARE(word, line.mid(start, end - start));
        // The word has to contain the joint, and the ends reported with it have to fit the text
        // returned.
        QVERIFY(start <= joint && end > joint);
        // The longest word in that line has 7 characters, 8 with its blank, so a longer answer
        // would mean that a whole piece was taken for a word.
        if (line.contains(u' '))
            QVERIFY(word.size() < 12);
        int rowStart = 0;
        int rowEnd = 0;
        // Asks for the visual row just before the joint; its end may lie at the joint or beyond
        // it, since both are proper places for a row to end.
        const QString before = text->textAtOffset(joint - 1, QAccessible::LineBoundary, &rowStart, &rowEnd);
        QCOMPARE(before, line.mid(rowStart, rowEnd - rowStart));
        QVERIFY(rowStart < joint && rowEnd >= joint);
        const QString after = text->textAfterOffset(joint - 1, QAccessible::LineBoundary, &start, &end);
        // The next row starts exactly where this one ends, so a reader going row by row neither
        // skips nor repeats a character at the joint.
        QCOMPARE(start, rowEnd);
        QCOMPARE(after, line.mid(start, end - start));
        QVERIFY(!before.contains(u'\n') && !after.contains(u'\n'));
        // The paragraph at the joint is the whole line and not the one piece.
        QCOMPARE(text->textAtOffset(joint, QAccessible::ParagraphBoundary, &start, &end).size(), line.size());

        // Edited there through the reader, the note changes where it reads.
        box->editableTextInterface()->insertText(joint, QStringLiteral("Ж"));
        QCOMPARE(editor->noteText(), line.left(joint) + u'Ж' + line.mid(joint));
        QCOMPARE(text->text(joint - 1, joint + 2), line.mid(joint - 1, 1) + u'Ж' + line.mid(joint, 1));
    }

    // A long note is searched beside the window, which takes no input meanwhile; the result is
    // the one a search at once gives.
    void longNoteSearchedBesideTheWindow() {
        QString note;
        while (note.size() < 5000000)
            note += QStringLiteral("строка заметки\r\n");
        // Four from the end is just before the last two letters and the CR LF, so the search has
        // to pass through almost the whole note.
        const qsizetype at = note.size() - 4;
        note.insert(at, QStringLiteral("Ж-игла"));
        auto editor = shownEditor();
        editor->replaceNoteText(note);
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        editor->ts->setText(QStringLiteral("Ж-игла"));
        clickSearch(*editor);
        // Checked straight after the click: the search must still be running here, or the typing
        // below would not test a window that refuses input.
        QVERIFY(platform::workingBeside());
        editortesting::type(editor->txtNote, QStringLiteral("x"));
        // Waits with the event loop running, so that the end of the search can be delivered and
        // the selection set.
        QTRY_VERIFY_WITH_TIMEOUT(!platform::workingBeside(), 60000);
        QCOMPARE(editor->noteText(), note);
        QCOMPARE(editor->txtNote->textCursor().selectedText(), QStringLiteral("Ж-игла"));
        // The text looked for is 6 characters long and at counts from 0, hence the extra 1.
        QCOMPARE(editor->searchStart(), at + 1 + 6);
        QCOMPARE(QApplication::focusWidget(), editor->txtNote);

        // Nothing follows the only match, so the second search must leave selection and position
        // as they are, just as a short search does.
        clickSearch(*editor);
        QTRY_VERIFY_WITH_TIMEOUT(!platform::workingBeside(), 60000);
        QCOMPARE(editor->txtNote->textCursor().selectedText(), QStringLiteral("Ж-игла"));
        QCOMPARE(editor->searchStart(), at + 1 + 6);
    }

    // Emptied by the new picture, a note of many lines leaves a note box that works as before:
    // laid out alike, typed into, undone, searched and loaded again.
    void newAfterANoteOfManyLines() {
        QString note;
        for (int i = 0; i < 40000; ++i)
            note += QStringLiteral("строка %1\r\n").arg(i);
        auto editor = shownEditor();
        editor->replaceNoteText(note);
        // Font and wrapping belong to the document and not to the text, so they are noted before
        // emptying to show that they survive it.
        const QFont font = editor->txtNote->document()->defaultFont();
        const QTextOption::WrapMode wrap = editor->txtNote->document()->defaultTextOption().wrapMode();
        editor->txtNote->setFocus();
        QTest::mouseClick(editor->Picture2, Qt::LeftButton);
        // Asked for again after emptying, so the checks look at the document the box has now, even
        // if it is no longer the one from before.
        const QTextDocument* document = editor->txtNote->document();
        QCOMPARE(editor->noteText(), QString());
        QCOMPARE(document->blockCount(), 1);
        QCOMPARE(document->defaultFont(), font);
        QCOMPARE(document->defaultTextOption().wrapMode(), wrap);

        editortesting::type(editor->txtNote, QStringLiteral("аб\nв"));
        QCOMPARE(editor->noteText(), QStringLiteral("аб\r\nв"));
        QCOMPARE(editor->searchStart(), 1);
        QVERIFY(document->isUndoAvailable());
        // Undoing everything must end at the empty note: the typed text goes, but the note of
        // 40000 lines must not come back.
        while (document->isUndoAvailable())
            QTest::keyClick(editor->txtNote, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->noteText(), QString());
        editortesting::type(editor->txtNote, QStringLiteral("ааа"));
        QTest::mouseClick(editor->Picture4, Qt::LeftButton);
        editor->ts->setText(QStringLiteral("аа"));
        clickSearch(*editor);
        QCOMPARE(editor->txtNote->textCursor().selectedText(), QStringLiteral("аа"));

        // The second round, loading and emptying once more, shows that the first left nothing
        // behind that upsets the next.
        editor->replaceNoteText(note);
        QCOMPARE(editor->noteText(), note);
        QTest::mouseClick(editor->Picture2, Qt::LeftButton);
        QCOMPARE(editor->noteText(), QString());
    }

    // Goes from the open picture to the save picture with the chooser still open, and checks that
    // one window serves both, with Text1 holding the mode: 1 to open, 2 to save.
    void openAndSavePicturesShowTheChooser() {
        QTemporaryDir folder;
        const QString previous = QDir::currentPath();
        // The test runs in an empty temporary folder, so what lies in the directory it was started
        // from cannot affect it.
        QDir::setCurrent(folder.path());
        auto editor = shownEditor();
        QTest::mouseClick(editor->Picture3, Qt::LeftButton);
        notes::frmFile* chooser = notes::frmFile::current();
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        QCOMPARE(chooser->Text1->text(), QStringLiteral("1"));
        QCOMPARE(chooser->Command1->text(), QStringLiteral("Открыть"));
        // A modal chooser would block the editor, and the typing below could not work as it does
        // for a user.
        QVERIFY(!chooser->isModal());
        QCOMPARE(chooser->editor(), editor.get());

        // The editor stays usable while the chooser is open, and the save picture switches the
        // same chooser to the other mode with its fields kept.
        editortesting::type(editor->txtNote, QStringLiteral("z"));
        QCOMPARE(editor->noteText(), QStringLiteral("z"));
        editortesting::type(chooser->fileName, QStringLiteral("имя"));
        QTest::mouseClick(editor->Picture1, Qt::LeftButton);
        // The same pointer as before: the save picture reuses the open window and does not make a
        // second one.
        QCOMPARE(notes::frmFile::current(), chooser);
        QCOMPARE(chooser->Text1->text(), QStringLiteral("2"));
        QCOMPARE(chooser->Command1->text(), QStringLiteral("Сохранить"));
        QCOMPARE(chooser->fileName->text(), QStringLiteral("имя"));
        chooser->close();
        // Goes back before the function ends, since folder deletes its directory when it is
        // destroyed and the process should not be standing in it then.
        QDir::setCurrent(previous);
    }
};

// Supplies main() with a QApplication and runs the private slots. The class with Q_OBJECT is
// defined in a source file and not in a header, so its generated meta-object code has to be
// included right after it.
QTEST_MAIN(TestFrmEdit)
#include "test_frmEdit.moc"
