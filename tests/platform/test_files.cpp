#include "ErrorNumbers.h"
#include "platform/QtFiles.h"
#ifdef Q_OS_LINUX
#include "platform/FilesPosix.h" // what a replaced file keeps, read while it changes
#endif
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using Permissions = QFileDevice::Permissions;

using testsupport::put;
using testsupport::readFile;

// 2^40 bytes, far above the 3 MiB or so of the largest file read with it, so the size limit of
// readWholeFile() plays no part in those tests.
constexpr qint64 kAnySize = qint64(1) << 40;

// main() sets it between the runs. It matters where a folder is listed during a write: a named
// temporary file shows there, an unnamed one does not.
bool namedPass = false; // the second run, with named temporary files

namespace {

constexpr Permissions kReadOnly =
    QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther; // 0444
// Qt reports the rights of the owner and those of the current user as separate flags. Both are
// set, so that the value can equal what QFileInfo::permissions() gives for a file the test process
// owns.
constexpr Permissions kOwnerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr Permissions kExecutable =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// Access checks that fail for others pass for root.
bool runningAsRoot() {
#ifdef Q_OS_UNIX
    // The effective user counts, not the real one, as access checks go by it.
    return ::geteuid() == 0;
#else
    return false;
#endif
}

// The fixed seed gives the same bytes in each run, so a failure can be repeated. A shorter result
// is the beginning of a longer one.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(1251);
    for (char& b : bytes)
        b = static_cast<char>(generator.bounded(256));
    return bytes;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private:
    // An optional, so that init() can build a new folder in place for each row and cleanup() can
    // destroy it, which deletes the folder with its content.
    std::optional<QTemporaryDir> dir_;
    // Only a path: init() creates no file there, so a test that needs an old file puts it there
    // itself.
    QString target_;

    // Every entry of the work folder, hidden ones too: a leftover temporary file shows here.
    QStringList entries() const { return entriesOf(dir_->path()); }

    // QDir::System is needed to see FIFOs and broken links on Unix. The list comes sorted by name,
    // QDir's default, so it can be compared with a literal list.
    static QStringList entriesOf(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

#ifdef Q_OS_UNIX
    // The temporary file being written in folder, among this process's open files; -1 if none.
    static int temporaryDescriptorIn(const QString& folder) {
        // The links in /proc/self/fd show resolved paths, so the folder must be resolved too. The
        // slash at the end keeps /tmp/ab from matching a file in /tmp/abc.
        const QByteArray prefix = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
        int found = -1;
        // Descriptors of pipes, sockets and unnamed files are links to nothing that exists by that
        // path, and QDir lists such links only with QDir::System.
        for (const QString& entry : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System)) {
            char link[4096];
            const ssize_t n =
                ::readlink(QFile::encodeName("/proc/self/fd/" + entry).constData(), link, sizeof link);
            // readlink() writes no terminating zero, so n gives the length; it is -1 for "." and
            // "..", which are no links. An unnamed file still shows a path inside its folder, so
            // the prefix finds it in both runs.
            if (n > 0 && QByteArray(link, n).startsWith(prefix))
                found = entry.toInt();
        }
        return found;
    }
#endif

