/*
 * Runs the pack job on real files in a temporary folder and checks the bytes written, the
 * statistics, the failure texts and the files left behind. Local wrappers turn Qt paths into
 * native names, call the job and convert its outcome back to QString, so the tests compare Qt
 * values throughout. Most tests are table driven: a slot ending in _data fills the rows, and
 * QtTest runs the slot of the same name once for each. The clock, the number locale and the write
 * fault are global hooks, which init and cleanup set and reset around each run. Thread counts and
 * changing inputs are checked by comparing runs with one another as well as with the source.
 */
#include "PackFixture.h"
#include "tests/support/Fakes.h"

#include "compression/PackJob.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

using compression::PackDirection;
using namespace packtest;

// QtTest keeps table cells as QVariant, so an enum used as a column type has to be declared to the
// meta-type system. The macro specializes a Qt template and therefore has to stand at global
// scope, ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(PackDirection)

namespace {

// What happens to an input file between its opening and the job's reading of it.
enum class Change { Grown, Shrunk, Emptied };

// The job's outcome with its texts as QString, as the comparisons here take them.
struct PackOutcome {
    // A value stays empty when the job ended before working it out, so the number of filled values
    // shows how far a failed job came.
    struct {
        std::optional<QString> sourceSize, destinationSize, ratio, timeSpent;
    } statistics;
    // Also decides success: succeeded() is true exactly when no failure text is set.
    std::optional<QString> failure;
    std::optional<QString> failedPath;
    bool succeeded() const { return !failure; }
};

// Keeps "no text" apart from "empty text": only a missing value becomes nullopt.
std::optional<QString> shown(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(platform::qtText(*text)) : std::nullopt;
}

PackOutcome shown(const compression::PackOutcome& outcome) {
    PackOutcome result;
    result.statistics = {shown(outcome.statistics.sourceSize), shown(outcome.statistics.destinationSize),
                         shown(outcome.statistics.ratio), shown(outcome.statistics.timeSpent)};
    result.failure = shown(outcome.failure);
    if (outcome.failedPath)
        result.failedPath = platform::qtName(*outcome.failedPath);
    return result;
}

// Has the job open the input itself from its path. The tests that don't care about threads leave
// the count at 0.
PackOutcome runPackJob(PackDirection direction, const QString& input, const QString& output,
                       unsigned threads = 0) {
    return shown(compression::runPackJob(direction, platform::nativeName(input), platform::nativeName(output),
                                         threads));
}

// Takes an input that is already open, which lets a test change the file between opening and
// reading. The file is moved into the job, so the caller's object must not be used afterwards; the
// path is still passed beside it.
PackOutcome runPackJob(PackDirection direction, platform::InputFile file, const QString& input,
                       const QString& output, unsigned threads) {
    return shown(compression::runPackJob(direction, std::move(file), platform::nativeName(input),
                                         platform::nativeName(output), threads));
}

// The default locale writes a decimal point, as the expected "0.25 s" shows. Both locales are
// handed over by address, so they need to outlive the tests that install them.
const platform::NumberLocale kC;
// Decimal comma, with the no-break space U+00A0 as the second separator.
const platform::NumberLocale kRussian{u',', 0x00A0};

} // namespace

// Placed after the unnamed namespace because the macro needs global scope and the complete enum.
Q_DECLARE_METATYPE(Change)

// The work shared by both windows and the command line, on real files in a folder of its own.
class TestPackJob : public QObject {
    Q_OBJECT

private:
    // Replaced by init before each run; destroying the previous QTemporaryDir removes its folder
    // and the files in it.
    std::unique_ptr<QTemporaryDir> folder_;
    // Installed by address, so it is a member that lives as long as the test object, and cleanup
    // uninstalls it.
    platform::fakes::Clock clock_;

    QString path(const char* name) const { return folder_->filePath(QString::fromLatin1(name)); }

