/*
 * Runs Form1 and Form5 through whole operations with Qt Test and compares what a user would see:
 * labels, message boxes, dialog requests and the files left on disk. init() gives every test row a
 * fresh folder and installs the fakes before a window exists, and cleanup() takes them out again.
 * Within a test, choose() queues a dialog answer and clicks a picture button, press() starts the
 * work and waits for it, and labels() and messages() reduce the outcome to string lists. The fakes
 * are shared by all windows of a test, so a round trip through both windows collects its messages
 * in one list. Stored settings have to be in place before the window is created.
 */
#include "PackFixture.h"
#include "platform/Numbers.h"
#include "tests/support/Fakes.h"

#include "codec/clsHuffman.h"
#include "compression/Form1.h"
#include "compression/Form5.h"
#include "platform/Beside.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/ProgramEnd.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "tests/support/Screenshots.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#endif

using compression::Form1;
using compression::Form5;
using compression::PackWindow;
using platform::FileDialogs;
using platform::MessageBoxes;
using namespace packtest;

namespace {

// A failure message is this heading with the description of the error directly behind it, so tests
// build the expected text by plain concatenation.
const QString kFailureHeading =
    QStringLiteral("The compression was not successful. Something went terribly wrong.\r\n\r\n");
// The texts below are compared character by character with what the windows show or ask for. A
// change of wording in a window has to be made here too.
const QString kPackSucceeded = QStringLiteral("Файл удачно зашифрован.");
const QString kUnpackSucceeded = QStringLiteral("Compression successful.");
// The first two filters end in a bar and the text filter does not. fileDialog() joins the filter
// to the file name with one more bar, so an expected request reads "Open|", the filter, "|" and
// the name.
const QString kAnyFile = QStringLiteral("все(*.*)|*.*|");
const QString kPackedFile = QStringLiteral("кодированный файл(*.pqz)|*.pqz|");
const QString kTextFile = QStringLiteral("Текстовой файл (*.txt)|*.txt|Другие файлы (*.*)|*.*");

// Calls the codec directly to get the expected file. EncodeByte works in place: the buffer goes in
// with the source and comes out holding the packed bytes at their new size. The comparison shows
// that a window writes what the codec makes; kThreeBytesPacked is what pins the bytes themselves.
QByteArray packedByTheCodec(const QByteArray& source) {
    ByteBuffer buffer(source.begin(), source.end());
    clsHuffman().EncodeByte(buffer, buffer.size());
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()));
}

// A clock and a message box that note whether the busy pointer is up when they are used.
Qt::CursorShape currentPointer() {
    // Without an override Qt returns null, which is reported here as the arrow. An override that
    // is itself an arrow would look the same, so tests that care also check overrideCursor() for
    // null.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// Notes the pointer shape before handing the reading on to the fake clock. One operation takes two
// readings, so the list also shows how often the clock was asked.
class WatchingClock : public platform::fakes::Clock {
public:
    QList<Qt::CursorShape> pointers;
    double seconds() override {
        pointers.append(currentPointer());
        return platform::fakes::Clock::seconds();
    }
};

// Notes the pointer shape at the moment a message box is asked for, then lets the fake record the
// box. This shows whether the busy pointer was taken down before the box and not merely by the end
// of the test.
class WatchingMessageBoxes : public platform::fakes::MessageBoxes {
public:
    QList<Qt::CursorShape> pointers;
    void show(const QString& caption, const QString& text, Icon icon) override {
        pointers.append(currentPointer());
        platform::fakes::MessageBoxes::show(caption, text, icon);
    }
};

} // namespace

// The pack and unpack windows, driven by mouse and keyboard with the file dialog, the message
// box, the clock, the settings and the end of the program replaced by fakes.
class TestPackWindows : public QObject {
    Q_OBJECT

private:
    // Replacing this in init() deletes the previous test's folder with all its files, so file
    // counts start from nothing.
    std::unique_ptr<QTemporaryDir> folder_;
    // The fakes are members and are installed by address. The windows are locals of the test
    // functions, so they are destroyed before cleanup() takes the fakes out.
    WatchingMessageBoxes boxes_;
    platform::fakes::FileDialogs dialogs_;
    WatchingClock clock_;
    platform::fakes::Settings settings_;
    // Exit codes passed to the program end, in order. Recording them lets a test close a window
    // and go on running.
    QList<int> ends_;

    QString path(const QString& name) const { return folder_->filePath(name); }

    // The key starts with the name of the executable, not with the application name set in
    // initTestCase(). An executable called tests.exe gives "tests/Setting/Te".
    static QString settingKey() {
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + "/Setting/Te";
    }

    // Returns the concrete type, for tests that reach members such as Command1 or Command2. A
    // failed exposure ends the run through qFatal because QVERIFY contains a bare return and
    // cannot stand in a function with a result.
    template <class Window> std::unique_ptr<Window> shown() {
        auto window = std::make_unique<Window>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("window not exposed");
        return window;
    }

    // Chooses the window by name for tests whose rows cover both. Every name other than "pack"
    // gives the unpack window. Controls found in one window alone have to be looked up with
    // findChild, since the result is the common base.
    static std::unique_ptr<PackWindow> shownWindow(const QString& which) {
        std::unique_ptr<PackWindow> window;
        if (which == u"pack")
            window = std::make_unique<Form1>();
        else
            window = std::make_unique<Form5>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("window not exposed");
        return window;
    }

    // Chooses a file through one of the two picture buttons; an empty answer cancels.
    void choose(QWidget* window, const char* button, const QString& answer) {
        // A cancel is expressed by queueing nothing, so the dialog opens and finds no answer
        // waiting.
        if (!answer.isEmpty())
            dialogs_.answers.append(answer);
        QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        // The answer must have been used up, which proves that the click opened a dialog. A
        // failure here leaves this helper but not the calling test; the test is still marked as
        // failed and runs on.
        QVERIFY(dialogs_.answers.isEmpty());
    }

    // Presses the command button and waits until the work it started beside the window is done;
    // a source that blocks is given a moment only.
    static void press(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        // Waiting this way keeps handling events, which the window needs to finish its work. The
        // result is dropped on purpose: the FIFO tests press with nobody writing yet, let the two
        // seconds pass and then expect the work to be still going on. In other tests unfinished
        // work shows up in the comparisons that follow.
        const bool done = QTest::qWaitFor([] { return !platform::workingBeside(); }, 2000);
        Q_UNUSED(done);
    }

    // The order is source size, destination size, ratio, time spent, the same as in the expected
    // lists of the data tables.
    static QStringList labels(const PackWindow& window) {
        return {window.Label2[0]->text(), window.Label2[1]->text(), window.Label2[2]->text(),
                window.Label2[3]->text()};
    }

