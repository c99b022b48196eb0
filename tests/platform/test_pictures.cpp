/*
 * Checks that pictures are loaded by their content whatever the file is called, that unusable
 * files report the right error, and that a changed file is read again. Small images are drawn in
 * memory, encoded to bytes and written to a temporary folder, then loaded through loadPicture or
 * programPicture. Every test row gets a new folder, and the replaced program folder is reset after
 * it.
 */
#include "ErrorNumbers.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::put;

namespace {

// A small picture with one odd pixel, so that a wrong or stale picture shows.
QImage sample(QColor fill, QSize size = QSize(7, 5)) {
    // The unequal sides reveal swapped dimensions, and the blue pixel in the top right corner
    // reveals a mirrored picture. Pixel (0, 0) keeps the fill colour, which later tests read to
    // tell pictures apart.
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    image.setPixelColor(size.width() - 1, 0, Qt::blue);
    return image;
}

// The buffer writes straight into the byte array. The format must be named because there is no
// file suffix to derive it from.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private:
    // Optional so that init can create a new folder for each test row and cleanup can destroy it,
    // which also deletes the files inside.
    std::optional<QTemporaryDir> dir_;
    QString path(const QString& name) const {
        return platform::joinPath(QDir::toNativeSeparators(dir_->path()), name);
    }

private slots:
    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
    }

    void cleanup() {
        // Runs after a failed test as well, so a program folder set by one test cannot leak into
        // the next.
        platform::setProgramFolderForTests(QString());
        dir_.reset();
    }

    void picturesLoadByContent_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("lossless");
        QTest::newRow("PNG named .dat") << QByteArray("PNG") << "sys1.dat"
                                        << "sys1.dat" << true;
        QTest::newRow("BMP named .dat") << QByteArray("BMP") << "sys2.dat"
                                        << "sys2.dat" << true;
        // The suffix contradicts the content, so a loader that trusted the name would pick the
        // wrong decoder. JPEG loses detail, hence just the size is compared for this row.
        QTest::newRow("JPEG named .png") << QByteArray("JPEG") << "sys5.png"
                                         << "sys5.png" << false;
        QTest::newRow("asked in other case") << QByteArray("PNG") << "System.dat"
                                             << "system.dat" << true;
        QTest::newRow("asked in capitals") << QByteArray("PNG") << "sys12.dat"
                                           << "SYS12.DAT" << true;
    }

    void picturesLoadByContent() {
        QFETCH(QByteArray, format);
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, lossless);
        const QImage original = sample(QColor(200, 30, 40));
        put(path(stored), encoded(original, format.constData()));
        const QImage loaded = platform::loadPicture(path(asked));
        QCOMPARE(loaded.size(), original.size());
        if (lossless)
            QCOMPARE(loaded.convertToFormat(QImage::Format_RGB32), original);
    }

    void nonPicturesAreRefused_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("number");
        QTest::newRow("text file") << "text" << int(platform::kInvalidPicture);
        QTest::newRow("empty file") << "empty" << int(platform::kInvalidPicture);
        QTest::newRow("truncated PNG") << "truncated" << int(platform::kInvalidPicture);
        QTest::newRow("missing file") << "missing" << int(platform::kFileNotFound);
    }

    void nonPicturesAreRefused() {
        QFETCH(QString, setup);
        QFETCH(int, number);
        const QString file = path("sys7.dat");
        // The "missing" setup matches no branch, so no file is written. The folder is new for this
        // row, so none is left over from an earlier one either.
        if (setup == "text")
            put(file, QByteArray("Это не рисунок.\r\n"));
        else if (setup == "empty")
            put(file, QByteArray());
        else if (setup == "truncated")
            put(file, encoded(sample(Qt::red, QSize(64, 64)), "PNG").left(60));
        QCOMPARE(errorOf([&] { (void)platform::loadPicture(file); }), std::optional<int>(number));
    }

    // Faces are swapped on disk while the program runs: nothing may be cached.
    void everyRequestReadsTheFileAnew() {
        const QString file = path("sys8.dat");
        put(file, encoded(sample(Qt::red), "PNG"));
        QCOMPARE(platform::loadPicture(file).pixelColor(0, 0), QColor(Qt::red));
        put(file, encoded(sample(Qt::green), "PNG"));
        QCOMPARE(platform::loadPicture(file).pixelColor(0, 0), QColor(Qt::green));
        // After two successful loads, the deleted file has to be reported as not found rather than
        // answered with the last picture.
        QFile::remove(file);
        QCOMPARE(errorOf([&] { (void)platform::loadPicture(file); }),
                 std::optional<int>(platform::kFileNotFound));
    }

    void programPicturesComeFromTheProgramFolder() {
        put(path("System.dat"), encoded(sample(Qt::yellow), "PNG"));
        platform::setProgramFolderForTests(QDir::toNativeSeparators(dir_->path()));
        // Stored as "System.dat" but asked for in lower case, so the lookup in the program folder
        // must ignore case as well.
        QCOMPARE(platform::programPicture("system.dat").pixelColor(0, 0), QColor(Qt::yellow));
        QCOMPARE(errorOf([] { (void)platform::programPicture("sys.dat"); }),
                 std::optional<int>(platform::kFileNotFound));
    }
};

// QTEST_MAIN, unlike the GUI-less variant, creates a GUI-capable application when Qt Gui is linked
// in.
QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
