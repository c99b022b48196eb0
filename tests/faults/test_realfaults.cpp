// Every operation that writes a file, on file systems that really fail: a file-size limit and,
// where the tests may mount one, a small tmpfs filled to the brim. Each time the old file must
// stay byte for byte, no temporary file may be left, and the failure must reach the user as
// error 61.

#include "codec/clsHuffman.h"
#include "compression/PackJob.h"
#include "installer/CopyPlan.h"
#include "notes/NoteFormats.h"
#include "notes/NoteOperations.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/ProgramEnd.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The values pick the row's work in run() and its output in outputOf(); both switches must learn
// about a new operation.
enum class Operation { NoteSave, Pack, Unpack, InstallerCopy };
enum class Fault { FileSizeLimit, FullDisk };
// Where the fault strikes in the output. With a file-size limit the three values become 0, 100 and
// fullSize - 1 bytes; with a full disk, AtZero leaves no free space and InsideFirstBuffer leaves
// 4096 bytes. The data rows never pair AtLastByte with a full disk.
enum class Where { AtZero, InsideFirstBuffer, AtLastByte };

// Builds the text from eight short words picked by a generator with a fixed seed, so equal sizes
// give equal bytes in every call and every run. All of it is ASCII, which lets run() turn it into
// a QString by Latin-1 without loss.
QByteArray textLike(int size) {
    static const QByteArray words[] = {"note ", "file ", "the ", "packed ", "key ", "of ", "\r\n", "a "};
    QByteArray text;
    unsigned seed = 12345;
    while (text.size() < size) {
        // Unsigned arithmetic may wrap, which is wanted here. The index is taken from bit 16
        // upwards because the lowest bits of such a generator repeat after very few steps.
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 8];
    }
    // The last word can overshoot by up to 6 bytes ("packed " has 7), so the text is cut to the
    // exact size.
    return text.left(size);
}

// Hidden and system entries are included so that a leftover temporary file with a dot name shows
// up too, and the order by name makes two listings comparable.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Records what the note windows would show.
class Host : public notes::NoteHost {
public:
    QString note;
    QStringList errors; // "description|number"
    bool closed = false;
    QString noteText() const override { return note; }
    void replaceNoteText(const QString& text) override { note = text; }
    void closeChooser() override { closed = true; }
    void setBusy(bool) override {}
    void setKeyLimit(int) override {}
    void setKeyText(const QString&) override {}
    void showError(const QString& description, const QString& number, bool) override {
        // Trimming the number keeps the comparison with "...|61" free of blanks around it.
        errors << description + u'|' + number.trimmed();
    }
};

// Lowers the file-size limit for as long as the object lives. The limit holds for the whole
// process and every regular file it writes, so the scope should enclose the operation under test
// and nothing else.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // The soft limit alone is lowered. An unprivileged process may raise that again up to the
        // hard limit, which the destructor relies on to put the old value back.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    // A copy would restore the old limit as soon as it was destroyed, while the first object still
    // counted on the lowered one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Where)

class TestRealFaults : public QObject {
    Q_OBJECT

private:
    // Made anew by init() and reset by cleanup(), so every data row starts with an empty folder of
    // its own.
    std::optional<QTemporaryDir> base_;
    QString work_; // where the outputs go: on the small tmpfs for a full disk
    // Set after a successful mount and read by cleanup(), which has to unmount before the folder
    // can be removed.
    bool mounted_ = false;
    platform::fakes::MessageBoxes boxes_;
    // The codes handed to the program-end hook since init(); a row without an installer failure
    // leaves the list empty.
    QList<int> ends_;

    QString inWork(const QString& name) const { return QDir(work_).filePath(name); }
    QString inBase(const QString& name) const { return base_->filePath(name); }

    // The installer package: 14 sources of a few kilobytes each, first and second versions.
    void makePackage(const QByteArray& version) {
        // The package lies beside work_ and not in it, so neither a full small disk nor the
        // recreation of work_ touches the sources. The version prefix makes old and new contents
        // differ from the first byte: "first " gives files of 5006 bytes, "second " of 5007.
        QVERIFY(QDir().mkpath(inBase("package/files")));
        for (const installer::PlanEntry& entry : installer::copyPlan())
            QVERIFY(
                testsupport::writeFile(inBase("package/files/") + entry.source, version + textLike(5000)));
    }

