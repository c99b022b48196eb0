/*
 * Checks the file dialog, the translation of its filter strings and the report of an unhandled
 * failure, without a user to answer. The file dialog runs its own event loop, so a timer set up
 * beforehand looks inside it and closes it, and the findings are compared after it returns.
 * Failures go through platform::guarded(), whose message box and program end are replaced before
 * each test by recorders writing into one Observer, so that their order can be compared. The
 * settings folder is redirected once, before the first dialog opens.
 */
#include "platform/Dialogs.h"
#include "platform/ProgramEnd.h"
#include "platform/RuntimeError.h"
#include "tests/support/Fakes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <new>

namespace {

// Message boxes and program ends in the order they happened.
struct Observer : platform::fakes::MessageBoxes {
    QStringList events;
    QList<int> exitCodes;
    // The base class is still called: the failure test reads caption, text and icon from its shown
    // list.
    void show(const QString& caption, const QString& text, Icon icon) override {
        events << QStringLiteral("box");
        platform::fakes::MessageBoxes::show(caption, text, icon);
    }
};

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private:
    Observer observer_;
    QString originalName_;
    QTemporaryDir config_; // the user's settings folder

private slots:
    void initTestCase() {
        originalName_ = QCoreApplication::applicationName();
        QVERIFY(config_.isValid());
        // Qt looks for the user's settings here on Unix, so anything a dialog saved would land in
        // this empty folder, where a test can list it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    void init() {
        // Clears what the previous row recorded; the object stays at the same address.
        observer_ = Observer();
        platform::setMessageBoxes(&observer_);
        // The replacement returns instead of ending the process, so the test goes on after
        // guarded() and can look at what was recorded.
        platform::setProgramEnd([this](int exitCode) {
            observer_.events << QStringLiteral("end");
            observer_.exitCodes << exitCode;
        });
    }

    void cleanup() {
        // The pointer to observer_ and the callback that captures this must not stay registered
        // once the test object is gone.
        platform::setMessageBoxes(nullptr);
        platform::setProgramEnd({});
        QCoreApplication::setApplicationName(originalName_);
    }

    // The toolkit's own dialog, as the pack and unpack windows open it: its columns wide enough
    // for what they show, sizes and dates in Russian.
    void fileDialogShowsReadableRussianColumns() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString name = QStringLiteral("отчёт за декабрь 2023 года.txt");
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(1536, 'x')), 1536);
        // Bytes still in the buffer would be written later and move the modification time away
        // from the one set below.
        QVERIFY(file.flush());
        const QDateTime written(QDate(2024, 3, 5), QTime(14, 7));
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
        file.close();

        QStringList shown; // name, size, type, date
        QList<int> widths; // of the four columns
        QList<int> needed; // by the four texts
        QSize dialogSize;
        int tries = 0;
        QTimer poll;
        // run() does not return while the dialog is open, so this code, called from the dialog's
        // event loop, is what inspects and closes it.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The name Qt gives the detailed list inside its own dialog; a native dialog has no
            // such child, and model stays null.
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            const QAbstractItemModel* model = view ? view->model() : nullptr;
            // The folder is read in the background: wait for the file's row.
            for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
                if (model->index(row, 0, view->rootIndex()).data().toString() != name)
                    continue;
                // What the row needs to show whole: text, margins, the name's icon.
                QStyleOptionViewItem option;
                // Takes font and style from the view, so that the size hints are measured as the
                // rows are drawn.
                option.initFrom(view);
                option.decorationSize = QSize(1, 1) * view->style()->pixelMetric(QStyle::PM_SmallIconSize);
                for (int column = 0; column < 4; ++column) {
                    const QModelIndex index = model->index(row, column, view->rootIndex());
                    shown << index.data().toString();
                    widths << view->header()->sectionSize(column);
                    needed << view->itemDelegateForIndex(index)->sizeHint(option, index).width();
                }
                break;
            }
            // Gives up after 250 tries at 20 ms, about five seconds with the dialog open. It is
            // then closed with shown still empty, and the size check below fails instead of the
            // test hanging.
            if (shown.isEmpty() && ++tries < 250)
                return;
            dialogSize = dialog->size();
            dialog->reject();
        });
        poll.start(20);
        const std::optional<QString> chosen =
            platform::fileDialogs().run(platform::FileDialogs::Mode::Open, QStringLiteral("все(*.*)|*.*|"),
                                        folder.filePath(name), nullptr);
        poll.stop();
        // A rejected dialog gives no name, though one was suggested.
        QVERIFY(!chosen);
