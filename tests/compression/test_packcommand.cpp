/*
 * Starts the built executable as a separate process on files in a temporary folder and checks what
 * a user would see: exit code, standard output, standard error and the files left behind. Qt Test
 * calls init() before each test function and each data row, so no case sees another's files. A
 * test writes its inputs through path(), passes the arguments to zorvix() and compares the
 * returned Run; statistics() and verifyTimeLine() split the report into a predictable part and the
 * elapsed time. Exit code 0 stands for success, 1 for a failure tied to a file and 2 for a usage
 * error.
 */
#include "PackFixture.h"

#include "platform/RuntimeError.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace packtest;

// The built program run from the command line: zorvix pack / zorvix unpack.
class TestPackCommand : public QObject {
    Q_OBJECT

private:
    // Assigning a new folder in init() destroys the previous one, which removes it from disk with
    // its contents.
    std::unique_ptr<QTemporaryDir> folder_;

    struct Run {
        // Stays -1 when the program fails to start, crashes or runs out of time, so a comparison
        // with 0, 1 or 2 fails in those cases.
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run zorvix(const QStringList& arguments) {
        QProcess process;
        // The child gets the environment without its display settings, so a command that needed a
        // window system would fail here even on a desktop machine.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZORVIX_EXE), arguments);
        Run run;
        // The limit is 60 seconds a run. On this early return both texts stay empty, and
        // destroying the QProcess kills a child that is still running.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QString path(const QString& name) const { return folder_->filePath(name); }

    // The four lines with the time left open; the time in plain decimal form.
    static QString statistics(qint64 source, qint64 destination, const QString& ratio) {
        // Ends in the middle of the fourth line, so callers compare it with startsWith. The ratio
        // goes in last, so its percent sign cannot be taken for a place marker by a later arg().
        return QStringLiteral("Source size: %1 bytes\nDestination size: %2 bytes\nRatio: %3\nTime spent: ")
            .arg(source)
            .arg(destination)
            .arg(ratio);
    }

    static void verifyTimeLine(const QString& out) {
        // Sections count from 0, so this is the fourth line, or an empty string when there are
        // fewer, which the pattern rejects.
        const QString last = out.section(u'\n', 3, 3);
        // Accepts "0.02 s" and "3 s" but not an exponent such as "1e-05 s".
        QVERIFY2(QRegularExpression(QStringLiteral("^Time spent: \\d+(\\.\\d+)? s$")).match(last).hasMatch(),
                 qPrintable(last));
        QVERIFY(out.endsWith(u'\n'));
        // Together with the line break at the end, four breaks mean exactly four lines. A failing
        // check here leaves only this helper: the calling test goes on but is still reported as
        // failed.
        QCOMPARE(out.count(u'\n'), 4);
    }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
    }

    void threeBytes() {
        QVERIFY(writeFile(path("abc.txt"), kThreeBytes));
        const Run pack = zorvix({"pack", path("abc.txt"), path("abc.pqz")});
        QCOMPARE(pack.exitCode, 0);
        QCOMPARE(pack.err, QString());
        // The ratio is destination to source in percent, rounded down: 19 / 3 gives 633.3 and so
        // 633%. Unpacking below gives 3 / 19 = 15.8 and so 15%, where rounding to nearest would
        // print 16%.
        QVERIFY(pack.out.startsWith(statistics(3, 19, "633%")));
        verifyTimeLine(pack.out);
        QCOMPARE(readFile(path("abc.pqz")), kThreeBytesPacked);

        const Run unpack = zorvix({"unpack", path("abc.pqz"), path("abc.out")});
        QCOMPARE(unpack.exitCode, 0);
        QVERIFY(unpack.out.startsWith(statistics(19, 3, "15%")));
        verifyTimeLine(unpack.out);
        QCOMPARE(readFile(path("abc.out")), kThreeBytes);
    }

