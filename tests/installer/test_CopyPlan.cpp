/*
 * Checks the installer's copy plan on real files: its entries and order, the folders it makes,
 * what it copies, and what it leaves behind after a failure. Most cases build a package with
 * PlanFolders, then take a CopyPlan through prepare(), chooseFolder() and install(), in that
 * order, and compare the resulting file tree with an expected map. Errors come back as numbers
 * through errorOf(), where 0 means that nothing was thrown. On Unix, planted links, FIFOs, sockets
 * and devices are tried too; cases that need root skip themselves or, where they can, use ordinary
 * permissions instead.
 */
#include "PlanFolders.h"

#include "installer/CopyPlan.h"
#include "platform/Paths.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <grp.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using installer::CopyPlan;
using installer::PlanEntry;
using platform::RuntimeError;

namespace {

// Only a RuntimeError is turned into a number; any other exception passes through to the caller.
// On success path is left as it was, so a caller that reuses a string should expect its old value.
int errorOf(const std::function<void()>& work, QString* path = nullptr) {
    try {
        work();
    } catch (const RuntimeError& error) {
        if (path)
            *path = platform::qtName(error.path());
        return error.number();
    }
    return 0;
}

#ifdef Q_OS_UNIX
// Serves as user and group number alike. The calls that take it work on bare numbers, so no
// account of that id has to exist.
constexpr uid_t kNobody = 65534;

// Plants what kind names at path: a FIFO, a listening socket or a character device (the null
// device's numbers, which takes every byte without complaint).
bool plant(const QString& kind, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (kind == "FIFO")
        return ::mkfifo(name.constData(), 0666) == 0;
    if (kind == "device")
        return ::mknod(name.constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array and needs room for the closing zero, so a name as long as the
    // array is already too long. On Linux, with 108 bytes, a name of 107 still fits.
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() is what creates the socket file at the path. The conditions stop at the first
    // failure, so no later call gets a bad descriptor.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(fd, 1) == 0;
    return bound; // left open, as a server's would be, until the test ends
}

// Gives the folder and everything below it to user, as owner and group. lchown() changes a link
// itself and not what it points to, and the folder is handled separately because the iterator
// lists just its contents.
void chownTree(const QString& folder, uid_t user) {
    const auto own = [&](const QString& path) {
        (void)::lchown(QFile::encodeName(path).constData(), user, user);
    };
    own(folder);
    // The System filter is what makes Qt list FIFOs, sockets and devices; without it a planted one
    // would keep root as its owner.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}

// Runs work in a child process, as user (root stays root), and gives what it threw, with the
// path named, or 0; -1 when it had not ended after timeoutMs (it is killed then).
int errorInChild(uid_t user, int timeoutMs, const std::function<void()>& work, QString* path) {
    // Two ways lead back from the child: the path goes through the pipe, the error number through
    // the exit status. That status keeps 8 bits, so 75 arrives whole but 256 would read as 0.
    // Besides the child's number the result can be -2 for no pipe, -1 for a timeout, -3 for a
    // child ended by a signal, and 100 when it could not change its user.
    int channel[2];
    if (::pipe(channel) != 0)
        return -2;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Groups go first and the user last: once setuid() has given up root, the other two calls
        // would be refused.
        if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(100);
        QString named;
        // The child must not return into the test. It leaves through _exit(), which runs no
        // destructors, so the temporary folder stays there for the parent to check.
        const int error = errorOf(work, &named);
        const QByteArray bytes = named.toUtf8();
        (void)!::write(channel[1], bytes.constData(), std::size_t(bytes.size()));
        ::_exit(error);
    }
    ::close(channel[1]);
    // The parent's own writing end has to be closed by now. While it was open, read() would not
    // report the end of the data after the child had gone.
    pollfd end{channel[0], POLLIN, 0};
    QByteArray named;
    for (;;) {
        // The child writes once, just before it ends, so this wait covers the whole of its work.
        // Its exit also wakes poll(), as a hang-up, and the read below then gives 0. After a
        // timeout the child is killed and waited for, so that it neither stays blocked nor remains
        // as a zombie.
        if (::poll(&end, 1, timeoutMs) <= 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(channel[0]);
            return -1;
        }
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        named.append(buffer, qsizetype(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (path)
        *path = QString::fromUtf8(named);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}
#endif

} // namespace

// The copy plan against real temporary folders.
class TestCopyPlan : public QObject {
    Q_OBJECT

private slots:
    void planHasItsEntriesInOrder() {
        QStringList sources, targets;
        for (const PlanEntry& entry : installer::copyPlan()) {
            sources << entry.source;
            targets << entry.target;
        }
        const QString program = installer::mainProgramName();
        QStringList expected = {program};
#ifndef Q_OS_WIN
        expected << QStringLiteral("zorvix-gui.so");
#endif
        // Thirteen data files follow the program, which makes 14 entries, or 15 with the library.
        // The numbers 3 and 4 do not occur.
        expected << QStringList({"sys.dat", "sys1.dat", "sys2.dat", "sys5.dat", "sys6.dat", "sys7.dat",
                                 "sys8.dat", "sys9.dat", "sys10.dat", "sys11.dat", "sys12.dat", "sys13.dat",
                                 "system.dat"});
        QCOMPARE(sources, expected);
        QCOMPARE(sources.size(), kPlanEntries);
        // Every entry but the last keeps its name. The last one changes case on the way, from
        // system.dat to System.dat, and later tests depend on that.
        QCOMPARE(targets.mid(0, kPlanEntries - 1), sources.mid(0, kPlanEntries - 1));
        QCOMPARE(targets.last(), QStringLiteral("System.dat"));
        // Each entry counts 17, so 15 entries give 255 and 14 give 238.
        QCOMPARE(installer::progressMaximum(), kPlanMaximum);
#ifdef Q_OS_WIN
        QCOMPARE(program, QStringLiteral("zorvix.exe"));
        QCOMPARE(installer::defaultFolder(), QStringLiteral("c:\\Program Files\\zorvyx"));
#else
        // The folder is spelled zorvyx and the program zorvix; the two strings differ and are
        // compared as they stand.
        QCOMPARE(program, QStringLiteral("zorvix"));
        QCOMPARE(installer::defaultFolder(), QDir::homePath() + "/zorvyx");
#endif
    }

    void targetFolderHasOneSeparatorBeforeVelmora_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("target");
#ifdef Q_OS_WIN
        QTest::newRow("drive root") << "C:\\"
                                    << "C:\\velmora\\";
        QTest::newRow("folder") << "c:\\Program Files\\zorvyx"
                                << "c:\\Program Files\\zorvyx\\velmora\\";
#else
        QTest::newRow("root") << "/"
                              << "/velmora/";
        QTest::newRow("folder") << "/home/user/zorvyx"
                                << "/home/user/zorvyx/velmora/";
        QTest::newRow("mount point with separator") << "/media/stick/"
                                                    << "/media/stick/velmora/";
#endif
    }

    void targetFolderHasOneSeparatorBeforeVelmora() {
        QFETCH(QString, chosen);
        QFETCH(QString, target);
        // This is a check on the text of the path alone: the folders named in the rows are not
        // created here.
        QCOMPARE(installer::targetFolderOf(chosen), target);
    }

    void prepareMakesTheDefaultFolder_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("error");
        QTest::newRow("missing: created") << "missing" << 0;
        QTest::newRow("left by an earlier run: kept as it is") << "existing" << 0;
        QTest::newRow("parent missing") << "no parent" << int(platform::kPathNotFound);
        QTest::newRow("a file in its place") << "file" << int(platform::kPathFileAccessError);
#ifdef Q_OS_UNIX
        // A folder's read-only attribute does not keep anything out of it on Windows.
        QTest::newRow("parent read-only") << "read-only parent" << int(platform::kPathFileAccessError);
#endif
    }

    void prepareMakesTheDefaultFolder() {
        QFETCH(QString, situation);
        QFETCH(int, error);
        PlanFolders folders;
        const QString parent = folders.path("Program Files");
        QString folder = parent + "/zorvyx";
        // Leaving out the parent shows that prepare() makes the last folder of the path and not
        // the missing ones above it.
        if (situation != "no parent")
            QVERIFY(QDir().mkdir(parent));
        if (situation == "existing") {
            QVERIFY(QDir().mkdir(folder));
            // The file lets the tree comparison at the end prove that an existing folder is not
            // emptied.
            QVERIFY(testsupport::writeFile(folder + "/kept.txt", "kept"));
        } else if (situation == "file") {
            QVERIFY(testsupport::writeFile(folder, "not a folder"));
        }
#ifdef Q_OS_UNIX
        // Root passes every permission check, so as root the parent is a read-only mount instead.
        bool mounted = false;
        // Declared after folders, so it runs before that object's destructor: the mount is gone by
        // the time the temporary folder is removed. It reads mounted at the end of the scope and
        // thus covers the early returns of failed checks too.
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount(QFile::encodeName(parent).constData());
        });
        if (situation == "read-only parent") {
            if (geteuid() == 0) {
                // Creating a folder here fails because the file system is read-only, while the
                // other branch fails for lack of permission. Both are expected to give the same
                // error.
                mounted = ::mount("tmpfs", QFile::encodeName(parent).constData(), "tmpfs", MS_RDONLY,
                                  "size=64k") == 0;
                if (!mounted)
                    QSKIP("no read-only mount could be made here");
            } else {
                QVERIFY(QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            }
        }
#endif

        // No sources are made in this test, so prepare() has to manage without a package.
        CopyPlan plan(folders.package(), folder);
        QString named;
        QCOMPARE(errorOf([&] { plan.prepare(); }, &named), error);
        if (error != 0) {
            QCOMPARE(named, folder); // the failure box shows which folder could not be made
            return;
        }
        QVERIFY(QFileInfo(folder).isDir());
        // Until chooseFolder() is called, the default folder counts as the chosen one.
        QCOMPARE(plan.chosenFolder(), folder);
        QCOMPARE(plan.targetFolder(), folder + QDir::toNativeSeparators("/velmora/"));
        QCOMPARE(plan.counter(), 0);
        // The tree holds files and no folders, so this shows that prepare() has copied nothing
        // yet.
        QCOMPARE(PlanFolders::tree(folder).keys(),
                 situation == "existing" ? QStringList{"kept.txt"} : QStringList());
    }

    void readOnlyPackageInstallsTwice() {
        PlanFolders folders;
        QVERIFY(folders.makeSources());
        const QDir files(folders.files());
        for (const QString& name : files.entryList(QDir::Files)) {
            const bool program = name == installer::mainProgramName();
            // Every source loses its write permission, and the program alone keeps the right to be
            // executed.
            QVERIFY(QFile::setPermissions(
                files.filePath(name),
                QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup |
                    (program ? QFileDevice::ExeOwner | QFileDevice::ExeUser : QFileDevice::Permissions())));
        }
        const QString chosen = folders.path("chosen");
        QVERIFY(QDir().mkdir(chosen));
        // The second round is the real check. If the copies had taken over the read-only state, it
        // would be refused, as a read-only target is in
        // failureStopsAtTheEntryAndKeepsTheEarlierOnes.
        for (int run = 0; run < 2; ++run) {
            CopyPlan plan(folders.package(), folders.path("default"));
            plan.prepare();
            plan.chooseFolder(chosen);
            // An empty function is allowed as the progress callback; the counter moves all the
            // same.
            QCOMPARE(errorOf([&] { plan.install({}); }), 0);
            QCOMPARE(plan.counter(), kPlanMaximum);
        }
        const QFileInfo program(chosen + "/velmora/" + installer::mainProgramName());
        QVERIFY(program.isExecutable());
        QVERIFY(program.permissions() & QFileDevice::WriteOwner);
    }

    void installCopiesTheEntriesInOrderWhole() {
        PlanFolders folders;
        QVERIFY(folders.makeSources());
        const QString chosen = folders.path("chosen");
        QVERIFY(QDir().mkdir(chosen));
        CopyPlan plan(folders.package(), folders.path("default"));
        plan.prepare();
        plan.chooseFolder(chosen);

        const QList<PlanEntry>& entries = installer::copyPlan();
        QList<int> counters;
        // The callback runs within install(), after an entry is finished and before its counter is
        // recorded here. The length of the list is therefore the index of that entry: on the first
        // call it is 0, so target 0 must exist and target 1 must not. A failed check leaves just
        // the lambda, before the append, so the comparison of the counters fails as well.
        plan.install([&](int counter) {
            // Exactly the entries up to this one are there when the counter steps.
            const int done = int(counters.size());
            for (int i = 0; i < entries.size(); ++i)
                QVERIFY(QFileInfo::exists(plan.targetPath(entries[i])) == (i <= done));
            counters.append(counter);
        });
        QCOMPARE(counters, planCounters());
        QCOMPARE(plan.counter(), kPlanMaximum);

        QMap<QString, QByteArray> expected;
        // The expected map is keyed by target name and filled from the sources, so a wrong name, a
        // wrong content and an extra file all make the comparison fail.
        for (const PlanEntry& entry : entries)
            expected.insert("velmora/" + entry.target, testsupport::readFile(plan.sourcePath(entry)));
        QCOMPARE(PlanFolders::tree(chosen), expected);

        const QFileInfo program(chosen + "/velmora/" + installer::mainProgramName());
        // The copy has the source's permissions plus the owner's right to write. Qt reports the
        // rights of the current user as separate flags, which is why WriteUser is added beside
        // WriteOwner.
        QCOMPARE(program.permissions(),
                 QFileInfo(folders.files() + "/" + installer::mainProgramName()).permissions() |
                     QFileDevice::WriteOwner | QFileDevice::WriteUser);
        QVERIFY(program.isExecutable());
        // The main program asks for "system.dat" and must find what arrived as "System.dat"
        // (on Windows the file system itself finds it, under the name it has).
        QVERIFY(QFileInfo::exists(platform::resolveCaseInsensitive(chosen + "/velmora/system.dat")));
        // The folder listing gives the name as it is stored. Asking whether the file exists would
        // not tell the two spellings apart on a file system that ignores case.
        QVERIFY(QDir(chosen + "/velmora").entryList(QDir::Files).contains(QStringLiteral("System.dat")));
#ifdef Q_OS_UNIX
        QCOMPARE(QFileInfo(platform::resolveCaseInsensitive(chosen + "/velmora/system.dat")).fileName(),
                 QStringLiteral("System.dat"));
#endif
        // prepare() has made the default folder, but after another choice nothing may be put into
        // it.
        QVERIFY(QDir(folders.path("default")).isEmpty());
    }

    void installTwiceReplacesEveryFileAndNothingElse() {
        PlanFolders folders;
        QVERIFY(folders.makeSources("first"));
        const QString chosen = folders.path("chosen");
        // The velmora folder is there before the first run, so install() must accept an existing
        // one and leave the files it does not know alone.
        QVERIFY(QDir().mkpath(chosen + "/velmora"));
        QVERIFY(testsupport::writeFile(chosen + "/mine.txt", "the user's"));
        QVERIFY(testsupport::writeFile(chosen + "/velmora/notes.kvr", "left alone"));

        // The first round installs and the second replaces, with contents of another length. Each
        // round uses a plan of its own, so its counter starts from 0 again.
        for (const QByteArray& version : {QByteArray("first"), QByteArray("second, longer than the first")}) {
            QVERIFY(folders.makeSources(version));
            CopyPlan plan(folders.package(), folders.path("default"));
            plan.prepare();
            plan.chooseFolder(chosen);
            plan.install();
            QCOMPARE(plan.counter(), kPlanMaximum);
        }
        QVERIFY(folders.makeSources("second, longer than the first"));
        QMap<QString, QByteArray> expected{{"mine.txt", "the user's"}, {"velmora/notes.kvr", "left alone"}};
        for (const PlanEntry& entry : installer::copyPlan())
            expected.insert("velmora/" + entry.target,
                            testsupport::readFile(folders.files() + "/" + entry.source));
        QCOMPARE(PlanFolders::tree(chosen), expected);
    }

    void chosenFolderEndingWithASeparatorGetsVelmoraDirectlyBelow() {
        PlanFolders folders;
        QVERIFY(folders.makeSources());
        const QString drive = folders.path("drive") + "/";
        QVERIFY(QDir().mkdir(drive));
        CopyPlan plan(folders.package(), folders.path("default"));
        plan.prepare();
        plan.chooseFolder(drive);
        QCOMPARE(plan.targetFolder(), drive + QDir::toNativeSeparators("velmora/"));
        plan.install();
        // Unix opens a path with a doubled separator just as well, so the installation alone would
        // not reveal one and the text has to be checked.
        QVERIFY(!plan.targetPath(installer::copyPlan().first()).contains(QStringLiteral("//")));
        QCOMPARE(PlanFolders::tree(drive).size(), kPlanEntries);
        QVERIFY(QFileInfo::exists(drive + "velmora/System.dat"));
    }

    void failureStopsAtTheEntryAndKeepsTheEarlierOnes_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("complete"); // entries copied before the failure
        // Entries 0 to 2 have their source and entry 3 does not, so three are complete and the
        // counter stands at 51.
        QTest::newRow("only the first three sources") << "three sources" << int(platform::kFileNotFound) << 3;
        // The index of an entry is also the number of entries before it. For sys5.dat that is 5
        // with the library in the plan, a counter of 85, and 4 without it, a counter of 68.
        QTest::newRow("read-only sys5.dat target")
            << "read-only sys5.dat" << int(platform::kPathFileAccessError) << planIndex("sys5.dat");
        QTest::newRow("read-only main program")
            << "read-only program" << int(platform::kPathFileAccessError) << 0;
        QTest::newRow("a file named velmora") << "velmora file" << int(platform::kPathFileAccessError) << 0;
    }