    // Sets the time a file or a folder was last changed.
    static bool setModified(const QString& path, const QDateTime& when) {
#ifdef Q_OS_WIN
        // A folder opens only with backup semantics.
        const HANDLE handle =
            ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // CreateFileW reports failure with this value and not with a null handle.
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        // Windows counts 100 ns ticks from 1601.
        const quint64 ticks = quint64(when.toSecsSinceEpoch() + 11644473600LL) * 10000000ULL;
        // FILETIME takes the low half first. The 11644473600 seconds added above lie between 1601
        // and 1970, so the start of 1970 gives 116444736000000000 ticks, more than 32 bits can
        // hold.
        const FILETIME time{DWORD(ticks), DWORD(ticks >> 32)};
        // The null keeps the creation time; the two pointers set the times of last access and last
        // write.
        const bool set = ::SetFileTime(handle, nullptr, &time, &time);
        ::CloseHandle(handle);
        // The result is held in a variable because the handle has to be closed before returning,
        // whether or not the time could be set.
        return set;
#else
        // The first entry is the access time, the second the modification time. Both are whole
        // seconds, which is as fine as the tests need.
        const timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
        return ::utimes(QFile::encodeName(path).constData(), times) == 0;
#endif
    }

    // What the four value labels show from the start until an operation fills them in. Failures
    // that stop early leave some of them like this.
    static QStringList unknown() {
        return QStringList(4, QStringLiteral("<unknown>"));
    }

    // Turns the recorded boxes into one string each, "i: " for the information icon and "!: " for
    // any other. Comparing the whole list checks the number, order, icon and text of the boxes at
    // once.
    QStringList messages() const {
        QStringList texts;
        for (const auto& shown : boxes_.shown) {
            // A wrong caption adds an entry of its own, so the list no longer matches and the test
            // output shows the caption that was used.
            if (shown.caption != u"zorvix")
                texts << "wrong caption: " + shown.caption;
            texts << (shown.icon == MessageBoxes::Icon::Information ? "i: " : "!: ") + shown.text;
        }
        return texts;
    }

private slots:
    void initTestCase() {
        // The same name is what messages() demands as the caption. It is kept apart from the
        // executable's name, which settingKey() uses.
        QCoreApplication::setApplicationName(QStringLiteral("zorvix"));
    }

