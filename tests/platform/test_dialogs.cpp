#include "platform/Dialogs.h"
#include "platform/ProgramEnd.h"
#include "platform/RuntimeError.h"

#include <QCoreApplication>
#include <QtTest>

#include <new>

namespace {

// Message boxes and program ends in the order they happened.
struct Observer : platform::fakes::MessageBoxes {
    QStringList events;
    QList<int> exitCodes;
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

private slots:
    void initTestCase() { originalName_ = QCoreApplication::applicationName(); }

    void init() {
        observer_ = Observer();
        platform::setMessageBoxes(&observer_);
        platform::setProgramEnd([this](int exitCode) {
            observer_.events << QStringLiteral("end");
            observer_.exitCodes << exitCode;
        });
    }

    void cleanup() {
        platform::setMessageBoxes(nullptr);
        platform::setProgramEnd({});
        QCoreApplication::setApplicationName(originalName_);
    }

    void filtersAsWrittenBecomeQtNameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::newRow("every file") << QStringLiteral("все(*.*)|*.*|")
                                    << QStringList{QStringLiteral("все (*)")};
        QTest::newRow("packed files") << QStringLiteral("кодированный файл(*.pqz)|*.pqz|")
                                      << QStringList{QStringLiteral("кодированный файл (*.pqz)")};
        QTest::newRow("two pairs, no closing bar")
            << QStringLiteral("Текстовой файл (*.txt)|*.txt|Другие файлы (*.*)|*.*")
            << QStringList{QStringLiteral("Текстовой файл (*.txt)"), QStringLiteral("Другие файлы (*)")};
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
        const bool done = platform::guarded([&] {
            if (kind == 0)
                throw platform::RuntimeError(number);
            if (kind == 1)
                throw platform::RuntimeError(number, description);
            throw std::bad_alloc();
        });
        QVERIFY(!done);
        QCOMPARE(observer_.events, (QStringList{"box", "end"}));
        QCOMPARE(observer_.shown.size(), 1);
        const auto& box = observer_.shown.constFirst();
        QCOMPARE(box.caption, title);
        QVERIFY2(box.text.contains(QString::number(number)), qPrintable(box.text));
        QVERIFY2(box.text.contains(description), qPrintable(box.text));
        QCOMPARE(box.icon, platform::MessageBoxes::Icon::Critical);
        QVERIFY(observer_.exitCodes.constFirst() != 0);
    }

    void workThatSucceedsShowsNothing() {
        int runs = 0;
        QVERIFY(platform::guarded([&] { ++runs; }));
        QCOMPARE(runs, 1);
        QVERIFY(observer_.events.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDialogs)
#include "test_dialogs.moc"
