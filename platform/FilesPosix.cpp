/*
 * Reads input and writes output through POSIX descriptors, so that a target is either fully
 * replaced or left as it was. An output goes from open(), which picks direct writing or a
 * temporary file beside the target, through writeSome() to finish(), which sets owner and mode,
 * syncs if due and renames. The descriptors, the temporary name and the progress counts live in
 * State, whose destructor undoes whatever finish() did not complete. Writing must be followed by
 * commit(); without it the temporary file is dropped.
 */
#include "platform/Files.h"

#include "platform/FilesInternal.h"
#include "platform/RuntimeError.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace files;

namespace {

// Both tests are needed: root passes access() even on a 0444 file, where the mode bits still say
// read-only (0444 & 0222 is 0), while a 0644 file of another user has a write bit and is refused
// by access().
bool isReadOnly(const struct stat& st, const QByteArray& name) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.constData(), W_OK) != 0;
}

// "a/b" gives "a", a bare "b" gives "." and "/b" gives "/", so the result can be opened as a
// folder in each case.
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Without a slash lastIndexOf() is -1, so mid(0) returns the whole name; a path ending in a slash
// gives an empty name, which OutputFile::open() refuses.
QByteArray baseNameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

bool isFolder(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a name could not be opened, as the user is told: a missing folder is not a missing file.
int openErrorNumber(int err, const QByteArray& path) {
    // ENOENT is the same for a missing file and a missing folder, so the parent is looked up to
    // tell them apart. That lookup may change errno, which is why the caller's value comes in as
    // err.
    if ((err == ENOENT || err == ENOTDIR) && !isFolder(folderOf(path)))
        return kPathNotFound;
    if (err == ENOENT)
        return kFileNotFound;
    if (err == ENOTDIR)
        return kPathNotFound;
    return errorNumberForErrno(err);
}

void closeQuietly(int fd) {
    if (fd >= 0)
        ::close(fd);
}

bool unnamedFilesLinkable() {
    // Looked up once per process. Linking an unnamed file goes through /proc/self/fd, so without
    // /proc createTemporary() must use a named file from the start.
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

} // namespace

void prepareFileWrites() {
    std::signal(SIGXFSZ, SIG_IGN);
}

// ---- reading -------------------------------------------------------------------------------

InputFile::InputFile(int descriptor, bool owned) : fd_(descriptor), owned_(owned) {}

InputFile::InputFile(const QString& path) {
    if (path.isEmpty())
        fail(kBadFileName);
    // An empty name fails before this wrapper; failures from here on get the path attached.
    aboutPath(path, [&] { open(path); });
}

void InputFile::open(const QString& path) {
    const QByteArray name = nativeFileName(path);
    // Opening a FIFO can wait for a writer and be cut off by a signal, hence the repeat. O_NOCTTY
    // keeps a terminal opened by name from becoming the controlling one.
    do
        fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        fail(openErrorNumber(errno, name));
    owned_ = true;
    path_ = path;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // close() may overwrite errno, so it is saved first. The descriptor is closed by hand
        // because a constructor that throws does not run the destructor.
        const int err = errno;
        ::close(fd_);
        failWithErrno(err);
    }
    // Opening a folder for reading succeeds on POSIX, so it has to be refused here and not at the
    // first read.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fail(kPathFileAccessError);
    }
    if (S_ISREG(st.st_mode))
        size_ = st.st_size;
}

InputFile InputFile::standardInput() {
    InputFile input(STDIN_FILENO, false);
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
        input.size_ = st.st_size - std::max<off_t>(0, ::lseek(STDIN_FILENO, 0, SEEK_CUR));
    return input;
}

// The source is left with -1, which closeQuietly() ignores, so the descriptor is closed once.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(other.owned_), size_(other.size_), path_(other.path_) {}

InputFile::~InputFile() {
    if (owned_)
        closeQuietly(fd_);
}

std::optional<qint64> InputFile::reportedSize() const {
    return size_;
}

// One successful read() ends the call, so fewer bytes than asked for does not mean the end; 0
// does, for a size above 0.
qint64 InputFile::read(char* into, qint64 size) {
    for (;;) {
        const ssize_t got = ::read(fd_, into, static_cast<size_t>(size));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            failWithErrno(errno);
    }
}

// ---- writing -------------------------------------------------------------------------------

struct OutputFile::State {
    QString path; // as the user gave it, for messages
    int fd = -1;
    bool ownsFd = true;
    bool direct = false; // a device, FIFO or standard output, written into as it is
    // Kept open from open() to the end, so that temporary file, link and rename all refer to the
    // same folder even if its path changes meanwhile.
    int folderFd = -1;
    QByteArray baseName;    // the target's name in its folder
    QByteArray temporary;   // the temporary file's name while it has one
    bool unnamed = false;   // an unnamed temporary file, linked in at the end
    bool replacing = false; // a regular file is there and will be replaced
    bool syncDue = false;
    std::optional<mode_t> mode; // set on the new file
    std::optional<std::pair<uid_t, gid_t>> owner;
    qint64 written = 0;
    // Bytes below this offset have had their write-back started; it never exceeds written.
    qint64 writeBackStarted = 0;
    bool done = false;