    // Qt Test calls this before every row of a data table, not just once per test function, so
    // nothing recorded by one row reaches the next.
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        boxes_.shown.clear();
        boxes_.pointers.clear();
        dialogs_.requests.clear();
        dialogs_.answers.clear();
        clock_.now = 36000;
        // The time shown is the difference between two readings, which lie one step apart. With
        // this step the label reads "0.25 s", and a test that needs another time changes the step.
        clock_.step = 0.25;
        clock_.pointers.clear();
        settings_.values.clear();
        ends_.clear();
        platform::setMessageBoxes(&boxes_);
        platform::setFileDialogs(&dialogs_);
        platform::setClock(&clock_);
        platform::setSettings(&settings_);
        // Closing a window would otherwise end the test run. The handler captures this object, so
        // cleanup() replaces it with an empty one.
        platform::setProgramEnd([this](int code) { ends_.append(code); });
    }

    // Also runs after a failed test, where the rest of the test function was skipped. Resets that
    // must not be missed therefore belong here, such as the number formats that screenshots()
    // changes.
    void cleanup() {
        platform::setProgramEnd({});
        platform::setSettings(nullptr);
        platform::setClock(nullptr);
        platform::setFileDialogs(nullptr);
        platform::setMessageBoxes(nullptr);
        QLocale::setDefault(QLocale::c());
        platform::testing::setSystemNumberLocale(nullptr);
    }

    // Expected places in twips, 1/1440 of an inch, as left, top, width and height. They are
    // relative to the parent: Text1(0) at 240, 480 is measured from the corner of Frame4, not of
    // the window.
    void layout_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("twips");
        auto row = [](const char* window, const char* control, int l, int t, int w, int h) {
            // The row is named after window and control, as in "pack Frame4". QRect serves here as
            // a carrier for the four numbers and is turned into pixels in layout().
            QTest::addRow("%s %s", window, control) << window << control << QRect(l, t, w, h);
        };
        row("pack", "Frame4", 720, 120, 4575, 975);
        row("pack", "Text1(0)", 240, 480, 4215, 375);
        row("pack", "cmdOpen", 5400, 360, 615, 615);
        row("pack", "Frame2", 720, 1320, 4575, 975);
        row("pack", "Text1(1)", 240, 360, 4215, 375);
        row("pack", "cmdOpenOutput", 5400, 1560, 615, 615);
        row("pack", "Frame1", 600, 2400, 4095, 1455);
        row("pack", "Command1", 4800, 3120, 1335, 375);
        row("pack", "Frame5", 2160, 4080, 15, 15);
        row("unpack", "Frame4", 240, 240, 4575, 975);
        row("unpack", "Text1(0)", 240, 480, 4215, 375);
        row("unpack", "cmdOpenOutput", 4920, 600, 615, 615);
        row("unpack", "Frame2", 240, 1440, 4575, 855);
        row("unpack", "Text1(1)", 120, 360, 4215, 375);
        row("unpack", "cmdOpen", 4920, 1560, 615, 615);
        row("unpack", "Frame1", 240, 2400, 3615, 1575);
        row("unpack", "Command2", 4440, 3000, 1335, 375);
        row("unpack", "Frame5", 7320, 2400, 135, 255);
    }

    void layout() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QRect, twips);
        const auto form = shownWindow(window);
        // Controls are looked up by object name, so "Text1(0)" is a name with brackets in it and
        // not an index. A control that is missing fails the check below before it is used.
        const auto* widget = form->findChild<QWidget*>(control);
        QVERIFY(widget);
        // The expected rectangle goes through the same conversion as platform::twipsRect gives
        // elsewhere, so rounding to pixels cannot make the two sides differ by itself.
        QCOMPARE(widget->geometry(),
                 platform::twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    }

    // Just the top of the first value label differs between the windows: 315 twips in pack and 360
    // in unpack. The other rows are shared.
    void statisticsLabelsSitInTheirRows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("sourceSizeTop");
        QTest::newRow("pack") << "pack" << 315;
        QTest::newRow("unpack") << "unpack" << 360;
    }

    void statisticsLabelsSitInTheirRows() {
        QFETCH(QString, window);
        QFETCH(int, sourceSizeTop);
        const auto form = shownWindow(window);
        const QStringList captions = {"Source size:", "Destination size:", "Ratio:", "Time spent:"};
        const int tops[4] = {sourceSizeTop, 615, 900, 1200};
        // Label1[2] to Label1[5] are the captions that belong to Label2[0] to Label2[3], hence the
        // offset of two.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(form->Label1[i + 2]->parentWidget(), form->Frame1);
            QCOMPARE(form->Label1[i + 2]->text(), captions[i]);
            QVERIFY(form->Label1[i + 2]->font().bold());
            // The first caption stands at 315 in both windows, even in unpack where its value sits
            // at 360. In the other three rows caption and value share a top. The zero width and
            // height do not matter because the corner alone is compared.
            QCOMPARE(form->Label1[i + 2]->pos(),
                     platform::twipsRect(240, i == 0 ? 315 : tops[i], 0, 0).topLeft());
            QCOMPARE(form->Label2[i]->parentWidget(), form->Frame1);
            QCOMPARE(form->Label2[i]->pos(), platform::twipsRect(1920, tops[i], 0, 0).topLeft());
            QCOMPARE(form->Label2[i]->text(), QStringLiteral("<unknown>"));
            // Sized to the text it shows.
            QCOMPARE(form->Label2[i]->size(), form->Label2[i]->sizeHint());
        }
    }

    void windowAtLoad() {
        const auto pack = shown<Form1>();
        const auto unpack = shown<Form5>();
        // Both sides are converted to one pixel format, since images that differ in format need
        // not compare equal even when they look alike.
        const QImage folder = QImage(":/zorvix/101.png").convertToFormat(QImage::Format_ARGB32);
        const QImage floppy = QImage(":/zorvix/102.png").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(folder.size(), QSize(32, 32));
        QCOMPARE(floppy.size(), QSize(32, 32));
        // Asks the icon for the pictures' own size of 32 by 32, so that no scaling alters the
        // pixels before they are compared.
        auto face = [](const QPushButton* button) {
            return button->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        };

        // The casts give both list entries the type PackWindow*. With two different pointer types
        // the compiler could not deduce a type for the list.
        for (const PackWindow* window :
             {static_cast<PackWindow*>(pack.get()), static_cast<PackWindow*>(unpack.get())}) {
            QCOMPARE(window->windowTitle(), QStringLiteral("Зорвикс"));
            QVERIFY(!window->windowIcon().isNull());
            QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
            // Equal smallest and largest sizes mean that the user cannot resize the window.
            QCOMPARE(window->minimumSize(), window->maximumSize());
            // isHidden() tells that the frame itself was hidden. Its geometry is checked in
            // layout() all the same.
            QVERIFY(window->Frame5->isHidden());
            QCOMPARE(window->Frame5->title(), QStringLiteral("Дополнительно"));
            QCOMPARE(window->Frame1->title(), QStringLiteral("Information"));
            // Centred on the screen when first shown (give or take the window frame).
            const QPoint offset =
                window->geometry().center() - window->screen()->availableGeometry().center();
            QVERIFY2(qAbs(offset.x()) <= 5 && qAbs(offset.y()) <= 5,
                     qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
        }
        QCOMPARE(pack->size(), platform::twipsRect(0, 0, 6225, 4095).size());
        QCOMPARE(unpack->size(), platform::twipsRect(0, 0, 6105, 4140).size());

        QCOMPARE(pack->Frame4->title(), QStringLiteral("Путь открытия"));
        QCOMPARE(pack->Frame2->title(), QStringLiteral("Путь сохранения"));
        QCOMPARE(pack->Text1[0]->parentWidget(), pack->Frame4);
        QCOMPARE(pack->Text1[1]->parentWidget(), pack->Frame2);
        QVERIFY(pack->Text1[0]->isReadOnly());
        QVERIFY(pack->Text1[1]->isReadOnly());
        QCOMPARE(pack->cmdOpen->toolTip(), QStringLiteral("Обзор"));
        QCOMPARE(pack->cmdOpenOutput->toolTip(), QStringLiteral("Обзор"));
        QCOMPARE(pack->Command1->text(), QStringLiteral("Упаковать"));
        QCOMPARE(face(pack->cmdOpen), folder);
        QCOMPARE(face(pack->cmdOpenOutput), floppy);

        // The roles are reversed against the pack window: here Frame4 with Text1[0] holds the
        // output path and Frame2 with Text1[1] the packed file. Tests that use the boxes by index
        // depend on this.
        QCOMPARE(unpack->Frame4->title(), QStringLiteral("Путь сохранения"));
        QCOMPARE(unpack->Frame2->title(), QStringLiteral("Путь открытия"));
        QCOMPARE(unpack->Text1[0]->parentWidget(), unpack->Frame4);
        QCOMPARE(unpack->Text1[1]->parentWidget(), unpack->Frame2);
        QVERIFY(unpack->Text1[0]->isReadOnly());
        // The packed file's path is the one box that can be typed into; the "typed path" row of
        // unpacking() relies on it.
        QVERIFY(!unpack->Text1[1]->isReadOnly());
        QCOMPARE(unpack->cmdOpen->toolTip(), QStringLiteral("Открыть файл"));
        QCOMPARE(unpack->cmdOpenOutput->toolTip(), QString());
        QCOMPARE(unpack->Command2->text(), QStringLiteral("Распокавать"));
        QCOMPARE(face(unpack->cmdOpen), folder);
        QCOMPARE(face(unpack->cmdOpenOutput), floppy);
        // Creating and showing the windows must not ask for the end of the program.
        QVERIFY(ends_.isEmpty());
    }

    // The stored value goes into Text1(0) in both windows. That box is the source when packing and
    // the output when unpacking, so one setting means different things in the two.
    void settingPrefillsTheRightBox_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("setting"); // "-" for none stored
        QTest::newRow("pack: the source") << "pack"
                                          << "/home/user/report.doc";
        QTest::newRow("unpack: the output") << "unpack"
                                            << "/home/user/report.doc";
        QTest::newRow("pack: none") << "pack"
                                    << "-";
        QTest::newRow("unpack: none") << "unpack"
                                      << "-";
    }

    void settingPrefillsTheRightBox() {
        QFETCH(QString, window);
        QFETCH(QString, setting);
        // The value has to be stored before the window is created, because it is expected in the
        // box as soon as the window is shown.
        if (setting != u"-")
            settings_.values.insert(settingKey(), setting);
        // A decoy under the application's name. A window that built its key from that name would
        // show this text, most plainly in the rows where nothing else is stored.
        settings_.values.insert("zorvix/Setting/Te", "not this program's name");
        const auto form = shownWindow(window);
        const auto* Text1_0 = form->findChild<QLineEdit*>("Text1(0)");
        const auto* Text1_1 = form->findChild<QLineEdit*>("Text1(1)");
        QCOMPARE(Text1_0->text(), setting == u"-" ? QString() : setting);
        QCOMPARE(Text1_1->text(), QString());
    }

    // A row lists the clicks, the requests the dialog must have received and the two boxes
    // afterwards. In the first row the source is a.bin; the save dialog then starts from a.bin,
    // and its cancel puts that same name into the output box.
    void fileDialog_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("clicks");   // "button=answer", an empty answer cancels
        QTest::addColumn<QStringList>("requests"); // "Open|filter|file name"
        QTest::addColumn<QString>("text0");
        QTest::addColumn<QString>("text1");
        const QString a = "/data/a.bin", p = "/data/a.pqz";
        QTest::newRow("pack: source, then the output dialog cancelled")
            << "pack" << QStringList{"cmdOpen=" + a, "cmdOpenOutput="}
            << QStringList{"Open|" + kAnyFile + "|", "Save|" + kPackedFile + "|" + a} << a << a;
        QTest::newRow("pack: output, then source")
            << "pack" << QStringList{"cmdOpenOutput=" + p, "cmdOpen=" + a}
            << QStringList{"Save|" + kPackedFile + "|", "Open|" + kAnyFile + "|" + p} << a << p;
        // The box starts with the stored setting, but the dialog's own name is still empty. A
        // cancel copies that empty name into the box, so the setting is lost.
        QTest::newRow("pack: a cancel before any choice empties the box")
            << "pack" << QStringList{"cmdOpen="} << QStringList{"Open|" + kAnyFile + "|"} << ""
            << "";
        QTest::newRow("unpack: packed file, then the save dialog cancelled")
            << "unpack" << QStringList{"cmdOpen=" + p, "cmdOpenOutput="}
            << QStringList{"Open|" + kPackedFile + "|", "Save|" + kTextFile + "|" + p} << p << p;
        // The third request starts from a.pqz, the latest name chosen, and not from a.bin, which
        // the output box held. The cancel then replaces a.bin in that box, so both boxes end up
        // with a.pqz.
        QTest::newRow("unpack: output, packed file, output cancelled")
            << "unpack" << QStringList{"cmdOpenOutput=" + a, "cmdOpen=" + p, "cmdOpenOutput="}
            << QStringList{"Save|" + kTextFile + "|", "Open|" + kPackedFile + "|" + a,
                           "Save|" + kTextFile + "|" + p}
            << p << p;
    }

    // One dialog serves both buttons: its file name carries over, also through a cancel.
    void fileDialog() {
        QFETCH(QString, window);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, requests);
        QFETCH(QString, text0);
        QFETCH(QString, text1);
        // Fills Text1(0) in advance. The first request of every row still has an empty file name,
        // which shows that the setting reaches the box but not the dialog.
        settings_.values.insert(settingKey(), "/preset/path");
        const auto form = shownWindow(window);
        for (const QString& click : clicks) {
            // Splitting keeps empty parts, so "cmdOpen=" gives a second part that is empty and
            // choose() takes it as a cancel. The paths in the table must not contain an equals
            // sign.
            const QStringList parts = click.split(u'=');
            choose(form.get(), qPrintable(parts[0]), parts[1]);
        }
        QStringList seen;
        for (const auto& request : dialogs_.requests)
            seen << (request.mode == FileDialogs::Mode::Open ? "Open|" : "Save|") + request.filter + u'|' +
                        request.fileName;
        QCOMPARE(seen, requests);
        QCOMPARE(form->findChild<QLineEdit*>("Text1(0)")->text(), text0);
        QCOMPARE(form->findChild<QLineEdit*>("Text1(1)")->text(), text1);
        // Neither choosing nor cancelling is worth a message.
        QVERIFY(boxes_.shown.isEmpty());
    }

    // The ratio is the destination size times 100 divided by the source size, rounded down: 19 *
    // 100 / 3 gives 633. Ten equal bytes are stored behind a four-byte head, so 14 * 100 / 10
    // gives 140. Small inputs grow, and a ratio above 100 is a valid result.
    void packing_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("samePath");
        QTest::addColumn<QStringList>("statistics");
        QTest::newRow("three bytes") << kThreeBytes << false
                                     << QStringList{"3 bytes", "19 bytes", "633%", "0.25 s"};
        QTest::newRow("one repeated byte: stored")
            << QByteArray(10, 'z') << false << QStringList{"10 bytes", "14 bytes", "140%", "0.25 s"};
        QTest::newRow("onto itself") << kThreeBytes << true
                                     << QStringList{"3 bytes", "19 bytes", "633%", "0.25 s"};
    }

    void packing() {
        QFETCH(QByteArray, source);
        QFETCH(bool, samePath);
        QFETCH(QStringList, statistics);
        QVERIFY(writeFile(path("source.txt"), source));
        const QString output = samePath ? path("source.txt") : path("packed.pqz");
        const auto form = shown<Form1>();
        choose(form.get(), "cmdOpen", path("source.txt"));
        choose(form.get(), "cmdOpenOutput", output);
        // Choosing the files must not touch the statistics; they belong to the operation.
        QCOMPARE(labels(*form), unknown());

        press(form->Command1);

        QCOMPARE(labels(*form), statistics);
        QCOMPARE(messages(), QStringList{"i: " + kPackSucceeded});
        // In the "onto itself" row this reads the source's own path, so the source must have been
        // read completely and then replaced by its packed form.
        QCOMPARE(readFile(output), packedByTheCodec(source));
        if (source == kThreeBytes)
            QCOMPARE(readFile(output), kThreeBytesPacked);
        // One file when packing onto itself, otherwise source and output. A further visible file
        // would be a leftover of the writing.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files).size(), samePath ? 1 : 2);
    }

    // Packs the same source to the same output again in one window. The second run meets an
    // existing file and labels that are already filled, and must come to the same result.
    void packingTwiceGivesTheSameFile() {
        const QByteArray source = textLike(30000);
        QVERIFY(writeFile(path("source.txt"), source));
        const auto form = shown<Form1>();
        choose(form.get(), "cmdOpen", path("source.txt"));
        choose(form.get(), "cmdOpenOutput", path("packed.pqz"));
        press(form->Command1);
        const QByteArray first = readFile(path("packed.pqz"));
        const QStringList firstLabels = labels(*form);
        QCOMPARE(firstLabels[3], QStringLiteral("0.25 s"));

        // Changes the clock alone, so that the time label proves the second run really happened
        // while the sizes and the ratio stay as they were.
        clock_.step = 1.5;
        press(form->Command1);
        QCOMPARE(readFile(path("packed.pqz")), first);
        QCOMPARE(labels(*form), (QStringList{firstLabels[0], firstLabels[1], firstLabels[2], "1.5 s"}));
        QCOMPARE(messages(), (QStringList{"i: " + kPackSucceeded, "i: " + kPackSucceeded}));
    }

    // The statistics show how far each failure got. An empty source stops after the source size,
    // while an output that cannot be written fails after all four labels are filled, because
    // writing comes last.
    void packingFailures_data() {
        QTest::addColumn<QByteArray>("source"); // written to source.txt
        QTest::addColumn<QString>("output");    // "" leaves Text1(1) empty
        QTest::addColumn<QStringList>("statistics");
        QTest::addColumn<QString>("description");
        const QStringList all = {"3 bytes", "19 bytes", "633%", "0.25 s"};
        QTest::newRow("empty source")
            << QByteArray() << "packed.pqz" << QStringList{"0 bytes", "<unknown>", "<unknown>", "<unknown>"}
            << "Исходный файл пуст: упаковывать нечего.";
        QTest::newRow("no output chosen")
            << kThreeBytes << "" << all << platform::standardDescription(platform::kBadFileName);
        QTest::newRow("output folder missing") << kThreeBytes << "nowhere/packed.pqz" << all
                                               << platform::standardDescription(platform::kPathNotFound);
    }

    void packingFailures() {
        QFETCH(QByteArray, source);
        QFETCH(QString, output);
        QFETCH(QStringList, statistics);
        QFETCH(QString, description);
        QVERIFY(writeFile(path("source.txt"), source));
        const auto form = shown<Form1>();
        // For the row without an output the save button is not clicked at all. A cancelled dialog
        // would not do, since it copies the dialog's current name into the box.
        if (!output.isEmpty())
            choose(form.get(), "cmdOpenOutput", path(output));
        choose(form.get(), "cmdOpen", path("source.txt"));
        if (output.isEmpty()) {
            // The dialog's name carried over into the source box only; the output box stays empty.
            QCOMPARE(form->Text1[1]->text(), QString());
        }

        press(form->Command1);

        QCOMPARE(labels(*form), statistics);
        QCOMPARE(messages(), QStringList{"!: " + kFailureHeading + description});
        // A failure leaves neither an output nor a partial file behind, and the source keeps its
        // content.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), QStringList{"source.txt"});
        QCOMPARE(readFile(path("source.txt")), source);
    }