    // A folder on a tmpfs, where the space of pieces is reserved; else the work folder.
    QString reservingFolder(const QTemporaryDir& shm) const {
        return shm.isValid() ? shm.path() : dir_->path();
    }

private slots:
    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        target_ = QDir::toNativeSeparators(dir_->filePath("target.pqz"));
    }

    void cleanup() {
        // The write limit lasts beyond the test that set it. It is lifted here and not in the
        // tests, because a failing check leaves a test function at once.
        platform::testing::failWritesAfter(std::nullopt);
        // Let QTemporaryDir remove what a test made read-only.
        QFile::setPermissions(target_, kOwnerReadWrite);
        dir_.reset();
    }

    void writeReplacesTheWholeContent_data() {
        QTest::addColumn<std::optional<QByteArray>>("old");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("new file") << std::optional<QByteArray>() << QByteArray("packed");
        QTest::newRow("longer replaced by shorter")
            << std::optional<QByteArray>(QByteArray(1000, 'x')) << QByteArray("abc");
        QTest::newRow("shorter replaced by longer")
            << std::optional<QByteArray>("abc") << QByteArray(5000, 'y');
        // The old three bytes must go: a write of nothing still empties the file.
        QTest::newRow("replaced by nothing") << std::optional<QByteArray>("abc") << QByteArray();
        QTest::newRow("empty new file") << std::optional<QByteArray>() << QByteArray();
        QTest::newRow("every byte value") << std::optional<QByteArray>("old") << randomBytes(256 * 16);
        // An odd size, 3 MiB and 17 bytes, so that a partial piece remains at the end whatever
        // power of two is written at a time.
        QTest::newRow("several megabytes")
            << std::optional<QByteArray>("old") << randomBytes(3 * 1024 * 1024 + 17);
    }

    void writeReplacesTheWholeContent() {
        QFETCH(std::optional<QByteArray>, old);
        QFETCH(QByteArray, data);
        if (old)
            put(target_, *old);
        platform::writeWholeFile(target_, data);
        // Read once by the test's own helper and once by the platform code, so that a mistake made
        // alike in writing and reading does not cancel out.
        QCOMPARE(readFile(target_), data);
        QCOMPARE(platform::readWholeFile(target_, kAnySize), data);
        QCOMPARE(entries(), QStringList{"target.pqz"});
    }

#ifdef Q_OS_UNIX
    void writeKeepsOrSetsPermissions_data() {
        QTest::addColumn<std::optional<Permissions>>("old");
        QTest::addColumn<std::optional<Permissions>>("given");
        QTest::addColumn<Permissions>("expected");
        // Mode 0640, which is neither the owner-only 0600 of a temporary file nor the usual 0644,
        // so rights that were not carried over show.
        const Permissions kOwnerReadWriteGroupRead = kOwnerReadWrite | QFileDevice::ReadGroup;
        QTest::newRow("existing file keeps its own")
            << std::optional<Permissions>(kOwnerReadWriteGroupRead) << std::optional<Permissions>()
            << kOwnerReadWriteGroupRead;
        QTest::newRow("given ones replace the old")
            << std::optional<Permissions>(kOwnerReadWrite)
            << std::optional<Permissions>(kOwnerReadWrite | kExecutable) << (kOwnerReadWrite | kExecutable);
        QTest::newRow("given ones on a new file")
            << std::optional<Permissions>() << std::optional<Permissions>(kOwnerReadWrite | kExecutable)
            << (kOwnerReadWrite | kExecutable);
    }

    void writeKeepsOrSetsPermissions() {
        QFETCH(std::optional<Permissions>, old);
        QFETCH(std::optional<Permissions>, given);
        QFETCH(Permissions, expected);
        if (old) {
            put(target_, "old");
            QVERIFY(QFile::setPermissions(target_, *old));
        }
        platform::writeWholeFile(target_, "new",
                                 {given ? std::optional(platform::permissionBits(*given)) : std::nullopt});
        QCOMPARE(readFile(target_), QByteArray("new"));
        QCOMPARE(QFileInfo(target_).permissions(), expected);
    }