    // A generated file of a few megabytes through both commands comes back byte for byte.
    void roundTripOfAGeneratedFile() {
        // 3145728 text-like bytes, 262144 random ones and 100000 zeros, so frequent, rare and
        // evenly spread values meet in one stream. The text outweighs the random part, which does
        // not shrink by itself.
        const QByteArray source = textLike(3 << 20) + randomBytes(1 << 18) + QByteArray(100000, '\0');
        QVERIFY(writeFile(path("big.bin"), source));
        const Run pack = zorvix({"pack", path("big.bin"), path("big.pqz")});
        QCOMPARE(pack.exitCode, 0);
        const qint64 packedSize = QFileInfo(path("big.pqz")).size();
        QVERIFY(packedSize < source.size());
        const QString ratio =
            QString::number(qint64(std::floor(double(packedSize) / double(source.size()) * 100))) + "%";
        QVERIFY(pack.out.startsWith(statistics(source.size(), packedSize, ratio)));

        const Run unpack = zorvix({"unpack", path("big.pqz"), path("big.out")});
        QCOMPARE(unpack.exitCode, 0);
        QVERIFY(unpack.out.startsWith(statistics(
            packedSize, source.size(),
            QString::number(qint64(std::floor(double(source.size()) / double(packedSize) * 100))) + "%")));
        QCOMPARE(readFile(path("big.out")), source);
    }

    void threads_data() {
        QTest::addColumn<QStringList>("options"); // placed before, between or after the two paths
        // Position among the two paths at which the options go in: 0 before both, 1 between them,
        // 2 after both.
        QTest::addColumn<int>("at");
        QTest::newRow("one thread, first") << QStringList{"--threads", "1"} << 0;
        QTest::newRow("two threads, between") << QStringList{"--threads", "2"} << 1;
        QTest::newRow("equals form, last") << QStringList{"--threads=7"} << 2;
        QTest::newRow("more threads than cores") << QStringList{"--threads", "64"} << 0;
    }

    // Every thread count packs to the bytes of the default run and unpacks them back, with the
    // same statistics lines.
    void threads() {
        QFETCH(QStringList, options);
        QFETCH(int, at);
        const QByteArray source = textLike(3 << 20) + randomBytes(1 << 16);
        QVERIFY(writeFile(path("big.bin"), source));
        // The run without options supplies both the bytes and the statistics that the threaded run
        // has to reproduce.
        const Run plain = zorvix({"pack", path("big.bin"), path("plain.pqz")});
        QCOMPARE(plain.exitCode, 0);
        auto withOptions = [&](const QString& command, const QString& from, const QString& to) {
            QStringList arguments{from, to};
            // Moving the position on with i keeps an option ahead of its value: at 1, --threads 2
            // gives source, --threads, 2, target.
            for (qsizetype i = 0; i < options.size(); ++i)
                arguments.insert(at + i, options[i]);
            // Added only after the options, because the positions count from the first path and
            // not from the command.
            arguments.prepend(command);
            return zorvix(arguments);
        };
        const Run pack = withOptions("pack", path("big.bin"), path("big.pqz"));
        QCOMPARE(pack.exitCode, 0);
        // Leaves out the fourth line, as the time differs from run to run.
        QCOMPARE(pack.out.section(u'\n', 0, 2), plain.out.section(u'\n', 0, 2));
        verifyTimeLine(pack.out);
        QCOMPARE(readFile(path("big.pqz")), readFile(path("plain.pqz")));
        const Run unpack = withOptions("unpack", path("big.pqz"), path("big.out"));
        QCOMPARE(unpack.exitCode, 0);
        verifyTimeLine(unpack.out);
        QCOMPARE(readFile(path("big.out")), source);
    }

    void threadsRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("zero") << QStringList{"pack", "--threads", "0", "a", "b"};
        QTest::newRow("not a number") << QStringList{"unpack", "--threads", "many", "a", "b"};
        QTest::newRow("negative") << QStringList{"pack", "--threads=-2", "a", "b"};
        // The option stands last, so there is no argument after it to serve as the count.
        QTest::newRow("no count") << QStringList{"pack", "a", "b", "--threads"};
        QTest::newRow("absurd") << QStringList{"pack", "--threads", "100000", "a", "b"};
    }

