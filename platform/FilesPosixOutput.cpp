#include "platform/FilesPosix.h"
#include "platform/RuntimeError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The output file from open() to commit(): what is at the target decides whether it is written
// into or replaced; a temporary file is made, filled, and put in place only once all is well.

namespace platform {

using namespace files;

OutputFile::State::~State() {
    if (ownsFd)
        closeQuietly(fd);
    if (!done && !temporary.empty())
        ::unlinkat(folderFd, temporary.c_str(), 0);
    forgetPending(pendingSlot);
    closeQuietly(folderFd);
}

void OutputFile::State::createTemporary() {
    if (unnamedFilesLinkable() && !namedTemporaryFilesOnly()) {
        fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            unnamed = true;
            return;
        }
        // File systems without unnamed files say so in one of these ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            failWithErrno(errno);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName();
        pendingSlot = rememberPending(folderFd, name);
        fd = ::openat(folderFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary = name;
            return;
        }
        const int err = errno;
        forgetPending(pendingSlot);
        if (err != EEXIST)
            failWithErrno(err);
    }
    fail(kFileAlreadyExists);
}

bool OutputFile::State::linkUnnamedAs(const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    failPutInPlace(errno);
}

void OutputFile::State::failPutInPlace(int err) {
    // The folder went away while the file was written.
    if (err == ENOENT)
        fail(kPathNotFound);
    failWithErrno(err);
}

void OutputFile::State::putInPlace() {
    if (unnamed) {
        if (!replacing && linkUnnamedAs(baseName))
            return;
        for (int attempt = 0; temporary.empty(); ++attempt) {
            if (attempt == 100)
                fail(kFileAlreadyExists);
            const std::string name = temporaryName();
            pendingSlot = rememberPending(folderFd, name);
            if (linkUnnamedAs(name))
                temporary = name;
            else
                forgetPending(pendingSlot);
        }
    }
    if (::renameat(folderFd, temporary.c_str(), folderFd, baseName.c_str()) != 0)
        failPutInPlace(errno);
    temporary.clear();
    forgetPending(pendingSlot);
}

void OutputFile::open(const std::string& path, const WriteOptions& options) {
    std::string target = path;
    State& s = *state_;

    // Written into as "-" is: the descriptor may be a file opened for appending, or a pipe.
    if (const std::optional<int> own = ownDescriptorOf(target)) {
        s.fd = *own;
        s.ownsFd = false;
        s.direct = true;
        return;
    }

    if (!options.followLinks)
        s.openFolderWithoutLinks(target);
    if (s.lookAtTarget(target, options))
        return;
    if (options.followLinks)
        s.openFolderFollowingLinks(target);
    s.createTemporary();
    s.takeOptions(target, options);
}

// Without following links the folder is opened first and the name looked at inside it, so
// that a link swapped in meanwhile is never followed either.
void OutputFile::State::openFolderWithoutLinks(const std::string& target) {
    const std::string folder = folderOf(target);
    folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        struct stat link {};
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            throw RuntimeError(kPathFileAccessError).withPath(folder);
        fail(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : errorNumberForErrno(errno));
    }
    baseName = baseNameOf(target);
    if (baseName.empty())
        fail(kPathFileAccessError);
}

void OutputFile::State::openFolderFollowingLinks(const std::string& target) {
    const std::string folder = folderOf(target);
    baseName = baseNameOf(target);
    if (baseName.empty())
        fail(kPathFileAccessError);
    folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        fail(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : errorNumberForErrno(errno));
}