    // Gives false without root or when the mount fails, and the callers then skip the row. The 256
    // KiB must hold one earlier installation: 15 files of 5006 bytes take two 4096-byte pages
    // each, 120 KiB together.
    bool mountSmallDisk(const QString& folder) {
        if (::geteuid() != 0)
            return false;
        return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0;
    }

    // Fills the disk that holds work_, then frees `spare` of it again.
    void fillDisk(qint64 spare) {
        const QByteArray filler = QFile::encodeName(inWork("filler"));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        // Writing whole pages of 4096 bytes makes the filler end on a page boundary, so that
        // cutting it by a multiple of 4096 frees exactly that much.
        const QByteArray page(4096, 'f');
        qint64 size = 0;
        for (;;) {
            const ssize_t put = ::write(fd, page.constData(), size_t(page.size()));
            if (put <= 0)
                break;
            size += put;
        }
        // Tells a full disk from any other reason for the failed write. No call may come between
        // that write and this check, or errno could change.
        QCOMPARE(errno, ENOSPC);
        // With spare 0 the size stays as it is and the disk remains full; with 4096 the last page
        // is given back.
        QVERIFY(::ftruncate(fd, size - spare) == 0);
        ::close(fd);
    }

    // Runs the operation and returns what the user was shown about a failure ("" when none).
    QString run(Operation operation) {
        switch (operation) {
        case Operation::NoteSave: {
            Host host;
            host.note = QString::fromLatin1(textLike(2000));
            // The note must land in work_ as note.kvr, where outputOf() looks for it. The host is
            // new for this call, so its error list holds this save's errors and joins to "" when
            // there are none.
            notes::SaveEncryptedNote({QStringLiteral("note"), QStringLiteral("300"), QString(), work_}, host);
            return host.errors.join(u';');
        }
        // Both directions read their input from base_ and write to work_, so the fault hits the
        // output alone.
        case Operation::Pack:
        case Operation::Unpack: {
            const bool pack = operation == Operation::Pack;
            const compression::PackOutcome outcome = compression::runPackJob(
                pack ? compression::PackDirection::Pack : compression::PackDirection::Unpack,
                platform::nativeName(inBase(pack ? "source.txt" : "source.pqz")),
                platform::nativeName(outputOf(operation)));
            if (outcome.succeeded())
                return QString();
            return platform::qtText(*outcome.failure) + u'|' +
                   platform::qtName(outcome.failedPath.value_or(std::string()));
        }
        case Operation::InstallerCopy: {
            installer::CopyPlan plan(inBase("package"), work_);
            plan.chooseFolder(work_);
            // Boxes from an earlier run are dropped first, so the last one shown belongs to this
            // install. The failure is read from the box and not from an exception, since guarded()
            // stands between the two.
            boxes_.shown.clear();
            platform::guarded([&] { plan.install(); });
            return boxes_.shown.isEmpty() ? QString() : boxes_.shown.last().text;
        }
        }
        return QString();
    }

    // The installer is judged by its program file, the first entry of the plan: a copy that stops
    // at the first failure stops there.
    QString outputOf(Operation operation) const {
        switch (operation) {
        case Operation::NoteSave: return inWork("note.kvr");
        case Operation::Pack: return inWork("out.pqz");
        case Operation::Unpack: return inWork("out.txt");
        case Operation::InstallerCopy: return inWork("velmora/zorvix");
        }
        return QString();
    }

private slots:
    void initTestCase() {
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. The
        // write returns an error that a test can check when that default is not in force.
        platform::prepareFileWrites();
        platform::setMessageBoxes(&boxes_);
        platform::setProgramEnd([this](int code) { ends_ << code; });
    }