#ifdef Q_OS_UNIX
        // The dialog kept nothing in the user's settings: no folders visited, no layout.
        QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("probe"));
        // Proves that the redirection is in force; otherwise the empty folder checked next would
        // say nothing. Asking for the file name writes no file.
        QVERIFY2(probe.fileName().startsWith(config_.path()), qPrintable(probe.fileName()));
        QCOMPARE(
            QDir(config_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(","),
            QString());
#endif
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0], name);
        QCOMPARE(shown[1], QLocale(QLocale::Russian).formattedDataSize(1536));
        QCOMPARE(shown[2], QStringLiteral("Файл \"TXT\""));
        QCOMPARE(shown[3], QStringLiteral("05.03.2024 14:07"));
        // sizeHint() is what the delegate needs and sectionSize() what the column has; a larger
        // need would show the text cut off.
        for (int column = 0; column < 4; ++column)
            QVERIFY2(needed[column] <= widths[column],
                     qPrintable(shown[column] +
                                QStringLiteral(": %1 of %2").arg(needed[column]).arg(widths[column])));
        QVERIFY(dialogSize.width() >= 700);
    }

    void filtersAsWrittenBecomeQtNameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        // The pattern *.* becomes *, since Qt would match *.* only with names that contain a dot.
        // The pattern in the description's brackets gives way to the translated one.
        QTest::newRow("every file") << QStringLiteral("все(*.*)|*.*|")
                                    << QStringList{QStringLiteral("все (*)")};
        QTest::newRow("packed files") << QStringLiteral("кодированный файл(*.pqz)|*.pqz|")
                                      << QStringList{QStringLiteral("кодированный файл (*.pqz)")};
        QTest::newRow("two pairs, no closing bar")
            << QStringLiteral("Текстовой файл (*.txt)|*.txt|Другие файлы (*.*)|*.*")
            << QStringList{QStringLiteral("Текстовой файл (*.txt)"), QStringLiteral("Другие файлы (*)")};
        // Qt separates patterns by spaces, so the semicolon must go.
        QTest::newRow("several patterns")
            << QStringLiteral("Рисунки|*.bmp;*.dat|") << QStringList{QStringLiteral("Рисунки (*.bmp *.dat)")};
        QTest::newRow("description without a pattern") << QStringLiteral("все(*.*)") << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
    }

    void filtersAsWrittenBecomeQtNameFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QCOMPARE(platform::qtNameFilters(filter), nameFilters);
    }

    void unhandledFailureShowsOneBoxThenEnds_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("kind"); // 0 RuntimeError with its standard text, 1 own text, 2 bad_alloc
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("standard description") << "zorvix" << 0 << 53 << QStringLiteral("Файл не найден");
        QTest::newRow("own description") << "zorvix" << 1 << 75 << QStringLiteral("Файл не существует.");
        QTest::newRow("out of memory") << "zorvix" << 2 << 7 << QStringLiteral("Не хватает памяти");
        QTest::newRow("in the installer") << "setup" << 0 << 481 << QStringLiteral("Недопустимый рисунок");
    }

    void unhandledFailureShowsOneBoxThenEnds() {
        QFETCH(QString, title);
        QFETCH(int, kind);
        QFETCH(int, number);
        QFETCH(QString, description);
        QCoreApplication::setApplicationName(title);
        // guarded() must catch what the work throws, report it and return false; an exception
        // passing through it would fail the test.
        const bool done = platform::guarded([&] {
            if (kind == 0)
                throw platform::RuntimeError(number);
            if (kind == 1)
                throw platform::RuntimeError(number, description.toStdString());
            // This exception carries no number of its own; the row expects it to be reported as 7.
            throw std::bad_alloc();
        });
        QVERIFY(!done);
        // The box has to come first, as a real program end would leave no chance to show it.
        QCOMPARE(observer_.events, (QStringList{"box", "end"}));
        QCOMPARE(observer_.shown.size(), 1);
        const auto& box = observer_.shown.constFirst();
        QCOMPARE(box.caption, title);
        // Number and description are looked for separately, leaving the wording around them free.
        QVERIFY2(box.text.contains(QString::number(number)), qPrintable(box.text));
        QVERIFY2(box.text.contains(description), qPrintable(box.text));
        QCOMPARE(box.icon, platform::MessageBoxes::Icon::Critical);
        QVERIFY(observer_.exitCodes.constFirst() != 0);
    }

    // The work must run exactly once, and success must leave neither a box nor a program end
    // behind.
    void workThatSucceedsShowsNothing() {
        int runs = 0;
        QVERIFY(platform::guarded([&] { ++runs; }));
        QCOMPARE(runs, 1);
        QVERIFY(observer_.events.isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant makes only a
// QCoreApplication.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
