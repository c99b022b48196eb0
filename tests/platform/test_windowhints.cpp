#include "platform/WindowSystem.h"

#include <QtTest>
#include <QWidget>

#include <memory>

#include <windows.h>

// An offscreen window's id is a count of its own, no window handle: the hints given to it must
// not reach the native window whose handle has the same number (the system takes a handle's low
// half alone for the whole). Sending that window its title once blocked the tests for a minute
// whenever it belonged to another test's process that was busy.
class TestWindowHints : public QObject {
    Q_OBJECT

private slots:
    void hintsLeaveTheNativeWindowOfTheSameNumberAlone() {
        // A window for messages only, like the one each Qt program has for its events: there is
        // no display for a window on the screen.
        const HWND native = CreateWindowExW(0, L"STATIC", L"native", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        QVERIFY(native);
        const WId number = reinterpret_cast<quintptr>(native) & 0xFFFF;
        QVERIFY(IsWindow(reinterpret_cast<HWND>(number)));
        const LONG_PTR style = GetWindowLongPtrW(native, GWL_EXSTYLE);

        std::unique_ptr<QWidget> window;
        do
            window = std::make_unique<QWidget>();
        while (window->winId() < number);
        QCOMPARE(window->winId(), number);
        platform::showNoCaption(window.get());
        platform::keepOutOfTaskbar(window.get());
        platform::offerOnlyClose(window.get());
        window->show();
        window->setWindowTitle(QStringLiteral("changed"));

        wchar_t title[16] = {};
        GetWindowTextW(native, title, 16);
        QCOMPARE(QString::fromWCharArray(title), QStringLiteral("native"));
        QCOMPARE(GetWindowLongPtrW(native, GWL_EXSTYLE), style);
        DestroyWindow(native);
    }
};

QTEST_MAIN(TestWindowHints)
#include "test_windowhints.moc"