    void failureStopsAtTheEntryAndKeepsTheEarlierOnes() {
        QFETCH(QString, situation);
        QFETCH(int, error);
        QFETCH(int, complete);
        PlanFolders folders;
        QVERIFY(folders.makeSources());
        const QList<PlanEntry>& entries = installer::copyPlan();
        const QString chosen = folders.path("chosen");
        const QString velmora = chosen + "/velmora";
        QVERIFY(QDir().mkdir(chosen));
        QMap<QString, QByteArray> before;
        if (situation == "three sources") {
            for (int i = 3; i < entries.size(); ++i)
                QVERIFY(QFile::remove(folders.files() + "/" + entries[i].source));
        } else if (situation == "velmora file") {
            // A file holds the name that the target folder needs, so the install fails before its
            // first entry.
            QVERIFY(testsupport::writeFile(velmora, "in the way"));
            before.insert("velmora", "in the way");
        } else {
            const QString blocked =
                situation == "read-only program" ? entries[0].target : QStringLiteral("sys5.dat");
            QVERIFY(QDir().mkdir(velmora));
            QVERIFY(testsupport::writeFile(velmora + "/" + blocked, "old and read-only"));
            // The file is read-only but its folder stays writable, so the refusal has to come from
            // the target's own permissions.
            QVERIFY(QFile::setPermissions(velmora + "/" + blocked,
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            before.insert("velmora/" + blocked, "old and read-only");
        }

        CopyPlan plan(folders.package(), folders.path("default"));
        plan.prepare();
        plan.chooseFolder(chosen);
        QList<int> counters;
        QCOMPARE(errorOf([&] { plan.install([&](int counter) { counters.append(counter); }); }), error);
        // The failing entry does not move the counter, which stays at the sum of the finished
        // ones, and the callback has been called once for each of those.
        QCOMPARE(plan.counter(), 17 * complete);
        QCOMPARE(counters.size(), complete);

        // The entries before the failing one are whole; the failing target is as it was; no
        // half-written or temporary file is left.
        QMap<QString, QByteArray> expected = before;
        for (int i = 0; i < complete; ++i)
            expected.insert("velmora/" + entries[i].target,
                            testsupport::readFile(plan.sourcePath(entries[i])));
        QCOMPARE(PlanFolders::tree(chosen), expected);
    }

#ifdef Q_OS_UNIX
    // Whoever can write into the chosen folder can plant links there; the installer, often run
    // as root, writes nothing through them: a link where a file goes is replaced by the file,
    // a link in the place of a folder it makes is refused with 75 naming the link.
    void plantedLinksAreNeverFollowed_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("refused"); // the link named by the failure, relative; "" for none
        QTest::newRow("file link to someone's file") << "sys5.dat -> file"
                                                     << "";
        QTest::newRow("file link to nothing") << "zorvix -> nothing"
                                              << "";
        QTest::newRow("file link to a folder") << "System.dat -> folder"
                                               << "";
        QTest::newRow("velmora a link to a folder") << "velmora -> folder"
                                                    << "chosen/velmora";
        QTest::newRow("velmora a link to nothing") << "velmora -> nothing"
                                                   << "chosen/velmora";
        QTest::newRow("default folder it makes a link") << "default -> folder"
                                                        << "default";
    }
#endif

#ifdef Q_OS_UNIX
    void plantedLinksAreNeverFollowed() {
        QFETCH(QString, situation);
        QFETCH(QString, refused);
        PlanFolders folders;
        QVERIFY(folders.makeSources());
        const QString chosen = folders.path("chosen");
        const QString outside = folders.path("outside");
        QVERIFY(QDir().mkpath(chosen + "/velmora"));
        QVERIFY(QDir().mkpath(outside + "/folder"));
        QVERIFY(testsupport::writeFile(outside + "/file", "someone else's file"));
        // A change of owner made through the link would show afterwards, since the installer runs
        // as root here and the file belongs to another user.
        if (geteuid() == 0) // owned by someone else, as the files such a link aims at would be
            QVERIFY(::chown(QFile::encodeName(outside + "/file").constData(), 65534, 65534) == 0);
        // Taken before the link is planted, as the state that must come out unchanged.
        const QMap<QString, QByteArray> outsideBefore = PlanFolders::tree(outside);

        // The row's text is split at the arrow: "sys5.dat -> file" plants velmora/sys5.dat, which
        // points to outside/file. The aim "nothing" is never created, so such a link dangles.
        const QString name = situation.section(" -> ", 0, 0);
        const QString aim = outside + "/" + situation.section(" -> ", 1);
        QString link = chosen + "/velmora/" + (name == "zorvix" ? installer::mainProgramName() : name);
        if (name == "velmora") {
            // The folder made above has to go first, as the link takes its place.
            QVERIFY(QDir(chosen + "/velmora").removeRecursively());
            link = chosen + "/velmora";
        } else if (name == "default") {
            link = folders.path("default");
        }
        QVERIFY(QFile::link(aim, link));

        CopyPlan plan(folders.package(), folders.path("default"));
        QString named;
        // The link in place of the default folder is refused here already, and install() is then
        // not tried. In the other rows prepare() succeeds and the links are met during the
        // install.
        int error = errorOf([&] { plan.prepare(); }, &named);
        if (error == 0) {
            plan.chooseFolder(chosen);
            error = errorOf([&] { plan.install(); }, &named);
        }
        // A file created through a dangling link would turn up as outside/nothing and make the
        // trees differ.
        QCOMPARE(PlanFolders::tree(outside), outsideBefore);
        // The tree compares contents alone, so the owner is checked separately.
        QCOMPARE(QFileInfo(outside + "/file").ownerId(), geteuid() == 0 ? 65534u : geteuid());
        if (!refused.isEmpty()) {
            QCOMPARE(error, int(platform::kPathFileAccessError));
            QCOMPARE(named, folders.path(refused));
            QVERIFY(QFileInfo(link).isSymLink()); // refused, not removed
            return;
        }
        QCOMPARE(error, 0);
        QCOMPARE(plan.counter(), kPlanMaximum);
        // The name must now be a file of its own. Reading it through a surviving link would give
        // the right content as well.
        QVERIFY(!QFileInfo(link).isSymLink());
        QMap<QString, QByteArray> expected;
        for (const PlanEntry& entry : installer::copyPlan())
            expected.insert("velmora/" + entry.target, testsupport::readFile(plan.sourcePath(entry)));
        QCOMPARE(PlanFolders::tree(chosen), expected);
    }

    // Whatever is planted where a file goes that is not a regular file is refused with 75 naming
    // it, and looked at without opening it: a FIFO without a reader would hold the open for
    // ever, one with a reader, or a device, would take the program and nothing be installed.
    void plantedNonFilesAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asRoot");
        for (const char* kind : {"FIFO", "socket", "device"}) {
            QTest::newRow(qPrintable(QString("%1, root").arg(kind))) << QString(kind) << true;
            QTest::newRow(qPrintable(QString("%1, a normal user").arg(kind))) << QString(kind) << false;
        }
    }