#endif

    // A temporary file has owner-only rights; a new file must get the ordinary ones.
    void newFileIsNoPrivateTemporary() {
        platform::writeWholeFile(target_, "new");
        const Permissions permissions = QFileInfo(target_).permissions();
        QVERIFY(permissions.testFlags(kOwnerReadWrite));
        QVERIFY(!(permissions & kExecutable));
        // The umask decides whether an ordinary new file gets 0644, 0664 or something else, so the
        // rights are compared with those of a file made next to it and not with a fixed mode.
        put(dir_->filePath("plain"), "plain");
        QCOMPARE(permissions, QFileInfo(dir_->filePath("plain")).permissions());
    }

    // failAfter is the number of bytes that still get through: with 99 of 100 only the last byte
    // fails, and 1536 KiB is half of the 3 MiB in the later-chunk row.
    void failedWriteLeavesTheOldFile_data() {
        QTest::addColumn<std::optional<QByteArray>>("old");
        QTest::addColumn<qint64>("failAfter");
        QTest::addColumn<qsizetype>("size");
        const std::optional<QByteArray> old(randomBytes(4096));
        QTest::newRow("before the first byte") << old << qint64(0) << qsizetype(100);
        QTest::newRow("in the middle") << old << qint64(10) << qsizetype(100);
        QTest::newRow("one byte short") << old << qint64(99) << qsizetype(100);
        QTest::newRow("in a later chunk") << old << qint64(1536 * 1024) << qsizetype(3 * 1024 * 1024);
        QTest::newRow("no old file") << std::optional<QByteArray>() << qint64(10) << qsizetype(100);
    }

    void failedWriteLeavesTheOldFile() {
        QFETCH(std::optional<QByteArray>, old);
        QFETCH(qint64, failAfter);
        QFETCH(qsizetype, size);
        if (old)
            put(target_, *old);
        // Set once the old file is in place, so the limit is spent on the write under test.
        platform::testing::failWritesAfter(failAfter);
        const std::optional<int> error =
            errorOf([&] { platform::writeWholeFile(target_, QByteArray(size, 'n')); });
        QCOMPARE(error, std::optional<int>(platform::kDiskFull));
        // An old file must survive byte for byte with nothing beside it; without one, not even an
        // empty target may appear.
        if (old) {
            QCOMPARE(readFile(target_), *old);
            QCOMPARE(entries(), QStringList{"target.pqz"});
        } else {
            QVERIFY(!QFileInfo::exists(target_));
            QCOMPARE(entries(), QStringList());
        }
    }

    // The other side of the row "one byte short": a limit of 100 lets exactly 100 bytes through,
    // while 99 makes the same write fail.
    void writeWithinTheInjectedLimitSucceeds() {
        put(target_, "old");
        platform::testing::failWritesAfter(100);
        platform::writeWholeFile(target_, QByteArray(100, 'n'));
        QCOMPARE(readFile(target_), QByteArray(100, 'n'));
    }

    void refusedWriteChangesNothing_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("number");
        QTest::newRow("read-only file") << "read-only" << int(platform::kPathFileAccessError);
        QTest::newRow("a folder in place of the file") << "folder" << int(platform::kPathFileAccessError);
        QTest::newRow("missing folder") << "missing folder" << int(platform::kPathNotFound);
        // Here the parent exists but is a file, and the error is the one for a missing path, not
        // the one for refused access.
        QTest::newRow("a file in place of the folder") << "file as folder" << int(platform::kPathNotFound);
        QTest::newRow("empty name") << "empty name" << int(platform::kBadFileName);
#ifdef Q_OS_UNIX
        // A folder's read-only attribute keeps nothing out of it on Windows.
        QTest::newRow("folder without write access")
            << "locked folder" << int(platform::kPathFileAccessError);