bool OutputFile::State::lookAtTarget(std::string& target, const WriteOptions& options) {
    struct stat st {};
    const bool found = options.followLinks
                           ? ::stat(target.c_str(), &st) == 0
                           : ::fstatat(folderFd, baseName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (found && S_ISLNK(st.st_mode)) {
        // Only when not following: the link itself is replaced by the file.
        replacing = true;
    } else if (found) {
        return takeExisting(target, st, options);
    } else if (errno != ENOENT) {
        fail(openErrorNumber(errno, target));
    }
    return false;
}

bool OutputFile::State::takeExisting(std::string& target, const struct stat& st,
                                     const WriteOptions& options) {
    // Where the program names the file, only a regular file there is one to replace: a FIFO
    // would hold the open until a reader came and then hand it the bytes, a device would
    // take them, and either way nothing would be installed. Looked at, never opened.
    if (!options.followLinks && !S_ISREG(st.st_mode))
        fail(kPathFileAccessError);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        openDirect(target);
        return true;
    }
    // A rename would replace a read-only file; the user asked for it to be refused.
    if (!S_ISREG(st.st_mode) || isReadOnly(st, target))
        fail(kPathFileAccessError);
    replacing = true;
    mode = st.st_mode & 07777;
    owner = std::pair(st.st_uid, st.st_gid);
    // Through a link the file it names is replaced, and the link stays.
    struct stat link {};
    if (options.followLinks && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return false;
}

void OutputFile::State::openDirect(const std::string& target) {
    do
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        failWithErrno(errno);
    direct = true;
}

void OutputFile::State::takeOptions(const std::string& target, const WriteOptions& options) {
    if (options.permissions) {
        mode = mode_t(*options.permissions & 0777);
    }
    // A replaced file keeps its attributes and ACL with its mode; where the writer sets the
    // permissions itself (the installer), the file has those and nothing it did not ask for.
    if (owner && !options.permissions)
        attributes = attributesOf(target);
    // Nor does it keep the old owner: a file planted where the installer, run as root, puts its
    // program would otherwise leave the program owned, and writable, by whoever planted it.
    if (options.permissions)
        owner.reset();
    syncDue = options.sync == Sync::Always || replacing;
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

void OutputFile::writeSome(const char* data, std::int64_t size) {
    State& s = *state_;
    // Where a sync is due, pieces of kWriteBackStep go to the disk while later ones are written.
    const std::int64_t piece = s.syncDue ? kWriteBackStep : std::int64_t(1) << 30;
    while (size > 0) {
        const std::int64_t chunk = limitedByWriteFault(s.written, std::min(size, piece));
        const std::int64_t put = writeOnce(s.fd, data, chunk);
        data += put;
        size -= put;
        s.written += put;
#ifdef SYNC_FILE_RANGE_WRITE
        if (s.syncDue && s.written - s.writeBackStarted >= kWriteBackStep) {
            ::sync_file_range(s.fd, s.writeBackStarted, s.written - s.writeBackStarted,
                              SYNC_FILE_RANGE_WRITE);
            s.writeBackStarted = s.written;
        }
#endif
    }
}

void OutputFile::finish() {
    State& s = *state_;
    if (s.done)
        return;
    if (s.direct) {
        s.closeDirect();
        return;
    }
    s.settleWritten();
    s.checkWrittenSize();
    s.setOwnerModeAndAttributes();
    if (s.syncDue && ::fdatasync(s.fd) != 0)
        failWithErrno(errno);
    // A named temporary file is closed before it is put in place, so that an error only the
    // close reports (network file systems) still keeps the old file.
    if (!s.unnamed && ::close(std::exchange(s.fd, -1)) != 0 && errno != EINTR)
        failWithErrno(errno);
    s.putInPlace();
    s.done = true;
    if (s.syncDue)
        (void)::fsync(s.folderFd);
}

void OutputFile::State::closeDirect() {
    if (ownsFd) {
        const int owned = std::exchange(fd, -1);
        if (::close(owned) != 0 && errno != EINTR)
            failWithErrno(errno);
    }
    done = true;
}

void OutputFile::State::settleWritten() {
    if (piecesSize) {
        if (piecesWritten.load() != *piecesSize)
            fail(kDeviceIoError);
        written = *piecesSize;
    }
}

// What goes in place is what was written: another process may have cut the file short or
// added to it meanwhile (a named temporary file by its name, any through /proc).
void OutputFile::State::checkWrittenSize() const {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failWithErrno(errno);
    if (st.st_size != written)
        fail(kDeviceIoError);
}

void OutputFile::State::setOwnerModeAndAttributes() {
    if (owner && ::geteuid() == 0)
        std::ignore = ::fchown(fd, owner->first, owner->second); // best effort, unchecked
    if (mode && ::fchmod(fd, *mode) != 0)
        failWithErrno(errno);
    // After the mode: the ACL sets the group bits to its mask again, as they were.
    setAttributes(fd, attributes);
}

} // namespace platform