    void plantedNonFilesAreRefused() {
        QFETCH(QString, kind);
        QFETCH(bool, asRoot);
        if (geteuid() != 0)
            QSKIP("planting a device node and becoming another user take root");
        PlanFolders folders;
        QVERIFY(folders.makeSources());
        const QString chosen = folders.path("chosen");
        QVERIFY(QDir().mkpath(chosen + "/velmora"));
        // An entry from the middle of the plan is taken, so the ones before it can show that the
        // install got that far.
        const QString planted = chosen + "/velmora/sys5.dat";
        QVERIFY(plant(kind, planted));
        // The temporary folder is open to its owner alone, so the whole tree is handed over from
        // the root down; otherwise the other user could not even reach the package. It happens
        // after the planting, so the planted entry changes hands too.
        if (!asRoot)
            chownTree(folders.root.path(), kNobody);

        CopyPlan plan(folders.package(), folders.path("default"));
        QString named;
        QElapsedTimer timer;
        timer.start();
        // The install runs in a child because opening a FIFO can block without end; there it can
        // be killed after 5 seconds while the test goes on.
        const int error = errorInChild(
            asRoot ? 0 : kNobody, 5000,
            [&] {
                plan.prepare();
                plan.chooseFolder(chosen);
                plan.install();
            },
            &named);
        qInfo("%s: the install ended after %lld ms", qPrintable(kind), qint64(timer.elapsed()));
        // The child worked on its own copy of the plan, so the choice made there is unknown here.
        // It is repeated for the target paths asked for below.
        plan.chooseFolder(chosen);
        QVERIFY2(error != -1, "the installer was still blocked after 5 s");
        QCOMPARE(error, int(platform::kPathFileAccessError));
        QCOMPARE(named, planted);
        // The entries before it are installed, and what was planted is still there, untouched.
        const QFileInfo still(planted);
        // The entry is judged by its type and not read, since reading a FIFO would block the test.
        QVERIFY(still.exists() && !still.isFile());
        const QList<PlanEntry>& entries = installer::copyPlan();
        for (int i = 0; i < planIndex("sys5.dat"); ++i)
            QCOMPARE(testsupport::readFile(plan.targetPath(entries[i])),
                     testsupport::readFile(plan.sourcePath(entries[i])));
    }