    // The temporary name is removed before folderFd is closed, as unlinkat() needs it. An unnamed
    // file has no name to remove and vanishes when fd is closed.
    ~State() {
        if (ownsFd)
            closeQuietly(fd);
        if (!done && !temporary.isEmpty())
            ::unlinkat(folderFd, temporary.constData(), 0);
        closeQuietly(folderFd);
    }

    void createTemporary() {
        if (unnamedFilesLinkable() && !namedTemporaryFilesOnly()) {
            // Mode 0666 is cut down by the umask, which gives a new file its usual permissions
            // when State::mode is unset. O_EXCL is left out because with O_TMPFILE it would forbid
            // linking the file later.
            fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd >= 0) {
                unnamed = true;
                return;
            }
            // File systems without unnamed files say so in one of these ways.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                failWithErrno(errno);
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = temporaryName();
            // O_EXCL makes a taken name fail with EEXIST instead of opening someone else's file;
            // that error alone leads to another name.
            fd = ::openat(folderFd, name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temporary = name;
                return;
            }
            if (errno != EEXIST)
                failWithErrno(errno);
        }
        fail(kFileAlreadyExists);
    }

    // Gives the unnamed file the name `name` in the folder; false when that name is taken.
    bool linkUnnamedAs(const QByteArray& name) {
        // Following the /proc link reaches the open file itself; linking straight from the
        // descriptor with AT_EMPTY_PATH would need a privilege.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == EEXIST)
            return false;
        failPutInPlace(errno);
    }

    [[noreturn]] void failPutInPlace(int err) {
        // The folder went away while the file was written.
        if (err == ENOENT)
            fail(kPathNotFound);
        failWithErrno(err);
    }

    void putInPlace() {
        if (unnamed) {
            // A new target can be linked under its final name at once. linkat() cannot overwrite,
            // so a target being replaced, or one that appeared meanwhile, takes the detour over a
            // temporary name and a rename.
            if (!replacing && linkUnnamedAs(baseName))
                return;
            for (int attempt = 0; temporary.isEmpty(); ++attempt) {
                if (attempt == 100)
                    fail(kFileAlreadyExists);
                const QByteArray name = temporaryName();
                if (linkUnnamedAs(name))
                    temporary = name;
            }
        }
        // The rename swaps old for new in one step. If it fails, temporary is still set and
        // ~State() removes the file.
        if (::renameat(folderFd, temporary.constData(), folderFd, baseName.constData()) != 0)
            failPutInPlace(errno);
        temporary.clear();
    }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputFile::OutputFile(const QString& path, WriteOptions options) : state_(std::make_unique<State>()) {
    if (path.isEmpty())
        fail(kBadFileName);
    state_->path = path;
    aboutPath(path, [&] { open(path, options); });
}

void OutputFile::open(const QString& path, const WriteOptions& options) {
    QByteArray target = nativeFileName(path);
    State& s = *state_;

    struct stat st {};
    if (::stat(target.constData(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            do
                s.fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            while (s.fd < 0 && errno == EINTR);
            if (s.fd < 0)
                failWithErrno(errno);
            // No folder or temporary file is set up on this path; finish() then just closes the
            // descriptor.
            s.direct = true;
            return;
        }
        // A rename would replace a read-only file; the user asked for it to be refused.
        if (!S_ISREG(st.st_mode) || isReadOnly(st, target))
            fail(kPathFileAccessError);
        s.replacing = true;
        // Drops the file type and keeps the permission bits with setuid, setgid and sticky:
        // 0100644 becomes 0644. Permissions given in the options override this below.
        s.mode = st.st_mode & 07777;
        s.owner = std::pair(st.st_uid, st.st_gid);
        // Through a link the file it names is replaced, and the link stays.
        struct stat link {};
        // stat() followed the link, but a rename onto its name would replace the link itself, so
        // the target becomes the resolved path.
        if (::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char* real = ::realpath(target.constData(), nullptr)) {
                target = real;
                std::free(real);
            }
        }
    } else if (errno != ENOENT) {
        // ENOENT does not end here: the file may simply be new, and a missing folder is noticed
        // when the folder is opened below.
        fail(openErrorNumber(errno, target));
    }

    const QByteArray folder = folderOf(target);
    s.baseName = baseNameOf(target);
    if (s.baseName.isEmpty())
        fail(kPathFileAccessError);
    s.folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.folderFd < 0)
        fail(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : errorNumberForErrno(errno));
    s.createTemporary();
    if (options.permissions) {
        // Qt's permission flags have other values than mode_t, so each is translated: read and
        // write for the owner plus read for group and others gives 0400 + 0200 + 0040 + 0004 =
        // 0644.
        const QFileDevice::Permissions p = *options.permissions;
        mode_t mode = 0;
        mode |= (p & QFileDevice::ReadOwner) ? S_IRUSR : 0;
        mode |= (p & QFileDevice::WriteOwner) ? S_IWUSR : 0;
        mode |= (p & QFileDevice::ExeOwner) ? S_IXUSR : 0;
        mode |= (p & QFileDevice::ReadGroup) ? S_IRGRP : 0;
        mode |= (p & QFileDevice::WriteGroup) ? S_IWGRP : 0;
        mode |= (p & QFileDevice::ExeGroup) ? S_IXGRP : 0;
        mode |= (p & QFileDevice::ReadOther) ? S_IROTH : 0;
        mode |= (p & QFileDevice::WriteOther) ? S_IWOTH : 0;
        mode |= (p & QFileDevice::ExeOther) ? S_IXOTH : 0;
        s.mode = mode;
    }
    s.syncDue = options.sync == Sync::Always || s.replacing;
}