#endif
    }

    // Each setup brings about one obstacle, and the folder is listed after that, so the comparison
    // at the end shows only what the refused write itself changed.
    void refusedWriteChangesNothing() {
        QFETCH(QString, setup);
        QFETCH(int, number);
        const QString folder = QDir::toNativeSeparators(dir_->path());
        QString path = target_;
        if (setup == "read-only") {
            put(target_, "old");
            QVERIFY(QFile::setPermissions(target_, kReadOnly));
        } else if (setup == "folder") {
            QVERIFY(QDir(folder).mkdir("target.pqz"));
        } else if (setup == "missing folder") {
            path = QDir::toNativeSeparators(dir_->filePath("missing/target.pqz"));
        } else if (setup == "file as folder") {
            put(target_, "old");
            path = QDir::toNativeSeparators(dir_->filePath("target.pqz/inner"));
        } else if (setup == "empty name") {
            path.clear();
        } else if (setup == "locked folder") {
            if (runningAsRoot())
                QSKIP("root may write into a folder without write bits");
            // Reading and entering stay allowed, as entries() must still list the folder; only
            // creating files in it is forbidden.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QStringList before = entries();
        const std::optional<int> error = errorOf([&] { platform::writeWholeFile(path, "new"); });
        // Given back before the first check, since a failing QCOMPARE leaves the function at once
        // and cleanup() restores the rights of target_ only.
        if (setup == "locked folder")
            QFile::setPermissions(folder, kOwnerReadWrite | QFileDevice::ExeOwner);
        QCOMPARE(error, std::optional<int>(number));
        QCOMPARE(entries(), before);
        // Where target_ is a file at this point, the setup was "read-only" or "file as folder",
        // and both put "old" into it.
        if (QFileInfo(target_).isFile())
            QCOMPARE(readFile(target_), QByteArray("old"));
        QCOMPARE(QFileInfo(target_).isDir(), setup == "folder");
    }

    // A name of the full 255 bytes is made and then replaced, with nothing left beside it.
    void longestNameReplacedTwice() {
        // Each 'n' is one byte in the file name. A temporary name made by adding to this one would
        // have at least 256 bytes, more than file systems with a limit of 255 accept.
        const QString name = QString(255, u'n');
        const QString path = dir_->filePath(name);
        // The first round creates the file, the other two replace it, so both ways of putting a
        // file in place meet the long name.
        for (const QByteArray& content : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
            platform::writeWholeFile(path, content);
            QCOMPARE(readFile(path), content);
        }
        QCOMPARE(entries(), QStringList{name});
    }

#ifdef Q_OS_UNIX
    // The folder is removed while the file is being written: the path is gone, not the file.
    void folderVanishingMeanwhileIsAMissingPath() {
        const QString folder = dir_->filePath("inner");
        QVERIFY(QDir().mkdir(folder));
        std::optional<int> error;
        {
            platform::OutputFile file(platform::nativeName(folder + "/out.pqz"));
            file.write("abc", 3);
            // All bytes are written by now, so commit() is the first step that needs the folder
            // again.
            QVERIFY(QDir(folder).removeRecursively());
            error = errorOf([&] { file.commit(); });
        }
        QCOMPARE(error, std::optional<int>(platform::kPathNotFound));
        QVERIFY(!QFileInfo::exists(folder));
    }
#endif

    // An end of the process that runs no destructors removes the files being written first.
    void pendingTemporaryFilesRemovedOnDemand() {
        put(target_, "old");
        platform::OutputFile file(platform::nativeName(target_),
                                  {std::nullopt, platform::Sync::WhenReplacing});
        file.write("partial", 7);
#ifdef Q_OS_WIN
        const bool named = true; // the system has no unnamed files
#else
        const bool named = namedPass;
#endif
        QCOMPARE(entries().size(), named ? 2 : 1);
        platform::removePendingTemporaryFiles();
        QCOMPARE(entries(), QStringList{"target.pqz"});
        QCOMPARE(readFile(target_), QByteArray("old"));
    }

#ifdef Q_OS_WIN
    // A target another program holds open without sharing cannot be replaced; the new file,
    // already made read-only as asked, must still be removed, and the old one stays.
    void heldTargetLeavesNoReadOnlyTemporary() {
        put(target_, "old");
        const HANDLE held =
            ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(target_).utf16()),
                          GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        std::optional<int> error;
        try {
            platform::writeWholeFile(platform::nativeName(target_), "new", {platform::Permissions(0444)});
        } catch (const platform::RuntimeError& failure) {
            error = failure.number();
        }
        ::CloseHandle(held);
        QVERIFY(error.has_value());
        QCOMPARE(entries(), QStringList{"target.pqz"});
        QCOMPARE(readFile(target_), QByteArray("old"));
    }
#endif

    // An output abandoned before commit() leaves the old file and nothing beside it.
    void uncommittedOutputChangesNothing() {
        put(target_, "old");
        {
            // The inner scope ends the object without commit(), so the checks below see what its
            // destructor left.
            platform::OutputFile file(platform::nativeName(target_));
            file.write("new content", 11);
        }
        QCOMPARE(readFile(target_), QByteArray("old"));
        QCOMPARE(entries(), QStringList{"target.pqz"});
    }