    // A home folder whose name is no UTF-8 is where the default folder goes, byte for byte.
    void defaultFolderKeepsTheHomeFoldersBytes() {
        PlanFolders folders;
        QVERIFY(folders.makeSources());
        // The bytes 0xff and 0xfe occur nowhere in UTF-8, so this name cannot pass through an
        // ordinary decoding unchanged.
        const QByteArray home = QFile::encodeName(folders.root.path()) + "/h\xff\xfe";
        QVERIFY(::mkdir(home.constData(), 0755) == 0);
        const QByteArray saved = qgetenv("HOME");
        // HOME is changed for the one call that reads it and put back before anything else runs.
        qputenv("HOME", home);
        const QString folder = installer::defaultFolder();
        qputenv("HOME", saved);
        // Turning the folder back into its native name must give the very bytes of HOME, whatever
        // form they have inside the QString.
        QCOMPARE(QByteArray::fromStdString(platform::nativeName(folder)), home + "/zorvyx");

        CopyPlan plan(folders.package(), folder);
        QCOMPARE(errorOf([&] { plan.prepare(); }), 0);
        // No other folder is chosen, so this install goes to the default one.
        QCOMPARE(errorOf([&] { plan.install(); }), 0);
        struct stat st {};
        // The check uses the raw bytes directly, so it does not depend on how Qt would encode the
        // name.
        QCOMPARE(::stat((home + "/zorvyx/velmora/System.dat").constData(), &st), 0);
        QCOMPARE(plan.counter(), kPlanMaximum);
        std::filesystem::remove_all(home.toStdString()); // a name Qt's own removal cannot spell
    }