    // A bad count is a usage error before any file is looked at.
    void threadsRefused() {
        QFETCH(QStringList, arguments);
        // The source exists, so a missing file cannot be the reason for the refusal.
        QVERIFY(writeFile(path("a"), kThreeBytes));
        // Only arguments that are exactly a or b become paths in the folder; the command, the
        // option and its bad value go through as written.
        for (QString& argument : arguments)
            if (argument == u"a" || argument == u"b")
                argument = path(argument);
        const Run run = zorvix(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        // What was wrong first, then the usage line.
        QVERIFY2(run.err.startsWith(QStringLiteral("zorvix: --threads ")), qPrintable(run.err));
        // The usage line has to name the command that was given, hence arguments[0].
        QVERIFY2(run.err.contains(QStringLiteral("\nИспользование: zorvix ") + arguments[0] +
                                  " [-f] [-q] [--threads N] "),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(path("b")));
    }

    void failures_data() {
        QTest::addColumn<QStringList>("arguments"); // file names in the folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("named"); // the file the message names, if any
        QTest::addColumn<QString>("error"); // standard error without its line break and path
        QTest::newRow("missing source") << QStringList{"pack", "missing", "out"} << 1 << "missing"
                                        << platform::standardDescription(platform::kFileNotFound);
        QTest::newRow("empty source") << QStringList{"pack", "empty", "out"} << 1 << "empty"
                                      << "Исходный файл пуст: упаковывать нечего.";
        QTest::newRow("checksum") << QStringList{"unpack", "damaged.pqz", "out"} << 1 << "damaged.pqz"
                                  << kChecksumDescription;
        QTest::newRow("identification") << QStringList{"unpack", "foreign.pqz", "out"} << 1 << "foreign.pqz"
                                        << kIdentificationDescription;
        // With -f the old file may be replaced, yet it must keep its contents when unpacking
        // fails.
        QTest::newRow("checksum onto an old file") << QStringList{"unpack", "-f", "damaged.pqz", "old"} << 1
                                                   << "damaged.pqz" << kChecksumDescription;
        // The source is damaged too, but the message is about the target: its existence has to be
        // checked before a checksum error can be reported.
        QTest::newRow("an old file without -f") << QStringList{"unpack", "damaged.pqz", "old"} << 1 << "old"
                                                << "файл уже существует; чтобы заменить его, укажите -f";
        QTest::newRow("an old file without -f, pack")
            << QStringList{"pack", "abc.txt", "old"} << 1 << "old"
            << "файл уже существует; чтобы заменить его, укажите -f";
        // -q does not silence errors.
        QTest::newRow("an old file without -f, even when quiet")
            << QStringList{"pack", "-q", "abc.txt", "old"} << 1 << "old"
            << "файл уже существует; чтобы заменить его, укажите -f";
        QTest::newRow("output folder missing")
            << QStringList{"pack", "abc.txt", "nowhere/out"} << 1 << "nowhere/out"
            << platform::standardDescription(platform::kPathNotFound);
        QTest::newRow("a folder as output") << QStringList{"pack", "abc.txt", "folder"} << 1 << "folder"
                                            << platform::standardDescription(platform::kPathFileAccessError);
        const QString packUsage = "Использование: zorvix pack [-f] [-q] [--threads N] ИСХОДНЫЙ УПАКОВАННЫЙ";
        const QString unpackUsage =
            "Использование: zorvix unpack [-f] [-q] [--threads N] УПАКОВАННЫЙ ЦЕЛЕВОЙ";
        QTest::newRow("too few arguments")
            << QStringList{"pack", "abc.txt"} << 2 << QString()
            << "zorvix: pack: нужно указать ИСХОДНЫЙ и УПАКОВАННЫЙ; указано 1\n" + packUsage;
        QTest::newRow("too many arguments") << QStringList{"unpack", "a", "b", "c"} << 2 << QString()
                                            << "zorvix: unpack: лишний аргумент 'c'\n" + unpackUsage;
        QTest::newRow("unknown option") << QStringList{"pack", "--bogus", "abc.txt", "out"} << 2 << QString()
                                        << "zorvix: неизвестный параметр '--bogus'\n" + packUsage;
        QTest::newRow("unknown option after the files")
            << QStringList{"unpack", "a", "b", "-x"} << 2 << QString()
            << "zorvix: неизвестный параметр '-x'\n" + unpackUsage;
        // Letters may share one dash; f and q are accepted and the message names just z.
        QTest::newRow("unknown letter among known ones")
            << QStringList{"pack", "-fqz", "abc.txt", "out"} << 2 << QString()
            << "zorvix: неизвестный параметр '-z'\n" + packUsage;
        QTest::newRow("after --, an option is a file")
            << QStringList{"pack", "--", "-q", "out"} << 1 << "-q"
            << platform::standardDescription(platform::kFileNotFound);
        QTest::newRow("test without a file") << QStringList{"test"} << 2 << QString()
                                             << "zorvix: test: нужно указать УПАКОВАННЫЙ; указано 0\n"
                                                "Использование: zorvix test [-q] [--threads N] УПАКОВАННЫЙ";
        QTest::newRow("test of a damaged file")
            << QStringList{"test", "damaged.pqz"} << 1 << "damaged.pqz" << kChecksumDescription;
        // -t stands in place of the command and must behave like test in the row above.
        QTest::newRow("-t of a damaged file")
            << QStringList{"-t", "damaged.pqz"} << 1 << "damaged.pqz" << kChecksumDescription;
    }

    // A failure prints its description on standard error, nothing on standard output, and
    // touches no file.
    void failures() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, named);
        QFETCH(QString, error);
        QVERIFY(writeFile(path("abc.txt"), kThreeBytes));
        QVERIFY(QDir(folder_->path()).mkdir("folder"));
        QVERIFY(writeFile(path("empty"), QByteArray()));
        QByteArray damaged = kThreeBytesPacked;
        // Index 18 is the data byte: 0D ^ 08 = 05 reads 1 0 1 0 0, which is a a c. Its XOR is 63
        // where the header says 60, so the stream decodes in full and fails only at the checksum.
        damaged[18] = char(damaged[18] ^ 0x08);
        QVERIFY(writeFile(path("damaged.pqz"), damaged));
        QByteArray foreign = kThreeBytesPacked;
        // The other three id bytes have to stay right; with one of them changed the decoder would
        // read the stream as coded and unpack it.
        foreign[2] = 'Z';
        QVERIFY(writeFile(path("foreign.pqz"), foreign));
        QVERIFY(writeFile(path("old"), "the old file"));
        // Taken after all inputs are written, so that an output file left behind by a failed run
        // shows up as an extra name.
        const QStringList before = QDir(folder_->path()).entryList(QDir::Files, QDir::Name);

