/*
 * Checks that a window can be dragged by its title bar and that the band is painted from black to
 * red across it. A press on the strip or the title starts the drag, moves with the button held
 * shift the window, and the release ends it. The moves are built by hand and sent straight to the
 * control, which lets a test choose the place and the buttons held.
 */
#include "controls/TitleBar.h"

#include <QtTest>

using controls::TitleBar;

// A borderless window carrying the title bar, as the error dialog and the chooser do.
class TestTitleBar : public QObject {
    Q_OBJECT

private:
    struct Window {
        QWidget widget{nullptr, Qt::FramelessWindowHint};
        TitleBar* bar;
        Window() {
            widget.resize(400, 200);
            // The rectangle is in twips, 15 to a pixel, so 6000 spans the window's 400 pixels.
            bar = new TitleBar(&widget, QStringLiteral("Зорвикс"), QRect(0, 0, 6000, 255), QPoint(120, 30));
            widget.move(100, 100);
            widget.show();
        }
    };

private slots:
    void dragWithAnyButtonMovesTheWindow_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("onLabel");
        QTest::newRow("left on the strip") << Qt::LeftButton << false;
        QTest::newRow("right on the strip") << Qt::RightButton << false;
        QTest::newRow("right on the title") << Qt::RightButton << true;
    }

    void dragWithAnyButtonMovesTheWindow() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, onLabel);
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        // The cast gives both branches the one type that the conditional needs.
        QWidget* control = onLabel ? static_cast<QWidget*>(window.bar->label1()) : window.bar->image1();
        const QPoint start = window.widget.pos();
        QTest::mousePress(control, button, {}, QPoint(5, 5));
        QVERIFY(window.bar->dragging());
        // Far outside the window: the control keeps the moves while the button is held.
        QMouseEvent move(QEvent::MouseMove, QPointF(305, 45), control->mapToGlobal(QPointF(305, 45)),
                         Qt::NoButton, button, {});
        QApplication::sendEvent(control, &move);
        // Pressed at (5, 5) and moved to (305, 45), so the window must go 300 to the right and 40
        // down.
        QCOMPARE(window.widget.pos(), start + QPoint(300, 40));
        QTest::mouseRelease(control, button, {}, QPoint(5, 5));
        QVERIFY(!window.bar->dragging());
        // Moves after the release move nothing.
        QMouseEvent after(QEvent::MouseMove, QPointF(50, 50), control->mapToGlobal(QPointF(50, 50)),
                          Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(control, &after);
        QCOMPARE(window.widget.pos(), start + QPoint(300, 40));
    }

    void pressAndReleaseWithoutMovingLeavesTheWindow() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        const QPoint start = window.widget.pos();
        QTest::mouseClick(window.bar->image1(), Qt::LeftButton, {}, QPoint(20, 5));
        QCOMPARE(window.widget.pos(), start);
    }

    void maximisedWindowDoesNotMove() {
        Window window;
        window.widget.showMaximized();
        // The window system may take a while to maximise the window, so the state is waited for
        // before the geometry is noted.
        QTRY_VERIFY(window.widget.isMaximized());
        const QRect geometry = window.widget.geometry();
        QTest::mousePress(window.bar->image1(), Qt::LeftButton, {}, QPoint(5, 5));
        // The same kind of move, 100 across and 60 down with the button held, would shift a window
        // of normal size.
        QMouseEvent move(QEvent::MouseMove, QPointF(105, 65), QPointF(105, 65), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(window.bar->image1(), &move);
        QTest::mouseRelease(window.bar->image1(), Qt::LeftButton, {}, QPoint(105, 65));
        QCOMPARE(window.widget.geometry(), geometry);
        QVERIFY(window.widget.isMaximized());
    }

    void bandRunsFromBlackToRedAcrossTheWindow() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        const QImage band = window.bar->band()->grab().toImage();
        QCOMPARE(band.width(), window.widget.width());
        QCOMPARE(band.height(), 18);
        QCOMPARE(band.pixelColor(0, 5), QColor(0, 0, 0));
        const QColor right = band.pixelColor(band.width() - 1, 5);
        // The last column begins just short of the right edge, so red may be a little under 255,
        // but no green or blue may be mixed in.
        QVERIFY2(right.red() >= 250 && right.green() == 0 && right.blue() == 0, qPrintable(right.name()));
        // Wider than 32767 twips: painted, no overflow.
        window.widget.resize(3000, 200);
        // The band follows the window's width, but perhaps not at once, so the test waits before
        // it takes the picture.
        QTRY_COMPARE(window.bar->band()->width(), 3000);
        const QImage wide = window.bar->band()->grab().toImage();
        QCOMPARE(wide.pixelColor(2999, 5), QColor(255, 0, 0));
    }
};

QTEST_MAIN(TestTitleBar)
#include "test_titlebar.moc"