OutputFile OutputFile::standardOutput() {
    auto state = std::make_unique<State>();
    state->fd = STDOUT_FILENO;
    state->ownsFd = false;
    state->direct = true;
    return OutputFile(std::move(state));
}

bool OutputFile::standardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

// Defaulted here, where State is complete, as unique_ptr needs for deleting it. A moved-from
// object has no state and must not be written to or committed.
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

void OutputFile::write(const char* data, qint64 size) {
    aboutPath(state_->path, [&] { writeSome(data, size); });
}

void OutputFile::writeSome(const char* data, qint64 size) {
    State& s = *state_;
    // Where a sync is due, pieces of kWriteBackStep go to the disk while later ones are written.
    const qint64 piece = s.syncDue ? kWriteBackStep : qint64(1) << 30;
    while (size > 0) {
        qint64 chunk = std::min(size, piece);
        const std::optional<qint64> fault = writeFault();
        // With a fault at 10 bytes, 8 written and a chunk of 5, the chunk is cut to 2; the next
        // round has 0 left and fails as a full disk.
        if (fault && s.written + chunk > *fault) {
            chunk = *fault - s.written;
            if (chunk <= 0)
                fail(kDiskFull);
        }
        const ssize_t put = ::write(s.fd, data, static_cast<size_t>(chunk));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno(errno);
        }
        // write() may take less than it was given, so the loop moves on by what was really
        // written.
        data += put;
        size -= put;
        s.written += put;
#ifdef SYNC_FILE_RANGE_WRITE
        // This starts write-back without waiting for it, and its result is ignored because the
        // fdatasync() in finish() is what counts.
        if (s.syncDue && s.written - s.writeBackStarted >= kWriteBackStep) {
            ::sync_file_range(s.fd, s.writeBackStarted, s.written - s.writeBackStarted,
                              SYNC_FILE_RANGE_WRITE);
            s.writeBackStarted = s.written;
        }
#endif
    }
}

void OutputFile::commit() {
    aboutPath(state_->path, [&] { finish(); });
}

void OutputFile::finish() {
    State& s = *state_;
    // A second commit() does nothing.
    if (s.done)
        return;
    if (s.direct) {
        if (s.ownsFd) {
            // The descriptor is taken out of State before closing, so the destructor cannot close
            // the same number again, even when close() reports an error.
            const int fd = std::exchange(s.fd, -1);
            if (::close(fd) != 0 && errno != EINTR)
                failWithErrno(errno);
        }
        s.done = true;
        return;
    }
    // The owner comes before the mode because changing the owner can clear the setuid and setgid
    // bits, which fchmod() then sets again.
    if (s.owner && ::geteuid() == 0)
        (void)::fchown(s.fd, s.owner->first, s.owner->second);
    if (s.mode && ::fchmod(s.fd, *s.mode) != 0)
        failWithErrno(errno);
    // The content must be on the disk before the rename; otherwise a crash could leave the
    // target's name on incomplete data.
    if (s.syncDue && ::fdatasync(s.fd) != 0)
        failWithErrno(errno);
    // A named temporary file is closed before it is put in place, so that an error only the
    // close reports (network file systems) still keeps the old file.
    if (!s.unnamed && ::close(std::exchange(s.fd, -1)) != 0 && errno != EINTR)
        failWithErrno(errno);
    // An unnamed file is still open here, since it is linked through its descriptor.
    s.putInPlace();
    s.done = true;
    // Makes the new folder entry itself survive a crash. The file is already in place, so a
    // failure here is not reported.
    if (s.syncDue)
        (void)::fsync(s.folderFd);
}

} // namespace platform