#ifdef Q_OS_UNIX
    // Through a symbolic link the file it names gets the new content, and the link stays a link.
    void writeThroughALinkKeepsTheLink() {
        put(dir_->filePath("real"), "old");
        QVERIFY(QFile::link(dir_->filePath("real"), target_));
        // A plain rename onto target_ would put a regular file where the link was and leave "old"
        // in the file it names.
        platform::writeWholeFile(target_, "new");
        QVERIFY(QFileInfo(target_).isSymLink());
        QCOMPARE(readFile(dir_->filePath("real")), QByteArray("new"));
        QCOMPARE(entries(), (QStringList{"real", "target.pqz"}));
    }

    // An endless input costs the limit and no more, and is refused.
    void endlessInputStopsAtTheLimit() {
        // /dev/zero has no size to report and no end, so only the limit can stop the reading.
        // readAll() answers an input beyond it with an empty result, readWholeFile() with the
        // number for an overflow.
        platform::InputFile zero("/dev/zero");
        QVERIFY(!zero.reportedSize());
        QVERIFY(!platform::readAll(zero, 100000));
        QCOMPARE(errorOf([] { (void)platform::readWholeFile(QStringLiteral("/dev/zero"), 4096); }),
                 std::optional<int>(platform::kOverflow));
    }
#endif

    // Names that are no UTF-8 keep their bytes through the conversion both ways.
    void nativeNamesRoundTrip_data() {
        QTest::addColumn<QByteArray>("native");
        QTest::newRow("ascii") << QByteArray("note.kvr");
        QTest::newRow("utf-8") << QByteArray("\xd0\xb7\xd0\xb0\xd0\xbc.txt");
        QTest::newRow("latin-1") << QByteArray("caf\xe9.txt");
        // 0xD0 opens a two-byte sequence and the name ends there, so the decoder must keep a byte
        // whose partner is missing.
        QTest::newRow("cut sequence") << QByteArray("a\xd0");
        // Two bytes that a lenient decoder would read as "/", which would turn a file name into a
        // path.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
        // These three bytes spell U+DC80, half of a surrogate pair, which UTF-8 does not allow. A
        // conversion that stored a stray byte 0x80 as U+DC80 could not tell the two apart on the
        // way back, so each of the three bytes has to be kept by itself.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb2\x80");
        // One character beyond U+FFFF, which takes two UTF-16 units in a QString and has to become
        // four bytes again.
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x93\x9d");
    }

    void nativeNamesRoundTrip() {
        QFETCH(QByteArray, native);
        const QString name = platform::qtName(platform::bytesView(native));
        QCOMPARE(platform::qtBytes(platform::nativeName(name)), native);
        // Invalid bytes turn into replacement characters in fromUtf8() and come back different, so
        // the condition picks the valid names. Those must also equal the ordinary QString, or they
        // would not match names that come from Qt.
        if (QString::fromUtf8(native).toUtf8() == native)
            QCOMPARE(name, QString::fromUtf8(native));
    }

    void readGivesTheWholeContent_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray(" 100  103 ");
        QTest::newRow("binary, several megabytes") << randomBytes(2 * 1024 * 1024 + 3);
    }

    void readGivesTheWholeContent() {
        QFETCH(QByteArray, content);
        put(target_, content);
        QCOMPARE(platform::readWholeFile(target_, kAnySize), content);
    }

    void refusedRead_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("number");
        QTest::newRow("missing file") << "missing" << int(platform::kFileNotFound);
        QTest::newRow("a folder") << "folder" << int(platform::kPathFileAccessError);
        QTest::newRow("missing folder") << "missing folder" << int(platform::kPathNotFound);
        QTest::newRow("empty name") << "empty name" << int(platform::kBadFileName);
#ifdef Q_OS_UNIX
        // Access lists, not permission bits, keep a reader out on Windows.
        QTest::newRow("file without read access") << "unreadable" << int(platform::kPathFileAccessError);