        // Options as they are, files in the folder; after "--" every argument is a file.
        QStringList absolute{arguments[0]};
        bool options = true;
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            // Decided before the next line clears the flag, so "--" itself still goes through as
            // an option: in pack -- -q out, -q and out become paths.
            const bool option = options && arguments[i].startsWith(u'-');
            options = options && arguments[i] != u"--";
            absolute << (option ? arguments[i] : path(arguments[i]));
        }
        const Run run = zorvix(absolute);

        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, QString());
        // Rows without a file name are usage errors and already contain the whole text; the others
        // get the program's name and the full path in front.
        QString expected = named.isEmpty() ? error : "zorvix: " + path(named) + ": " + error;
        // A usage error names the surplus file as it was given.
        expected.replace(QStringLiteral("'c'"), u'\'' + path("c") + u'\'');
        // Compares all of standard error, so an additional warning would fail the test as well.
        QCOMPARE(run.err, expected + u'\n');
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files, QDir::Name), before);
        // The list above holds names only; an old file that was overwritten would be noticed only
        // here.
        QCOMPARE(readFile(path("old")), QByteArrayLiteral("the old file"));
    }
};

// Runs the tests under a QCoreApplication, so the test program needs no display either.
QTEST_GUILESS_MAIN(TestPackCommand)
#include "test_packcommand.moc"