    // Nothing but the named files: no temporary file left behind.
    QStringList filesInFolder() const { return QDir(folder_->path()).entryList(QDir::Files, QDir::Name); }

private slots:
    // QtTest calls this before every test function and again for every data row, so no row sees
    // files or settings from another.
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        clock_.now = 100;
        // A job's time comes out as one step, here 0.25 s. Steps such as 0.25 and 1.5 are exact in
        // binary, so the expected text needs no tolerance.
        clock_.step = 0.25;
        platform::setClock(&clock_);
        platform::testing::setSystemNumberLocale(&kC);
    }

    // QtTest calls this even after a failed check. Since QVERIFY and QCOMPARE return from the test
    // at once, a reset at the end of a test body would be skipped and a write fault would leak
    // into the next test.
    void cleanup() {
        platform::testing::failWritesAfter(std::nullopt);
        platform::setClock(nullptr);
        platform::testing::setSystemNumberLocale(nullptr);
    }

    // The rows fix seven significant digits, no trailing zeros and no exponent. For example,
    // 12345678 has eight digits and is shown as 12345680, while 0.1f, stored as about 0.100000001,
    // is shown as 0,1. The separator is passed in and doesn't come from the installed locale.
    void secondsText_data() {
        QTest::addColumn<float>("seconds");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0f << ","
                              << "0";
        QTest::newRow("quarter, comma") << 0.25f << ","
                                        << "0,25";
        QTest::newRow("quarter, point") << 0.25f << "."
                                        << "0.25";
        QTest::newRow("whole") << 100.0f << ","
                               << "100";
        QTest::newRow("a third, 7 digits") << 1.0f / 3.0f << ","
                                           << "0,3333333";
        QTest::newRow("two thirds, rounded") << 2.0f / 3.0f << ","
                                             << "0,6666667";
        QTest::newRow("single precision shows") << 0.1f << ","
                                                << "0,1";
        QTest::newRow("large, no exponent") << 12345678.0f << ","
                                            << "12345680";
        QTest::newRow("small, no exponent") << 0.0000125f << ","
                                            << "0,0000125";
        QTest::newRow("tiny") << 3.0e-7f << ","
                              << "0,0000003";
        QTest::newRow("whole and fraction") << 86399.99f << ","
                                            << "86399,99";
    }

    void secondsText() {
        QFETCH(float, seconds);
        QFETCH(QString, point);
        QFETCH(QString, expected);
        QCOMPARE(platform::qtText(compression::secondsText(seconds, point.toStdString())), expected);
    }

    // The ratio is worked out from the two size texts as destination * 100 / source, rounded down:
    // 19 * 100 / 3 = 633.3 gives 633%, and 3 * 100 / 19 = 15.8 gives 15%. The last row's result,
    // 214748364700, doesn't fit in 32 bits.
    void ratioText_data() {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three bytes packed") << "19 bytes"
                                            << "3 bytes"
                                            << "633%";
        QTest::newRow("three bytes unpacked") << "3 bytes"
                                              << "19 bytes"
                                              << "15%";
        QTest::newRow("stored form") << "104 bytes"
                                     << "100 bytes"
                                     << "104%";
        QTest::newRow("exact") << "50 bytes"
                               << "100 bytes"
                               << "50%";
        // 29 / 100 * 100 in floating point is just below 29; the ratio is still 29%.
        QTest::newRow("no floating-point loss") << "29 bytes"
                                                << "100 bytes"
                                                << "29%";
        QTest::newRow("rounded down") << "2 bytes"
                                      << "3 bytes"
                                      << "66%";
        QTest::newRow("large") << "2147483647 bytes"
                               << "1 bytes"
                               << "214748364700%";
    }

    void ratioText() {
        QFETCH(QString, destination);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QCOMPARE(platform::qtText(compression::ratioText(destination.toStdString(), source.toStdString())),
                 expected);
    }

    void roundTrip_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("packed"); // empty: not fixed here, only its size is
        QTest::addColumn<qint64>("packedSize");
        QTest::addColumn<QString>("ratio");
        QTest::newRow("three bytes") << kThreeBytes << kThreeBytesPacked << qint64(19) << "633%";
        // Such input is kept in the stored form, a four-byte prefix followed by the source as it
        // is: 4 + 1000 = 1004 bytes. The ratio of 100.4% is rounded down to 100%.
        QTest::newRow("one repeated byte")
            << QByteArray(1000, 'x') << QByteArrayLiteral("HE0\r") + QByteArray(1000, 'x') << qint64(1004)
            << "100%";
        // The empty array, -1 and the empty string switch off the three fixed expectations. The
        // round trip and the sizes are still checked.
        QTest::newRow("random") << randomBytes(4096) << QByteArray() << qint64(-1) << QString();
        QTest::newRow("text, 1 MB") << textLike(1 << 20) << QByteArray() << qint64(-1) << QString();
    }

    // Packing and unpacking give the statistics of both windows, the sizes swapped, and the
    // source back byte for byte.
    void roundTrip() {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, packed);
        QFETCH(qint64, packedSize);
        QFETCH(QString, ratio);
        QVERIFY(writeFile(path("source.bin"), source));

        const PackOutcome pack = runPackJob(PackDirection::Pack, path("source.bin"), path("packed.pqz"));
        QVERIFY2(pack.succeeded(), qPrintable(pack.failure.value_or(QString())));
        // The sizes expected below are taken from the file on disk, so the statistics are compared
        // with what was really written.
        const QByteArray written = readFile(path("packed.pqz"));
        if (!packed.isEmpty())
            QCOMPARE(written, packed);
        if (packedSize >= 0)
            QCOMPARE(written.size(), packedSize);
        const QString sourceText = QString::number(source.size()) + " bytes";
        const QString packedText = QString::number(written.size()) + " bytes";
        QCOMPARE(pack.statistics.sourceSize, sourceText);
        QCOMPARE(pack.statistics.destinationSize, packedText);
        if (!ratio.isEmpty())
            QCOMPARE(pack.statistics.ratio, ratio);
        QCOMPARE(pack.statistics.timeSpent, QStringLiteral("0.25 s"));

        const PackOutcome unpack = runPackJob(PackDirection::Unpack, path("packed.pqz"), path("back.bin"));
        QVERIFY2(unpack.succeeded(), qPrintable(unpack.failure.value_or(QString())));
        QCOMPARE(readFile(path("back.bin")), source);
        QCOMPARE(unpack.statistics.sourceSize, packedText);
        QCOMPARE(unpack.statistics.destinationSize, sourceText);
        QCOMPARE(filesInFolder(), QStringList({"back.bin", "packed.pqz", "source.bin"}));
    }

    // The separator in the time comes from the system number locale, which has to be replaced
    // before the job runs. With a step of 1.5 the text is "1,5 s", the unit unchanged.
    void timeUsesTheUsersDecimalSeparator() {
        platform::testing::setSystemNumberLocale(&kRussian);
        clock_.step = 1.5;
        QVERIFY(writeFile(path("source.bin"), kThreeBytes));
        const PackOutcome pack = runPackJob(PackDirection::Pack, path("source.bin"), path("packed.pqz"));
        QCOMPARE(pack.statistics.timeSpent, QStringLiteral("1,5 s"));
    }

    void failures_data() {
        QTest::addColumn<PackDirection>("direction");
        QTest::addColumn<QString>("input");      // a name in the folder, "" for an empty path
        QTest::addColumn<QByteArray>("content"); // written to input unless it is "missing"
        QTest::addColumn<QString>("output");     // likewise
        QTest::addColumn<bool>("outputExists");  // an old output file is there beforehand
        QTest::addColumn<bool>("outputReadOnly");
        QTest::addColumn<int>("failWritesAfter"); // -1: no write fault
        QTest::addColumn<QString>("description");
        // The rows use 0, 1 or 4: nothing known yet, only the source size, or all four. Failures
        // at the output have 4, because the statistics are complete before the output is touched.
        QTest::addColumn<int>("statistics"); // how many of the four were worked out

        const QByteArray packed = kThreeBytesPacked;
        QByteArray checksum = packed;
        // Flipping one bit guarantees a byte different from the original, whatever its value,
        // while the length stays the same.
        checksum[checksum.size() - 1] = char(checksum.back() ^ 0x01);
        QByteArray identification = packed;
        // The third byte is the digit in prefixes such as HE0 and HE3; with 1 there the stream is
        // refused by its identification.
        identification[2] = '1';

        using D = PackDirection;
        const QString notFound = platform::standardDescription(platform::kFileNotFound);
        const QString access = platform::standardDescription(platform::kPathFileAccessError);
        const QString noPath = platform::standardDescription(platform::kPathNotFound);
        const QString badName = platform::standardDescription(platform::kBadFileName);
        const QString full = platform::standardDescription(platform::kDiskFull);
        const QString emptySource = QStringLiteral("Исходный файл пуст: упаковывать нечего.");
        const QString emptyPacked = QStringLiteral("Упакованный файл пуст.");

        QTest::newRow("pack: no source path")
            << D::Pack << "" << QByteArray() << "out.pqz" << false << false << -1 << badName << 0;
        QTest::newRow("pack: missing source")
            << D::Pack << "missing" << QByteArray() << "out.pqz" << false << false << -1 << notFound << 0;
        QTest::newRow("pack: source is a folder")
            << D::Pack << "folder" << QByteArray() << "out.pqz" << false << false << -1 << access << 0;
        QTest::newRow("pack: empty source")
            << D::Pack << "in.bin" << QByteArray() << "out.pqz" << false << false << -1 << emptySource << 1;
        // The old output must survive here too: a refused source must not leave an emptied or
        // removed output.
        QTest::newRow("pack: empty source, old output kept")
            << D::Pack << "in.bin" << QByteArray() << "out.pqz" << true << false << -1 << emptySource << 1;
        QTest::newRow("pack: no output path")
            << D::Pack << "in.bin" << kThreeBytes << "" << false << false << -1 << badName << 4;
        QTest::newRow("pack: output folder missing")
            << D::Pack << "in.bin" << kThreeBytes << "nowhere/out.pqz" << false << false << -1 << noPath << 4;
        QTest::newRow("pack: read-only output")
            << D::Pack << "in.bin" << kThreeBytes << "out.pqz" << true << true << -1 << access << 4;
        QTest::newRow("pack: disk full while writing")
            << D::Pack << "in.bin" << textLike(100000) << "out.pqz" << true << false << 1000 << full << 4;
        // Input and output are the same file, so the write fault threatens the only copy of the
        // source. outputExists stays false because the test would otherwise write the old content
        // over the input.
        QTest::newRow("pack: disk full onto itself")
            << D::Pack << "in.bin" << textLike(100000) << "in.bin" << false << false << 1000 << full << 4;
        // Unlike an empty source when packing, which still reports "0 bytes", an empty packed file
        // fails without any statistics.
        QTest::newRow("unpack: empty packed file")
            << D::Unpack << "in.pqz" << QByteArray() << "out.bin" << true << false << -1 << emptyPacked << 0;
        QTest::newRow("unpack: missing packed file")
            << D::Unpack << "missing" << QByteArray() << "out.bin" << false << false << -1 << notFound << 0;
        QTest::newRow("unpack: checksum") << D::Unpack << "in.pqz" << checksum << "out.bin" << true << false
                                          << -1 << kChecksumDescription << 1;
        QTest::newRow("unpack: identification") << D::Unpack << "in.pqz" << identification << "out.bin"
                                                << false << false << -1 << kIdentificationDescription << 1;
        QTest::newRow("unpack: damaged onto itself") << D::Unpack << "in.pqz" << checksum << "in.pqz" << false
                                                     << false << -1 << kChecksumDescription << 1;
        // The stream is intact, so unpacking completes and all four values are known before the
        // empty output path is refused.
        QTest::newRow("unpack: no output path")
            << D::Unpack << "in.pqz" << packed << "" << false << false << -1 << badName << 4;
    }

    // Every failure has its description, the statistics up to the failing step, and leaves the
    // output as it was: no new file, the old one unchanged, no temporary file left.
    void failures() {
        QFETCH(PackDirection, direction);
        QFETCH(QString, input);
        QFETCH(QByteArray, content);
        QFETCH(QString, output);
        QFETCH(bool, outputExists);
        QFETCH(bool, outputReadOnly);
        QFETCH(int, failWritesAfter);
        QFETCH(QString, description);
        QFETCH(int, statistics);

        // An empty name has to stay an empty path. Joined to the folder it would name something
        // real, and the rows without a path would test another failure.
        const QString inputPath = input.isEmpty() ? QString() : folder_->filePath(input);
        const QString outputPath = output.isEmpty() ? QString() : folder_->filePath(output);
        // A folder takes the place of the input file for one row, and "missing" is left uncreated;
        // the other names get the row's content.
        if (input == u"folder")
            QVERIFY(QDir(folder_->path()).mkdir(input));
        else if (!input.isEmpty() && input != u"missing")
            QVERIFY(writeFile(inputPath, content));
        const QByteArray old = QByteArrayLiteral("the old file");
        if (outputExists) {
            QVERIFY(writeFile(outputPath, old));
            if (outputReadOnly)
                QVERIFY(QFile::setPermissions(outputPath, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        }
        // Taken after the input and any old output are in place, so a difference later can only
        // come from the job.
        const QStringList before = filesInFolder();
        // When a row writes onto its own input, this is the input's content, so the comparison at
        // the end shows that the source survived.
        const QByteArray outputBefore = readFile(outputPath);
        // Set last, so the fault is meant for the job's writes and not for preparing the files.
        if (failWritesAfter >= 0)
            platform::testing::failWritesAfter(failWritesAfter);

        const PackOutcome outcome = runPackJob(direction, inputPath, outputPath);

        // An empty optional is unequal to any text, so a job that wrongly succeeds fails here too.
        QCOMPARE(outcome.failure, description);
        const auto& s = outcome.statistics;
        QCOMPARE(int(s.sourceSize.has_value()) + int(s.destinationSize.has_value()) +
                     int(s.ratio.has_value()) + int(s.timeSpent.has_value()),
                 statistics);
        // Together with the count this fixes which value is present: with 1 it has to be the
        // source size, and with 0 it has to be missing.
        QCOMPARE(s.sourceSize.has_value(), statistics >= 1);
        if (statistics >= 1)
            QCOMPARE(*s.sourceSize, QString::number(content.size()) + " bytes");
        QCOMPARE(filesInFolder(), before);
        if (!outputPath.isEmpty())
            QCOMPARE(readFile(outputPath), outputBefore);
        if (outputExists)
            QCOMPARE(readFile(outputPath), old);
    }

    // A source the stream's length field cannot describe is refused from its size alone, before
    // its bytes are read or anything is written. The file is sparse, so it costs no disk space.
    void sourceOf2GiBIsRefused() {
        QFile big(path("big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 2^31 = 2147483648 is one byte more than the largest size accepted. The cast comes before
        // the shift because the result doesn't fit in a 32-bit int.
        QVERIFY(big.resize(qint64(1) << 31));
        big.close();
        const PackOutcome outcome = runPackJob(PackDirection::Pack, path("big.bin"), path("out.pqz"));
        QCOMPARE(outcome.failure,
                 QStringLiteral("Файл слишком велик: упаковать можно файл не более чем из 2147483647 байт."));
        QCOMPARE(outcome.statistics.sourceSize, QStringLiteral("2147483648 bytes"));
        QVERIFY(!outcome.statistics.destinationSize);
        QVERIFY(!QFile::exists(path("out.pqz")));
    }

    // The job must have finished reading the input before the output replaces it. Both directions
    // run on one name, so an output opened too early would destroy its own source.
    void packingOntoItselfReplacesTheSource() {
        const QByteArray source = textLike(50000);
        QVERIFY(writeFile(path("same.bin"), source));
        const PackOutcome pack = runPackJob(PackDirection::Pack, path("same.bin"), path("same.bin"));
        QVERIFY(pack.succeeded());
        const QByteArray packed = readFile(path("same.bin"));
        // This text does compress, so the result carries HE3 and not the HE0 of the stored form;
        // replacing the file is thus tested with content that really changed.
        QVERIFY(packed.startsWith("HE3\r"));
        QCOMPARE(pack.statistics.destinationSize, QString::number(packed.size()) + " bytes");
        const PackOutcome unpack = runPackJob(PackDirection::Unpack, path("same.bin"), path("same.bin"));
        QVERIFY(unpack.succeeded());
        QCOMPARE(readFile(path("same.bin")), source);
        QCOMPARE(filesInFolder(), QStringList({"same.bin"}));
    }

    // Every way to the output gives the same bytes: a new file, a file replaced, one thread or
    // several, and each unpacks to the source.
    void everyWayToTheOutputGivesTheSameBytes_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addRow("text, 3 MiB") << textLike(3 << 20);
        QTest::addRow("random, 1 MiB (stored)") << randomBytes(1 << 20);
        QTest::addRow("text, 4096 bytes") << textLike(4096);
        QTest::addRow("one value") << QByteArray(5000, 'z');
    }

    // Runs four thread counts, each with new and with existing outputs, eight rounds in a row of
    // the table. Each round packs and then unpacks with the same thread count.
    void everyWayToTheOutputGivesTheSameBytes() {
        QFETCH(QByteArray, source);
        QVERIFY(writeFile(path("source.bin"), source));
        QByteArray packed;
        for (const unsigned threads : {1u, 2u, 3u, 0u}) {
            for (const bool existing : {false, true}) {
                // The previous round left both files behind; without removing them the "new file"
                // case would occur only once.
                QFile::remove(path("packed.pqz"));
                QFile::remove(path("back.bin"));
                if (existing) {
                    QVERIFY(writeFile(path("packed.pqz"), "old"));
                    QVERIFY(writeFile(path("back.bin"), "old"));
                }
                const PackOutcome pack =
                    runPackJob(PackDirection::Pack, path("source.bin"), path("packed.pqz"), threads);
                QVERIFY2(pack.succeeded(), qPrintable(pack.failure.value_or(QString())));
                const QByteArray out = readFile(path("packed.pqz"));
                // The first round, one thread and a new file, provides the reference for the other
                // seven. A null array marks "not set yet".
                if (packed.isNull())
                    packed = out;
                QCOMPARE(out, packed);
                QCOMPARE(pack.statistics.destinationSize, QString::number(out.size()) + " bytes");
                const PackOutcome unpack =
                    runPackJob(PackDirection::Unpack, path("packed.pqz"), path("back.bin"), threads);
                QVERIFY2(unpack.succeeded(), qPrintable(unpack.failure.value_or(QString())));
                QCOMPARE(readFile(path("back.bin")), source);
                QCOMPARE(filesInFolder(), QStringList({"back.bin", "packed.pqz", "source.bin"}));
            }
        }
    }

    // A file that grows or shrinks after it was opened is read as it is when read: to its new
    // end, as one thread reading in order reads it. Large enough to be read in pieces at once.
    void inputChangedAfterOpeningIsReadToItsEnd_data() {
        QTest::addColumn<PackDirection>("direction");
        QTest::addColumn<Change>("change");
        for (const auto& [name, direction] :
             {std::pair("pack", PackDirection::Pack), std::pair("unpack", PackDirection::Unpack)}) {
            QTest::addRow("%s, grown", name) << direction << Change::Grown;
            QTest::addRow("%s, shrunk", name) << direction << Change::Shrunk;
            QTest::addRow("%s, emptied", name) << direction << Change::Emptied;
        }
    }

    // Runs the same change twice, first with four threads and then with one, and takes the single
    // ordered reader as the reference. Only after both agree is the common result checked against
    // what the change should give.
    void inputChangedAfterOpeningIsReadToItsEnd() {
        QFETCH(PackDirection, direction);
        QFETCH(Change, change);
        const QByteArray text = textLike(20 << 20);
        QByteArray original = text;
        if (direction == PackDirection::Unpack) {
            QVERIFY(writeFile(path("text.bin"), text));
            QVERIFY(runPackJob(PackDirection::Pack, path("text.bin"), path("text.pqz"), 1).succeeded());
            original = readFile(path("text.pqz"));
        }
        // A packed input is smaller than its text, so its size is checked as well. More than 9 MiB
        // also leaves over 5 MiB after the cut of 3 MiB and 5 bytes below.
        QVERIFY(original.size() > (9 << 20));
        const QByteArray added = randomBytes((1 << 20) + 3);
        const qsizetype shrunk = original.size() - (3 << 20) - 5;
        // The input's content after the change. When packing text of 20971520 bytes, growing gives
        // 22020099 bytes and shrinking gives 17825787.
        const QByteArray now = change == Change::Grown    ? original + added
                               : change == Change::Shrunk ? original.left(shrunk)
                                                          : QByteArray();
        // Each opened, then changed, then read: on several threads, and by one thread in order.
        PackOutcome outcome[2];
        QByteArray output[2];
        for (int i = 0; i < 2; ++i) {
            // Restores the input, which the first pass left changed.
            QVERIFY(writeFile(path("input"), original));
            // Opened before the change, so anything learned about the file at opening, such as its
            // size, is out of date when the job reads.
            platform::InputFile input(platform::nativeName(path("input")));
            QFile file(path("input"));
            // ReadWrite keeps the content, where WriteOnly alone would truncate it. The file is
            // changed in place and not replaced, so the input already open refers to the changed
            // file.
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (change == Change::Grown)
                QVERIFY(file.seek(file.size()) && file.write(added) == added.size());
            else
                QVERIFY(file.resize(now.size()));
            // Closing flushes the bytes QFile still buffers; the job must not start before they
            // are in the file.
            file.close();
            // Keeps the first pass's output from being taken for the second's when the second
            // writes none. On the first pass there is nothing to remove, so the result is ignored.
            QFile::remove(path("output"));
            outcome[i] =
                runPackJob(direction, std::move(input), path("input"), path("output"), i == 0 ? 4 : 1);
            output[i] = readFile(path("output"));
        }
        // The ordered pass is the reference, for failures as well as for bytes. Once these
        // comparisons hold, looking at the first outcome alone covers both.
        QCOMPARE(outcome[0].failure, outcome[1].failure);
        QCOMPARE(outcome[0].statistics.sourceSize, outcome[1].statistics.sourceSize);
        QCOMPARE(outcome[0].statistics.destinationSize, outcome[1].statistics.destinationSize);
        QCOMPARE(output[0], output[1]);
        if (change == Change::Emptied) {
            QCOMPARE(outcome[0].failure, direction == PackDirection::Pack
                                             ? QStringLiteral("Исходный файл пуст: упаковывать нечего.")
                                             : QStringLiteral("Упакованный файл пуст."));
            QVERIFY(!QFile::exists(path("output")));
            return;
        }
        // When unpacking, the change hit the packed stream, so the result is compared with the
        // original text or the damage message and not with the changed content.
        if (direction == PackDirection::Unpack) {
            // Bytes after the stream are ignored; a stream cut short is a damaged one.
            if (change == Change::Grown)
                QCOMPARE(output[0], text);
            else
                QCOMPARE(outcome[0].failure,
                         QStringLiteral(
                             "Данные повреждены (биты данных кончаются раньше, чем распакованы все байты)"));
            return;
        }
        // The failure is read only when there is one, so the message never dereferences an empty
        // optional.
        QVERIFY2(outcome[0].succeeded(), outcome[0].failure ? qPrintable(*outcome[0].failure) : "?");
        // Two equal outputs could still be wrong in the same way. Unpacking one of them shows that
        // the stream holds the content as it was when read, including the added bytes or without
        // the cut ones.
        QVERIFY(writeFile(path("output.pqz"), output[0]));
        QVERIFY(runPackJob(PackDirection::Unpack, path("output.pqz"), path("back"), 1).succeeded());
        QCOMPARE(readFile(path("back")), now);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPackJob)
#include "test_packjob.moc"