#ifdef Q_OS_UNIX
    // Packing and unpacking onto a disk that cannot take the output (a file-size limit fails as
    // a full disk does): the message box says so, and the old output stays as it was.
    void outputOntoAFullDisk_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("pack") << "pack";
        QTest::newRow("unpack") << "unpack";
    }
#endif

#ifdef Q_OS_UNIX
    // Lowers the process's limit on file size for the length of one operation, so that the write
    // of the output fails part way. The input and the old output are written before that.
    void outputOntoAFullDisk() {
        QFETCH(QString, window);
        // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. An
        // error that the window can report comes back only if that does not happen, so the
        // preparation stands ahead of the limit.
        platform::prepareFileWrites();
        const bool pack = window == u"pack";
        QVERIFY(writeFile(path("input"), pack ? textLike(20000) : kThreeBytesPacked));
        QVERIFY(writeFile(path("output"), "the old output"));
        const auto form = shownWindow(window);
        choose(form.get(), "cmdOpen", path("input"));
        choose(form.get(), "cmdOpenOutput", path("output"));
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        rlimit limit = saved;
        // Two bytes are too few for either output; unpacking produces three. Just the soft limit
        // is lowered, because a hard limit once lowered cannot be raised again without privileges.
        limit.rlim_cur = 2;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        press(form->findChild<QPushButton*>(pack ? "Command1" : "Command2"));
        // The limit is lifted before anything is compared. A failed comparison returns from the
        // test at once and would leave the limit on all the tests after it.
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);

        QCOMPARE(messages(),
                 QStringList{"!: " + kFailureHeading + platform::standardDescription(platform::kDiskFull)});
        QCOMPARE(readFile(path("output")), QByteArray("the old output"));
        // Hidden files are included so that a temporary file left next to the output would show as
        // well.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"input", "output"}));
    }