    void init() {
        base_.emplace();
        QVERIFY(base_->isValid());
        work_ = inBase("work");
        QVERIFY(QDir().mkdir(work_));
        ends_.clear();
        const QByteArray text = textLike(20000);
        QVERIFY(testsupport::writeFile(inBase("source.txt"), text));
        // The buffer is packed in place: it holds the plain text before the call and the content
        // of source.pqz after it. Unpack rows thus do not depend on the pack job.
        ByteBuffer packed(text.begin(), text.end());
        clsHuffman().EncodeByte(packed, packed.size());
        QVERIFY(testsupport::writeFile(
            inBase("source.pqz"),
            QByteArray(reinterpret_cast<const char*>(packed.data()), qsizetype(packed.size()))));
    }

    void cleanup() {
        // Runs after failed and skipped rows as well. The lazy unmount detaches the disk even
        // while a file on it is still open, and it comes before base_ is reset, because a mount
        // point cannot be removed.
        if (mounted_)
            ::umount2(QFile::encodeName(work_).constData(), MNT_DETACH);
        mounted_ = false;
        base_.reset();
    }

    void cleanupTestCase() {
        // The fake boxes and the hook's lambda belong to this object, so both are taken back
        // before it goes.
        platform::setMessageBoxes(nullptr);
        platform::setProgramEnd({});
    }