#endif
    }

    // The setup "missing" needs no branch, as init() leaves target_ uncreated.
    void refusedRead() {
        QFETCH(QString, setup);
        QFETCH(int, number);
        QString path = target_;
        if (setup == "folder") {
            QVERIFY(QDir(dir_->path()).mkdir("target.pqz"));
        } else if (setup == "missing folder") {
            path = QDir::toNativeSeparators(dir_->filePath("missing/target.pqz"));
        } else if (setup == "empty name") {
            path.clear();
        } else if (setup == "unreadable") {
            if (runningAsRoot())
                QSKIP("root reads a file without read bits");
            put(target_, "secret");
            // Only the write bit is left, so opening the file for reading fails although it
            // exists.
            QVERIFY(QFile::setPermissions(target_, QFileDevice::WriteOwner));
        }
        QCOMPARE(errorOf([&] { (void)platform::readWholeFile(path, kAnySize); }), std::optional<int>(number));
    }

    void deleteFileRemovesOnlyFiles_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<std::optional<int>>("number");
        QTest::newRow("existing file") << "file" << std::optional<int>();
        QTest::newRow("missing file") << "missing" << std::optional<int>(platform::kFileNotFound);
        QTest::newRow("a folder") << "folder" << std::optional<int>(platform::kPathFileAccessError);
        // On Unix the rights of the folder decide whether a file can be unlinked, not those of the
        // file, so this refusal has to come from deleteFile() itself.
        QTest::newRow("read-only file") << "readonly" << std::optional<int>(platform::kPathFileAccessError);
    }

    void deleteFileRemovesOnlyFiles() {
        QFETCH(QString, setup);
        QFETCH(std::optional<int>, number);
        if (setup == "file" || setup == "readonly")
            put(target_, "old");
        if (setup == "readonly")
            QVERIFY(QFile::setPermissions(target_, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        else if (setup == "folder")
            QVERIFY(QDir(dir_->path()).mkdir("target.pqz"));
        QCOMPARE(errorOf([&] { platform::deleteFile(target_); }), number);
        QCOMPARE(QFileInfo(target_).isDir(), setup == "folder");
        // A file is left only where deleting was refused for being read-only; in the other setups
        // it was removed or never existed.
        QCOMPARE(QFileInfo(target_).isFile(), setup == "readonly");
    }

    void makeFolderCreatesTheLastLevel_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<int>>("number");
        QTest::newRow("new folder") << ""
                                    << "velmora" << std::optional<int>();
        // A folder that is there already counts as success, so a caller need not look first.
        QTest::newRow("existing folder") << "folder"
                                         << "velmora" << std::optional<int>();
        // Only the last level is made; a missing parent is an error and is not created on the way.
        QTest::newRow("missing parent") << ""
                                        << "missing/velmora" << std::optional<int>(platform::kPathNotFound);
        QTest::newRow("a file in its place")
            << "file"
            << "velmora" << std::optional<int>(platform::kPathFileAccessError);
    }

    void makeFolderCreatesTheLastLevel() {
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(std::optional<int>, number);
        const QString path = QDir::toNativeSeparators(dir_->filePath(name));
        if (setup == "folder")
            QVERIFY(QDir(dir_->path()).mkdir(name));
        else if (setup == "file")
            put(path, "file");
        QCOMPARE(errorOf([&] { platform::makeFolder(path); }), number);
        QCOMPARE(QFileInfo(path).isDir(), !number);
        QCOMPARE(QFileInfo(path).isFile(), setup == "file");
    }

#ifdef Q_OS_LINUX
    // Pieces begun again with a smaller size, as a job does once its input changed under it:
    // the file put in place is of the second size and holds the second bytes.
    void piecesBegunAgainSmallerHoldTheSecondBytes_data() {
        QTest::addColumn<int>("secondSize");
        QTest::newRow("smaller") << (1 << 20) + 5;
        QTest::newRow("begun again with nothing") << 0;
    }

    void piecesBegunAgainSmallerHoldTheSecondBytes() {
        QFETCH(int, secondSize);
        const QTemporaryDir shm(QStringLiteral("/dev/shm/zorvix-test-XXXXXX"));
        const QString target = reservingFolder(shm) + "/again.bin";
        const QByteArray first = randomBytes(3 << 20);
        const QByteArray second = randomBytes(secondSize);
        {
            platform::OutputFile file(platform::nativeName(target),
                                      {std::nullopt, platform::Sync::WhenReplacing});
            file.resize(first.size());
            file.writeAt(first.constData(), first.size(), 0);
            file.resize(second.size());
            file.writeAt(second.constData(), second.size(), 0);
            file.commit();
        }
        QCOMPARE(readFile(target), second);
    }

    // A FIFO is written into.
    void fifoIsWrittenInto() {
        QVERIFY(::mkfifo(QFile::encodeName(target_).constData(), 0600) == 0);
        // A reader first, so that opening the FIFO for writing does not wait.
        const int reader = ::open(QFile::encodeName(target_).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        {
            platform::OutputFile file(platform::nativeName(target_));
            file.write("through", 7);
            file.commit();
        }
        char got[16] = {};
        QCOMPARE(::read(reader, got, sizeof got), ssize_t(7));
        ::close(reader);
        QCOMPARE(QByteArray(got), QByteArray("through"));
        QVERIFY(!QFileInfo(target_).isFile());
    }

    // An input read in place: the bytes at the offset asked for, and a file cut short meanwhile
    // stops nothing but is told by unmap() (zeros were read in its place).
    void mappedInputReadsInPlaceAndTellsACut() {
        const QByteArray content = QByteArray(3 << 20, 'q') + "tail";
        put(target_, content);
        platform::InputFile input(platform::nativeName(target_));
        // Mappings start on page boundaries, so an offset of 5 checks that the pointer is moved to
        // the byte asked for.
        const platform::InputFile::Mapped whole = input.mapAt(5, content.size() - 5);
        if (whole.data == nullptr)
            QSKIP("this system does not read files in place");
        QVERIFY(std::memcmp(whole.data, content.constData() + 5, size_t(content.size() - 5)) == 0);
        QVERIFY(platform::InputFile::unmap(whole));

        const platform::InputFile::Mapped piece = input.mapAt(4096 + 7, content.size() - 4096 - 7);
        QVERIFY(piece.data != nullptr);
        // Read pages let go are read from the file again when touched.
        QVERIFY(platform::InputFile::readMapped(piece, 0, 1 << 20));
        QCOMPARE(piece.data[100], 'q');
        // The piece starts at offset 4103, so with 4096 bytes left in the file all of it lies
        // beyond the end.
        QVERIFY(::truncate(QFile::encodeName(target_).constData(), 4096) == 0);
        // The piece has content.size() - 4103 bytes, so this is its last index, where the final
        // "l" of "tail" stood. volatile makes the compiler really read the memory.
        volatile char last = piece.data[content.size() - 4096 - 8];
        QCOMPARE(last, '\0');
        QVERIFY(!platform::InputFile::readMapped(piece, 0, 4096));
        QVERIFY(!platform::InputFile::unmap(piece));
    }

    // A replaced file keeps its ACL and its extended attributes, and the group bits of its mode
    // stay the ACL's mask (a plain chmod from the old mode would have made them the group's).
    void aclAndAttributesKeptWhenReplaced() {
        put(target_, "old content");
        const QByteArray name = QFile::encodeName(target_);
        QVERIFY(::chmod(name.constData(), 0640) == 0);
        if (::setxattr(name.constData(), "user.origin", "from a camera", 13, 0) != 0)
            QSKIP("this file system keeps no user attributes");
        QProcess acl;
        acl.start("setfacl", {"-m", "u:nobody:rw", target_});
        QVERIFY(acl.waitForFinished());
        if (acl.exitCode() != 0)
            QSKIP("this file system keeps no ACL");
        const auto aclOf = [&] {
            QProcess get;
            get.start("getfacl", {"-c", "-p", target_});
            get.waitForFinished();
            return get.readAllStandardOutput();
        };
        const QByteArray before = aclOf();
        QVERIFY(before.contains("user:nobody:rw-"));
        QVERIFY(before.contains("mask::rw-"));

        platform::writeWholeFile(target_, "new content", {std::nullopt, platform::Sync::WhenReplacing});
        QCOMPARE(readFile(target_), QByteArray("new content"));
        QCOMPARE(aclOf(), before);
        char value[64] = {};
        QCOMPARE(::getxattr(name.constData(), "user.origin", value, sizeof value), ssize_t(13));
        QCOMPARE(QByteArray(value), QByteArray("from a camera"));
        struct stat st {};
        QVERIFY(::stat(name.constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0660)); // the mask's rw, not the group's r
    }

#ifdef Q_OS_LINUX
    // Attributes added while a replaced file's are read (someone tagging it at that moment) make
    // the list longer between asking for its size and reading it: the attributes it has are read
    // all the same, never all dropped.
    void attributesReadWhileTheirListGrows() {
        put(target_, "old content");
        const QByteArray name = QFile::encodeName(target_);
        if (::setxattr(name.constData(), "user.origin", "from a camera", 13, 0) != 0)
            QSKIP("this file system keeps no user attributes");
        // ext4 may hide an attribute from a reader for the moment the others are moved out of the
        // inode to make room, so under load a few reads of this one-attribute file come back empty
        // whatever the reader does (0 to 2 of 3000 seen); a reader that gives up on a list grown
        // meanwhile comes back empty hundreds of times (302 and 595 of 3000 seen).
        const std::string tag = "user." + std::string(200, 't');
        std::atomic<bool> stop{false};
        std::thread tagger([&] {
            while (!stop.load()) {
                (void)::setxattr(name.constData(), tag.c_str(), "x", 1, 0);
                (void)::removexattr(name.constData(), tag.c_str());
            }
        });
        int dropped = 0;
        for (int round = 0; round < 3000; ++round) {
            const platform::files::Attributes read = platform::files::attributesOf(name.toStdString());
            if (read.empty())
                ++dropped;
        }
        stop = true;
        tagger.join();
        QVERIFY2(dropped <= 5,
                 qPrintable(QStringLiteral("%1 of 3000 reads lost every attribute").arg(dropped)));
    }
#endif

    // Another process that cuts the file short or adds to it once it is written, before it is
    // put in place, makes it an I/O error (57): it is never put in place as it then is.
    void fileChangedFromOutsideBeforeCommitIsAnIoError_data() {
        QTest::addColumn<qint64>("changedTo");
        const qint64 size = 3 << 20;
        QTest::newRow("cut by a byte") << size - 1;
        QTest::newRow("cut to nothing") << qint64(0);
        QTest::newRow("grown") << size + 1;
    }

    void fileChangedFromOutsideBeforeCommitIsAnIoError() {
        QFETCH(qint64, changedTo);
        const qint64 size = 3 << 20;
        const QTemporaryDir shm(QStringLiteral("/dev/shm/zorvix-test-XXXXXX"));
        const QString folder = reservingFolder(shm);
        const QString target = folder + "/target.pqz";
        {
            platform::OutputFile file(platform::nativeName(target),
                                      {std::nullopt, platform::Sync::WhenReplacing});
            file.write(randomBytes(size).constData(), size);
            const int fd = temporaryDescriptorIn(folder);
            QVERIFY(fd >= 0);
            QProcess other;
            other.start("truncate",
                        {"-s", QString::number(changedTo),
                         QStringLiteral("/proc/%1/fd/%2").arg(QCoreApplication::applicationPid()).arg(fd)});
            QVERIFY(other.waitForFinished());
            QCOMPARE(other.exitCode(), 0);
            QCOMPARE(errorOf([&] { file.commit(); }), std::optional<int>(platform::kDeviceIoError));
        }
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(entriesOf(folder), QStringList());
    }
#endif
};

// Every case twice: with the unnamed temporary files this system has, and with the named ones
// used where a file system has none.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // One object serves both runs, as init() builds the folder and the path anew for each row.
    TestFiles test;
    int failed = QTest::qExec(&test, argc, argv);
    // Must come after the first run, which is the one that uses unnamed files where the system has
    // them.
    platform::testing::useNamedTemporaryFiles(true);
    namedPass = true;
    failed += QTest::qExec(&test, argc, argv);
    // Both runs count, so a failure in either gives a nonzero exit code. qExec() returns at most
    // 127, so the sum of at most 254 cannot wrap to 0 in an exit status of 8 bits.
    return failed;
}
#include "test_files.moc"