#endif

    // The ratio again compares destination with source and is rounded down: 3 * 100 / 19 gives 15,
    // and 10 * 100 / 14 gives 71. The stored form is the four bytes "HE0\r" followed by the data
    // unchanged.
    void unpacking_data() {
        QTest::addColumn<QByteArray>("packed");
        QTest::addColumn<bool>("typed"); // the path typed into Text1(1) instead of chosen
        QTest::addColumn<QByteArray>("unpacked");
        QTest::addColumn<QStringList>("statistics");
        QTest::newRow("three bytes") << kThreeBytesPacked << false << kThreeBytes
                                     << QStringList{"19 bytes", "3 bytes", "15%", "0.25 s"};
        QTest::newRow("stored form") << QByteArrayLiteral("HE0\rzzzzzzzzzz") << false << QByteArray(10, 'z')
                                     << QStringList{"14 bytes", "10 bytes", "71%", "0.25 s"};
        QTest::newRow("typed path") << kThreeBytesPacked << true << kThreeBytes
                                    << QStringList{"19 bytes", "3 bytes", "15%", "0.25 s"};
    }

    void unpacking() {
        QFETCH(QByteArray, packed);
        QFETCH(bool, typed);
        QFETCH(QByteArray, unpacked);
        QFETCH(QStringList, statistics);
        QVERIFY(writeFile(path("in.pqz"), packed));
        const auto form = shown<Form5>();
        // The output comes first. Choosing it leaves Text1(1) empty, so a path typed there
        // afterwards stands alone in the box.
        choose(form.get(), "cmdOpenOutput", path("out.txt"));
        if (typed) {
            // The keys go through the edit box as a user's would. The dialog is not told of this
            // path, so the window has to take the packed file's name from the box itself.
            form->Text1[1]->setFocus();
            QTest::keyClicks(form->Text1[1], path("in.pqz"));
            QCOMPARE(form->Text1[1]->text(), path("in.pqz"));
        } else {
            choose(form.get(), "cmdOpen", path("in.pqz"));
        }

        press(form->Command2);

        QCOMPARE(labels(*form), statistics);
        QCOMPARE(messages(), QStringList{"i: " + kUnpackSucceeded});
        QCOMPARE(readFile(path("out.txt")), unpacked);
        // Unpacking to another path must leave the packed file as it was.
        QCOMPARE(readFile(path("in.pqz")), packed);
    }

    // Streams at the edges of the format, from a file and from a FIFO: bytes after the data bits
    // are ignored for short and long codes, a coded stream of N = 0 is its own result, the stored
    // form of nothing an empty file. The packed size is the file's, or what was read of the FIFO
    // (at least the stream, at most all that was written); it never stays unknown.
    void unpackingStreamsAtTheEdges_data() {
        QTest::addColumn<QByteArray>("packed");
        QTest::addColumn<QByteArray>("unpacked");
        QTest::addColumn<qsizetype>("after"); // bytes after the stream
        QTest::addColumn<bool>("fifo");
        QByteArray longCodes; // weights of the Fibonacci numbers: codes of 1 to 21 bits
        // The step moves to the next pair of Fibonacci numbers, so the letters A to V occur 1, 1,
        // 2, 3, 5 and so on up to 17711 times. With such weights every merge in a Huffman tree
        // joins the next letter to all the earlier ones. The tree becomes a chain, with 1 bit for
        // V and 21 bits for A and B.
        for (int i = 0, a = 1, b = 1; i < 22; ++i, b = a + b, a = b - a)
            longCodes += QByteArray(a, char('A' + i));
        QByteArray eightBits;
        // 768 is three times 256, so every byte value occurs three times. Equal weights for 256
        // values give every one a code of 8 bits.
        for (int i = 0; i < 768; ++i)
            eightBits += char(i % 256);
        // Made once and shared by the rows, so all of them end in the same foreign bytes.
        const QByteArray after = randomBytes(100);
        const QByteArray nZero = QByteArray::fromHex("4845330d7f00000000ffff123456");
        struct Row {
            const char* name;
            QByteArray packed;
            QByteArray unpacked;
            qsizetype after;
        };
        // The last number of a row tells how many bytes behind the stream the reader may leave
        // unread in a FIFO. It is zero where the whole input belongs to the stream.
        const Row rows[] = {
            {"1-bit codes and a byte after", packedByTheCodec("aab") + 'x', "aab", 1},
            {"2-bit codes and 100 bytes after", kThreeBytesPacked + after, kThreeBytes, 100},
            {"8-bit codes and 100 bytes after", packedByTheCodec(eightBits) + after, eightBits, 100},
            {"21-bit codes and 100 bytes after", packedByTheCodec(longCodes) + after, longCodes, 100},
            {"N = 0", nZero, nZero, 0},
            {"stored form of nothing", QByteArrayLiteral("HE0\r"), QByteArray(), 0},
        };
        // Every stream runs twice, once from a file whose size is known beforehand and once from a
        // pipe that has none.
        for (const Row& row : rows)
            for (const bool fifo : {false, true})
                QTest::addRow("%s, %s", row.name, fifo ? "FIFO" : "file")
                    << row.packed << row.unpacked << row.after << fifo;
    }

    void unpackingStreamsAtTheEdges() {
        QFETCH(QByteArray, packed);
        QFETCH(QByteArray, unpacked);
        QFETCH(qsizetype, after);
        QFETCH(bool, fifo);
        const auto form = shown<Form5>();
        choose(form.get(), "cmdOpenOutput", path("out"));
#ifdef Q_OS_UNIX
        if (fifo) {
            QVERIFY(::mkfifo(QFile::encodeName(path("in.pqz")).constData(), 0600) == 0);
            choose(form.get(), "cmdOpen", path("in.pqz"));
            // A plain click and not press(), which would wait out its two seconds while nobody
            // writes to the FIFO.
            QTest::mouseClick(form->Command2, Qt::LeftButton);
            // All of it fits into the pipe, so the write ends whatever the reader takes.
            QFile writer(path("in.pqz"));
            // Opening a FIFO for writing waits until somebody has it open for reading. The work
            // started by the click is that reader, so the click has to come first or the test
            // would hang here.
            QVERIFY(writer.open(QIODevice::WriteOnly));
            QCOMPARE(writer.write(packed), packed.size());
            writer.close();
            // Closing the writer gives the reader its end of file. The limit is far longer than in
            // press() because the work is certain to get its input now.
            QVERIFY(QTest::qWaitFor([] { return !platform::workingBeside(); }, 30000));
        } else
#endif
        {
            // Without FIFOs the row is reported as skipped and not as passed.
            if (fifo)
                QSKIP("no FIFO here");
            QVERIFY(writeFile(path("in.pqz"), packed));
            choose(form.get(), "cmdOpen", path("in.pqz"));
            press(form->Command2);
        }

        QCOMPARE(messages(), QStringList{"i: " + kUnpackSucceeded});
        QCOMPARE(readFile(path("out")), unpacked);
        QCOMPARE(form->Label2[1]->text(), QString::number(unpacked.size()) + " bytes");
        const QString sourceSize = form->Label2[0]->text();
        QVERIFY2(sourceSize.endsWith(u" bytes"), qPrintable(sourceSize));
        // " bytes" has six characters; what remains is the number.
        const qsizetype read = sourceSize.chopped(6).toLongLong();
        // A reader of the FIFO may stop at the end of the stream or may have taken more with its
        // last read. For the 19-byte stream with 100 bytes after it, every size from 19 to 119 is
        // right. A file gives its full size.
        if (fifo)
            QVERIFY2(read >= packed.size() - after && read <= packed.size(), qPrintable(sourceSize));
        else
            QCOMPARE(read, packed.size());
        // The expected ratio is worked out from the size shown, because for a FIFO that size can
        // vary from run to run. The test for zero keeps this division itself defined.
        QCOMPARE(form->Label2[2]->text(),
                 QString::number(read == 0 ? 0 : unpacked.size() * 100 / read) + "%");
    }

    // What one window packs the other unpacks, and each shows the other's sizes swapped.
    void packedByTheWindowUnpacksIdentically() {
        // 200000 bytes of text and 3000 random ones make the 203000 bytes expected below. The
        // round trip covers both data that packs well and data that does not.
        const QByteArray source = textLike(200000) + randomBytes(3000);
        QVERIFY(writeFile(path("source.bin"), source));
        const auto pack = shown<Form1>();
        choose(pack.get(), "cmdOpen", path("source.bin"));
        choose(pack.get(), "cmdOpenOutput", path("source.pqz"));
        press(pack->Command1);
        const auto unpack = shown<Form5>();
        choose(unpack.get(), "cmdOpen", path("source.pqz"));
        choose(unpack.get(), "cmdOpenOutput", path("back.bin"));
        press(unpack->Command2);

        QCOMPARE(messages(), (QStringList{"i: " + kPackSucceeded, "i: " + kUnpackSucceeded}));
        QCOMPARE(readFile(path("back.bin")), source);
        QCOMPARE(pack->Label2[0]->text(), QStringLiteral("203000 bytes"));
        // The packed size appears as destination in one window and as source in the other, so the
        // two windows check each other without a fixed number here.
        QCOMPARE(unpack->Label2[0]->text(), pack->Label2[1]->text());
        QCOMPARE(unpack->Label2[1]->text(), pack->Label2[0]->text());
        // If packed and original sizes were equal, the two comparisons above could not tell
        // swapped labels apart.
        QVERIFY(pack->Label2[1]->text() != pack->Label2[0]->text());
    }

    // Three rows change one byte of a good packed file of 19 bytes, so it is read and its size
    // shown before the codec refuses it. The empty file is refused earlier, and the "14 bytes"
    // expected there is what the good run before it left in the label.
    void unpackingFailures_data() {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QString>("sourceSize"); // Label2(0) afterwards
        QTest::addColumn<QString>("description");
        QByteArray checksum = kThreeBytesPacked;
        // Index 18 is the last of the 19 bytes. Flipping one bit there leaves the head intact, so
        // the damage is found through the checksum.
        checksum[18] = char(checksum[18] ^ 0x08);
        QByteArray identification = kThreeBytesPacked;
        identification[2] = char(0x31);
        QByteArray stored = kThreeBytesPacked;
        stored[2] = char(0xFF);
        QTest::newRow("changed data byte") << checksum << "19 bytes" << kChecksumDescription;
        QTest::newRow("third byte 31") << identification << "19 bytes" << kIdentificationDescription;
        QTest::newRow("third byte FF") << stored << "19 bytes" << kIdentificationDescription;
        QTest::newRow("empty packed file") << QByteArray() << "14 bytes"
                                           << "Упакованный файл пуст.";
    }

    // After a good unpacking, a bad one changes only the packed size (if it got that far), shows
    // the codec's own description and writes nothing.
    void unpackingFailures() {
        QFETCH(QByteArray, damaged);
        QFETCH(QString, sourceSize);
        QFETCH(QString, description);
        QVERIFY(writeFile(path("good.pqz"), QByteArrayLiteral("HE0\rzzzzzzzzzz")));
        QVERIFY(writeFile(path("bad.pqz"), damaged));
        const auto form = shown<Form5>();
        choose(form.get(), "cmdOpen", path("good.pqz"));
        choose(form.get(), "cmdOpenOutput", path("good.txt"));
        press(form->Command2);
        const QStringList good = labels(*form);
        // Fixes the labels of the good run, so that the comparison after the bad one can tell old
        // values from new ones.
        QCOMPARE(good, (QStringList{"14 bytes", "10 bytes", "71%", "0.25 s"}));

        choose(form.get(), "cmdOpen", path("bad.pqz"));
        choose(form.get(), "cmdOpenOutput", path("bad.txt"));
        press(form->Command2);

        QCOMPARE(labels(*form), (QStringList{sourceSize, good[1], good[2], good[3]}));
        QCOMPARE(messages(), (QStringList{"i: " + kUnpackSucceeded, "!: " + kFailureHeading + description}));
        QVERIFY(!QFile::exists(path("bad.txt")));
        QCOMPARE(readFile(path("bad.pqz")), damaged);
        // The three files are good.pqz, good.txt and bad.pqz.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files).size(), 3);
    }

    // The cancel copies the dialog's name, which is still the packed file, into the output box.
    // Unpacking then writes to the path it read from, and the packed file is replaced by its
    // content.
    void cancelledSaveUnpacksOverThePackedFile() {
        QVERIFY(writeFile(path("letter.pqz"), kThreeBytesPacked));
        const auto form = shown<Form5>();
        choose(form.get(), "cmdOpen", path("letter.pqz"));
        choose(form.get(), "cmdOpenOutput", QString());
        QCOMPARE(form->Text1[0]->text(), path("letter.pqz"));
        press(form->Command2);
        QCOMPARE(messages(), QStringList{"i: " + kUnpackSucceeded});
        QCOMPARE(readFile(path("letter.pqz")), kThreeBytes);
    }

    void busyPointerWhileWorking_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("pack") << "pack";
        QTest::newRow("unpack") << "unpack";
    }

    // The clock is read in the middle of the work: the busy pointer is up then, and gone again
    // by the time the message box shows.
    void busyPointerWhileWorking() {
        QFETCH(QString, window);
        QVERIFY(writeFile(path("in"), window == u"pack" ? kThreeBytes : kThreeBytesPacked));
        const auto form = shownWindow(window);
        choose(form.get(), "cmdOpen", path("in"));
        choose(form.get(), "cmdOpenOutput", path("out"));
        auto* button = form->findChild<QPushButton*>(window == u"pack" ? "Command1" : "Command2");
        press(button);
        // Two entries, for the readings at the start and the end of the timed work, both taken
        // under the busy pointer.
        QCOMPARE(clock_.pointers, (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
        QCOMPARE(boxes_.pointers, QList<Qt::CursorShape>{Qt::ArrowCursor});
        // The arrow noted above could also be an override of that shape; this makes sure that no
        // override is left at all.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void closingEndsTheProgram_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("pack") << "pack";
        QTest::newRow("unpack") << "unpack";
    }

    void closingEndsTheProgram() {
        QFETCH(QString, window);
        const auto form = shownWindow(window);
        QVERIFY(ends_.isEmpty());
        form->close();
        // Exactly one end with code 0. A second request for the same close would make the list
        // longer.
        QCOMPARE(ends_, QList<int>{0});
    }

    // A FIFO as the source waits for its writer: the window goes on painting and handles its
    // close box meanwhile, takes no other input, and packs what the writer gives once it comes.
    void fifoSourceLeavesTheWindowResponsive_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("pack") << "pack";
        QTest::newRow("unpack") << "unpack";
    }

#ifdef Q_OS_UNIX
    void fifoSourceLeavesTheWindowResponsive() {
        QFETCH(QString, window);
        const bool pack = window == u"pack";
        QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
        const auto form = shownWindow(window);
        choose(form.get(), "cmdOpen", path("fifo"));
        choose(form.get(), "cmdOpenOutput", path("out"));
        // Compared again after the blocked clicks, to show that none of them opened a dialog.
        const int dialogsBefore = int(dialogs_.requests.size());

        // Nobody writes to the FIFO yet, so press() returns after its two seconds with the work
        // still waiting.
        press(form->findChild<QPushButton*>(pack ? "Command1" : "Command2"));
        QVERIFY(platform::workingBeside());
        QCOMPARE(currentPointer(), Qt::WaitCursor);
        QTest::qWait(100);
        QVERIFY(platform::workingBeside());
        // Painting goes on; the buttons and the keyboard do nothing.
        const QImage painted = form->grab().toImage();
        QVERIFY(!painted.isNull());
        // An answer lies ready in case a click does get through. The dialog would then take it,
        // and the request count below would give that away.
        dialogs_.answers.append(path("other"));
        QTest::mouseClick(form->findChild<QPushButton*>("cmdOpen"), Qt::LeftButton);
        QTest::mouseClick(form->findChild<QPushButton*>(pack ? "Command1" : "Command2"), Qt::LeftButton);
        // Space presses a button through the keyboard, so this checks a different way in than the
        // mouse clicks above.
        QTest::keyClick(form->findChild<QPushButton*>("cmdOpenOutput"), Qt::Key_Space);
        // A screen reader's press does nothing either.
        for (const char* name : {"cmdOpen", pack ? "Command1" : "Command2"})
            QAccessible::queryAccessibleInterface(form->findChild<QPushButton*>(name))
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(300); // the action's click comes a moment later
        QCOMPARE(dialogs_.requests.size(), dialogsBefore);
        QCOMPARE(labels(*form), unknown());
        QVERIFY(boxes_.shown.isEmpty());
        // The close box still ends the program at once.
        form->close();
        // The recorded end does not stop the test process, so the waiting work goes on and can
        // still be given its data below.
        QCOMPARE(ends_, QList<int>{0});

        QFile writer(path("fifo"));
        QVERIFY(writer.open(QIODevice::WriteOnly));
        // The counts are the full sizes of the two inputs, 3 bytes to pack or 19 to unpack. The
        // short write fits into the pipe at once.
        QCOMPARE(writer.write(pack ? kThreeBytes : kThreeBytesPacked), qint64(pack ? 3 : 19));
        writer.close();
        QVERIFY(QTest::qWaitFor([] { return !platform::workingBeside(); }, 30000));
        QCOMPARE(labels(*form), pack ? (QStringList{"3 bytes", "19 bytes", "633%", "0.25 s"})
                                     : (QStringList{"19 bytes", "3 bytes", "15%", "0.25 s"}));
        QCOMPARE(messages(), QStringList{"i: " + (pack ? kPackSucceeded : kUnpackSucceeded)});
        QCOMPARE(readFile(path("out")), pack ? kThreeBytesPacked : kThreeBytes);
        QVERIFY(!QGuiApplication::overrideCursor());
        // Input is taken again.
        dialogs_.answers.clear();
        // The queue was emptied first because the earlier answer still lay in it, and choose()
        // demands an empty queue after its click.
        choose(form.get(), "cmdOpen", path("other"));
        // The file to open goes into Text1(0) when packing and into Text1(1) when unpacking.
        QCOMPARE(form->findChild<QLineEdit*>(pack ? "Text1(0)" : "Text1(1)")->text(), path("other"));
    }
#endif

#ifdef Q_OS_UNIX
    // A window destroyed while its work waits: the work ends on its own later, nothing is shown,
    // and the other windows take input again at once.
    void windowGoneWhileWorking() {
        QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
        auto form = shown<Form1>();
        choose(form.get(), "cmdOpen", path("fifo"));
        choose(form.get(), "cmdOpenOutput", path("out"));
        press(form->Command1);
        QVERIFY(platform::workingBeside());
        form.reset();
        // Work whose window is gone no longer counts, although it still waits for the FIFO.
        // Otherwise the remaining windows would stay blocked until a writer came.
        QVERIFY(!platform::workingBeside());
        QVERIFY(!QGuiApplication::overrideCursor());

        // This open succeeds because the abandoned work is still there as the reader. Its output
        // file then appears without any window.
        QFile writer(path("fifo"));
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.write(kThreeBytes);
        writer.close();
        QTRY_VERIFY(QFile::exists(path("out")));
        // The output can exist a moment before the work is over, so a message box that came late
        // would still be caught by the check below.
        QTest::qWait(50);
        QVERIFY(boxes_.shown.isEmpty());
    }
#endif

    // The toolkit's dialog behind the picture buttons, as the program shows it (its own Russian
    // texts installed): every column readable, its headings, sizes and dates in Russian.
    void fileDialogOpensReadableInRussian_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("picture");
        QTest::newRow("pack, source") << "pack"
                                      << "cmdOpen"
                                      << "file-dialog.png";
        QTest::newRow("unpack, output") << "unpack"
                                        << "cmdOpenOutput"
                                        << ""; // no picture
    }

    void fileDialogOpensReadableInRussian() {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(QString, picture);
        platform::installStandardTranslations();
        platform::setFileDialogs(nullptr);
        // A folder of a fixed name and content, so that the picture changes only with the dialog.
        QDir shown(QDir::temp().filePath(QStringLiteral("zorvix-dialog/Документы")));
        // Clears what an interrupted run may have left. A folder that does not exist counts as
        // removed, so this also holds on the first run.
        QVERIFY(QDir(QDir::temp().filePath(QStringLiteral("zorvix-dialog"))).removeRecursively());
        // Creates the missing parent folders along with the subfolder. The local variable hides
        // the member shown(), which is why the window below comes from shownWindow().
        QVERIFY(shown.mkpath(QStringLiteral("Архив")));
        const QDateTime written(QDate(2024, 3, 5), QTime(14, 7));
        const QList<std::pair<QString, int>> files{{QStringLiteral("письмо.txt"), 48213},
                                                   {QStringLiteral("письмо.pqz"), 29905},
                                                   {QStringLiteral("отчёт за декабрь 2023 года.txt"), 1536}};
        QVERIFY(setModified(shown.filePath(QStringLiteral("Архив")), written));
        for (const auto& [name, size] : files) {
            QVERIFY(writeFile(shown.filePath(name), QByteArray(size, 'x')));
            // The time is set after the content, because writing the file would set it to the
            // present again.
            QVERIFY(setModified(shown.filePath(name), written));
        }
        const auto form = shownWindow(window);
        const QString chosen = shown.filePath(files.first().first);
        dialogs_.answers.clear();
        // The dialog starts from the name the window holds: the file chosen before.
        form->takeFile(chosen);

        QStringList headings;
        QMap<QString, QStringList> rows; // size, type, date by name
        QList<int> clipped;              // columns whose text does not fit
        bool grabbed = false;
        int tries = 0;
        QTimer poll;
        // The click further down does not return while the dialog is open, so everything about the
        // dialog is examined from this timer, which runs inside the dialog's own event loop. The
        // results go into the locals captured here and are compared after the dialog has closed.
        connect(&poll, &QTimer::timeout, this, [&] {
            // Null until the dialog is up; the timer then simply tries again on its next tick.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            const QAbstractItemModel* model = view ? view->model() : nullptr;
            const QModelIndex root = view ? view->rootIndex() : QModelIndex();
            // The folder is read in the background: wait for the file and the folder.
            rows.clear();
            // The rows are collected anew on every tick, so values read while the folder was still
            // loading do not survive. Just the first file and the subfolder are kept, since they
            // are the two compared below.
            for (int r = 0; model && r < model->rowCount(root); ++r) {
                const QString name = model->index(r, 0, root).data().toString();
                if (name == files.first().first || name == u"Архив")
                    rows[name] = {model->index(r, 1, root).data().toString(),
                                  model->index(r, 2, root).data().toString(),
                                  model->index(r, 3, root).data().toString()};
            }
            // 250 ticks of 20 ms give the folder about five seconds. After that the check goes on
            // with what is there, so that the dialog still gets closed and the comparisons fail
            // instead of the test hanging.
            if (rows.size() < 2 && ++tries < 250)
                return;
            // Stopped before the longer steps, so that a tick arriving during them cannot enter
            // this function a second time.
            poll.stop();
            for (int column = 0; model && column < 4; ++column)
                headings << model->headerData(column, Qt::Horizontal).toString();
            // What each column needs to show every row whole: text, margins, the icon.
            QStyleOptionViewItem option;
            option.initFrom(view);
            // A view without an icon size of its own uses the style's small icon, and the width
            // needed has to allow for that icon.
            option.decorationSize = view->iconSize().isValid()
                                        ? view->iconSize()
                                        : QSize(1, 1) * view->style()->pixelMetric(QStyle::PM_SmallIconSize);
            for (int column = 0; view && column < 4; ++column) {
                for (int r = 0; r < model->rowCount(root); ++r) {
                    const QModelIndex index = model->index(r, column, root);
                    // The delegate tells how wide the cell would like to be. If the column is
                    // narrower, its text is cut off.
                    if (view->itemDelegateForIndex(index)->sizeHint(option, index).width() >
                        view->header()->sectionSize(column)) {
                        clipped << column;
                        // One row that does not fit is enough, so a column is listed at most once.
                        break;
                    }
                }
            }
            // Without a picture name nothing is taken and the value becomes true. Either way it
            // also proves that the timer got this far.
            grabbed = picture.isEmpty() || testsupport::screenshot(dialog, picture);
            // Ends the dialog as a cancel, which lets the blocked click below return.
            dialog->reject();
        });
        poll.start(20);
        QTest::mouseClick(form->findChild<QPushButton*>(button), Qt::LeftButton);
        // Needed if the dialog did not open: the timer would otherwise still be running.
        poll.stop();
        QVERIFY(grabbed);
        QCOMPARE(headings, (QStringList{"Имя", "Размер", "Тип", "Дата изменения"}));
        // The size is formatted by Qt for the Russian locale here as well, so the test does not
        // depend on the wording of its units.
        QCOMPARE(rows.value(files.first().first),
                 (QStringList{QLocale(QLocale::Russian).formattedDataSize(48213), "Файл \"TXT\"",
                              "05.03.2024 14:07"}));
        // A folder has no size, so that column is empty.
        QCOMPARE(rows.value("Архив"), (QStringList{QString(), "Папка", "05.03.2024 14:07"}));
        QCOMPARE(clipped, QList<int>{});
        // Cancelled: the dialog's name stays the one it started from.
        QCOMPARE(form->dialogFileName(), chosen);
        // Reached when all checks pass. After a failure the folder stays and is cleared at the
        // start of the next run.
        QVERIFY(QDir(QDir::temp().filePath(QStringLiteral("zorvix-dialog"))).removeRecursively());
    }

    // Both windows as a user sees them after an operation, for the documentation. The files lie
    // in a fixed folder so that the pictures only change when the windows do.
    void screenshots() {
        // Fixes the formats in the pictures whatever the machine's own settings are; cleanup()
        // puts both back.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const platform::NumberLocale russian{u',', 0x00A0};
        platform::testing::setSystemNumberLocale(&russian);
        // A step with four decimals gives the time label "0,0123 s", which shows the decimal comma
        // at work.
        clock_.step = 0.0123;
        QDir docsFolder(QDir::temp().filePath(QStringLiteral("zorvix-docs")));
        QVERIFY(docsFolder.removeRecursively());
        QVERIFY(docsFolder.mkpath("."));
        const QString letter = docsFolder.filePath("letter.txt");
        QVERIFY(writeFile(letter, textLike(48213)));

        const auto pack = shown<Form1>();
        choose(pack.get(), "cmdOpen", letter);
        choose(pack.get(), "cmdOpenOutput", docsFolder.filePath("letter.pqz"));
        press(pack->Command1);
        const auto unpack = shown<Form5>();
        choose(unpack.get(), "cmdOpen", docsFolder.filePath("letter.pqz"));
        choose(unpack.get(), "cmdOpenOutput", docsFolder.filePath("letter-copy.txt"));
        press(unpack->Command2);
        // Checked before any picture is taken, so that a failed operation does not end up in the
        // documentation.
        QCOMPARE(messages(), (QStringList{"i: " + kPackSucceeded, "i: " + kUnpackSucceeded}));
        QCOMPARE(pack->Label2[3]->text(), QStringLiteral("0,0123 s"));

        QVERIFY(testsupport::screenshot(pack.get(), QStringLiteral("pack.png")));
        QVERIFY(testsupport::screenshot(unpack.get(), QStringLiteral("unpack.png")));
        QVERIFY(docsFolder.removeRecursively());
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc output
// is included below because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestPackWindows)
#include "test_packwindows.moc"