    void failedWriteKeepsTheOldFile_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Where>("where");
        QTest::addColumn<bool>("newOutput");
        const std::pair<const char*, Operation> operations[] = {{"note save", Operation::NoteSave},
                                                                {"pack", Operation::Pack},
                                                                {"unpack", Operation::Unpack},
                                                                {"installer copy", Operation::InstallerCopy}};
        const std::pair<const char*, Where> limits[] = {{"at 0 bytes", Where::AtZero},
                                                        {"inside the first buffer", Where::InsideFirstBuffer},
                                                        {"at the last byte", Where::AtLastByte}};
        // Five rows for each of the four operations, and five more for new pack and unpack outputs
        // below: 30 in all.
        for (const auto& [name, operation] : operations) {
            for (const auto& [at, where] : limits)
                QTest::addRow("%s, file-size limit %s", name, at)
                    << operation << Fault::FileSizeLimit << where << false;
            QTest::addRow("%s, full disk", name) << operation << Fault::FullDisk << Where::AtZero << false;
            QTest::addRow("%s, disk full inside the output", name)
                << operation << Fault::FullDisk << Where::InsideFirstBuffer << false;
        }
        // A new pack or unpack output has its space reserved before it is written.
        for (const auto& [name, operation] : {operations[1], operations[2]}) {
            for (const auto& [at, where] : limits)
                QTest::addRow("new %s output, file-size limit %s", name, at)
                    << operation << Fault::FileSizeLimit << where << true;
            QTest::addRow("new %s output, full disk", name)
                << operation << Fault::FullDisk << Where::AtZero << true;
            QTest::addRow("new %s output, disk full inside the output", name)
                << operation << Fault::FullDisk << Where::InsideFirstBuffer << true;
        }
    }

    void failedWriteKeepsTheOldFile() {
        QFETCH(Operation, operation);
        QFETCH(Fault, fault);
        QFETCH(Where, where);
        QFETCH(bool, newOutput);

        // The size of a good output, for a limit at its last byte.
        if (operation == Operation::InstallerCopy)
            makePackage("first ");
        // The trial run shows that the operation works without a fault and gives the size from
        // which the last-byte limit is derived.
        QCOMPARE(run(operation), QString());
        const qint64 fullSize = QFileInfo(outputOf(operation)).size();
        // An output above 4096 bytes guarantees that the 100-byte limit and the single spare page
        // both run out inside it.
        QVERIFY(fullSize > 4096);

        if (fault == Fault::FullDisk) {
            QVERIFY(QDir(work_).removeRecursively() && QDir().mkdir(work_));
            mounted_ = mountSmallDisk(work_);
            if (!mounted_)
                QSKIP("mounting a tmpfs needs root");
        }
        // The old files: for the installer a whole earlier installation.
        if (operation == Operation::InstallerCopy) {
            // The fresh tmpfs lacks the trial installation, so the first version is installed
            // there again; under a size limit the trial run's files serve as the old ones. The
            // package then changes to the second version, so that any replaced file would show.
            if (fault == Fault::FullDisk)
                QCOMPARE(run(operation), QString());
            makePackage("second ");
        } else if (newOutput) {
            QFile::remove(outputOf(operation));
        } else {
            QVERIFY(testsupport::writeFile(outputOf(operation), "the old file, the only copy"));
        }
        const QByteArray old = testsupport::readFile(outputOf(operation));
        // The disk is filled after the old files are in place, since they need room, and before
        // the listing below, so that the filler counts as an entry that was there already.
        if (fault == Fault::FullDisk)
            fillDisk(where == Where::AtZero ? 0 : 4096);
        const QStringList before = entriesOf(QFileInfo(outputOf(operation)).path());

        QString shown;
        if (fault == Fault::FileSizeLimit) {
            const rlim_t limit = where == Where::AtZero              ? 0
                                 : where == Where::InsideFirstBuffer ? 100
                                                                     : rlim_t(fullSize - 1);
            // The guard ends with this block, so the checks below and the test log are not held to
            // the limit.
            FileSizeLimit guard(limit);
            shown = run(operation);
        } else {
            shown = run(operation);
        }

        if (newOutput)
            QVERIFY(!QFileInfo::exists(outputOf(operation)));
        else
            QCOMPARE(testsupport::readFile(outputOf(operation)), old);
        QCOMPARE(entriesOf(QFileInfo(outputOf(operation)).path()), before);
        // An exceeded file-size limit and a full disk are expected to read the same to the user,
        // so one description serves for both faults.
        const QString diskFull = platform::standardDescription(platform::kDiskFull);
        switch (operation) {
        case Operation::NoteSave: QCOMPARE(shown, diskFull + "|61"); break;
        case Operation::Pack:
        case Operation::Unpack: QCOMPARE(shown, diskFull + u'|' + outputOf(operation)); break;
        case Operation::InstallerCopy:
            QCOMPARE(shown, QStringLiteral("Ошибка выполнения '61':\n\n") + diskFull + u'\n' +
                                QDir::toNativeSeparators(outputOf(operation)));
            // One failure ends the program once, with code 1; the successful runs before it must
            // not have added a code.
            QCOMPARE(ends_, QList<int>{1});
            break;
        }
    }

    // A new output that takes the very last byte the limit or the disk allows is written whole,
    // its space reserved first where the file system keeps reserved space (a tmpfs does).
    void newOutputThatJustFitsIsWritten_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Fault>("fault");
        QTest::addRow("pack, file-size limit at its size") << Operation::Pack << Fault::FileSizeLimit;
        QTest::addRow("unpack, file-size limit at its size") << Operation::Unpack << Fault::FileSizeLimit;
        QTest::addRow("pack, disk with just its room") << Operation::Pack << Fault::FullDisk;
        QTest::addRow("unpack, disk with just its room") << Operation::Unpack << Fault::FullDisk;
    }

    void newOutputThatJustFitsIsWritten() {
        QFETCH(Operation, operation);
        QFETCH(Fault, fault);
        QCOMPARE(run(operation), QString());
        const QByteArray good = testsupport::readFile(outputOf(operation));
        QVERIFY(good.size() > 4096);
        QVERIFY(QDir(work_).removeRecursively() && QDir().mkdir(work_));
        QString shown;
        if (fault == Fault::FileSizeLimit) {
            // The limit equals the output's size: writing N bytes is allowed, and one byte more
            // would fail.
            FileSizeLimit guard(rlim_t(good.size()));
            shown = run(operation);
        } else {
            mounted_ = mountSmallDisk(work_);
            if (!mounted_)
                QSKIP("mounting a tmpfs needs root");
            // The spare room is the size rounded up to whole pages, as a tmpfs hands them out:
            // 20000 bytes become 20480, and 8192 stay 8192.
            fillDisk((good.size() + 4095) / 4096 * 4096);
            shown = run(operation);
        }
        QCOMPARE(shown, QString());
        QCOMPARE(testsupport::readFile(outputOf(operation)), good);
    }
};

QTEST_GUILESS_MAIN(TestRealFaults)
#include "test_realfaults.moc"