    // A regular file planted where the program goes is replaced, and as root the installed
    // program is root's, not the planter's, whose write bit would let them change it.
    void plantedFileTakesTheInstallersOwner() {
        if (geteuid() != 0)
            QSKIP("only root can plant a file of another owner");
        PlanFolders folders;
        QVERIFY(folders.makeSources());
        const QString chosen = folders.path("chosen");
        QVERIFY(QDir().mkpath(chosen + "/velmora"));
        const QString planted = chosen + "/velmora/" + installer::mainProgramName();
        QVERIFY(testsupport::writeFile(planted, "planted"));
        // The content is replaced in any case; the foreign owner is what would remain if the
        // planted file were written into instead of being exchanged.
        QVERIFY(::chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);

        CopyPlan plan(folders.package(), folders.path("default"));
        plan.prepare();
        plan.chooseFolder(chosen);
        plan.install();
        const QFileInfo installed(planted);
        QCOMPARE(installed.ownerId(), 0u);
        // The group is compared with the effective group of the process, which need not be 0 even
        // for root.
        QCOMPARE(installed.groupId(), getegid());
        QCOMPARE(testsupport::readFile(planted),
                 testsupport::readFile(plan.sourcePath(installer::copyPlan()[0])));
    }
#endif
};

QTEST_GUILESS_MAIN(TestCopyPlan)
#include "test_CopyPlan.moc"
