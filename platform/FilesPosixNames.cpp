/*
 * Splits path names, finds what they lead to, and opens, reads, deletes or makes it, turning
 * system errors into the program's own error numbers. Splitting is purely textual, and the folder
 * part it yields decides whether a failure is reported as a missing path or a missing file. Links
 * are walked one at a time to spot names of descriptors this process already holds, which the
 * output side then writes into directly. An input gets a size only when it is a regular file, and
 * its offsets count from the descriptor's current position.
 */
#include "platform/FilesPosix.h"
#include "platform/RuntimeError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Names and descriptors: what a name leads to, reading, deleting and making.

namespace platform {

void files::closeQuietly(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// Both tests are needed: root passes access() even on a file with no write bit set, while a file
// writable only by others passes the bit test.
bool files::isReadOnly(const struct stat& st, const std::string& name) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.c_str(), W_OK) != 0;
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the
// result is never empty.
std::string files::folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string files::baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool files::isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes the error as an argument because the stat() inside isFolder() may overwrite errno.
int files::openErrorNumber(int err, const std::string& path) {
    if ((err == ENOENT || err == ENOTDIR) && !isFolder(folderOf(path)))
        return kPathNotFound;
    if (err == ENOENT)
        return kFileNotFound;
    if (err == ENOTDIR)
        return kPathNotFound;
    return errorNumberForErrno(err);
}

using namespace files;

namespace {

// Descriptor n where a name that leads to it ends, lexically: the system's names for them.
std::optional<int> descriptorNumber(const std::string& folder, const std::string& base) {
    // At most nine digits, so the largest value, 999999999, fits an int and std::stoi below cannot
    // overflow.
    if (base.empty() || base.size() > 9)
        return std::nullopt;
    for (const char c : base)
        if (c < '0' || c > '9')
            return std::nullopt;
    const std::string own = "/proc/" + std::to_string(::getpid());
    const std::string task = own + "/task/";
    const bool named = folder == "/dev/fd" || folder == "/proc/self/fd" || folder == own + "/fd" ||
                       (folder.compare(0, task.size(), task) == 0 && folder.size() >= 3 &&
                        folder.compare(folder.size() - 3, 3, "/fd") == 0);
    return named ? std::optional<int>(std::stoi(base)) : std::nullopt;
}

} // namespace

// /dev/stdout leads to /proc/self/fd/1, which leads to whatever descriptor 1 is open on.
std::optional<int> files::ownDescriptorOf(std::string path) {
    static const std::pair<const char*, int> kStreams[] = {
        {"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    std::optional<int> n;
    for (const auto& [name, fd] : kStreams)
        if (path == name)
            n = fd;
    // The hop limit ends a cycle of links, leaving n empty.
    for (int hop = 0; !n && hop < 40; ++hop) {
        const std::string base = baseNameOf(path);
        n = descriptorNumber(folderOf(path), base); // also where /proc is missing
        if (n)
            break;
        // Only the folder is resolved; resolving the last part too would pass through the
        // descriptor's own link to whatever it is open on, and the number would be lost.
        char* real = ::realpath(folderOf(path).c_str(), nullptr);
        if (real == nullptr)
            return std::nullopt;
        const std::string folder(real);
        std::free(real);
        n = descriptorNumber(folder, base);
        if (n)
            break;
        char link[4096];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        // An ordinary file or a missing name ends the walk here, as readlink() fails on both. A
        // completely filled buffer may hold a cut-off target, so it is refused too.
        if (length <= 0 || std::size_t(length) == sizeof link)
            return std::nullopt;
        const std::string next(link, std::size_t(length));
        // A relative target counts from the link's folder: /tmp/a leading to "b" continues as
        // /tmp/b.
        path = next.front() == '/' ? next : (folder == "/" ? folder : folder + '/') + next;
    }
    // A number that is not open in this process names no descriptor of ours, even if it came from
    // the table above.
    if (n && ::fcntl(*n, F_GETFD) == -1)
        return std::nullopt;
    return n;
}

bool files::unnamedFilesLinkable() {
    // Asked once and kept for the life of the process; linking an unnamed file into place goes
    // through /proc/self/fd.
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

std::optional<int> ownDescriptorNamed(const std::string& path) {
    return ownDescriptorOf(path);
}

// ---- reading -------------------------------------------------------------------------------

void InputFile::open(const std::string& path) {
    const std::string& name = path;
    do
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        fail(openErrorNumber(errno, name));
    owned_ = true;
    path_ = path;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // Saved first, since close() may change errno.
        const int err = errno;
        ::close(fd_);
        failWithErrno(err);
    }
    // Opening a folder for reading succeeds, so it has to be refused explicitly.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fail(kPathFileAccessError);
    }
    // Pipes and devices leave size_ empty, which makes readsAtOffsets() false for them.
    if (S_ISREG(st.st_mode))
        size_ = st.st_size;
}

InputFile InputFile::standardInput() {
    InputFile input(STDIN_FILENO, false);
    struct stat st {};
    // Only what is left counts: a 100-byte file already read up to 30 gives 70. A failed lseek()
    // returns -1 and is taken as position 0.
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
        input.size_ = st.st_size - std::max<off_t>(0, ::lseek(STDIN_FILENO, 0, SEEK_CUR));
    return input;
}

// May return fewer bytes than asked for; 0 means the end of the input.
std::int64_t InputFile::read(char* into, std::int64_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, into, static_cast<size_t>(size));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            failWithErrno(errno, path_);
    }
}

bool InputFile::readsAtOffsets() const {
    return size_.has_value();
}

std::int64_t InputFile::readAt(char* into, std::int64_t size, std::int64_t offset) {
    // The offset is relative to the current position, which pread() leaves alone. Threads can
    // therefore read side by side, but a read() or skip() meanwhile would shift what their offsets
    // mean.
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0)
        failWithErrno(errno, path_);
    for (;;) {
        const ssize_t got = ::pread(fd_, into, static_cast<size_t>(size), here + offset);
        if (got >= 0)
            return got;
        if (errno != EINTR)
            failWithErrno(errno, path_);
    }
}

void InputFile::skip(std::int64_t bytes) {
    if (::lseek(fd_, bytes, SEEK_CUR) < 0)
        failWithErrno(errno, path_);
}

bool entryExists(const std::string& path) {
    struct stat st {};
    // A link leading nowhere still counts as an entry, and so does a name that cannot be examined
    // for any reason other than ENOENT.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

EntryKind entryKind(const std::string& path) {
    struct stat st {};
    // Follows links, so a link leading nowhere is Missing here although entryExists() reports it.
    if (::stat(path.c_str(), &st) != 0)
        return EntryKind::Missing;
    return S_ISDIR(st.st_mode)   ? EntryKind::Folder
           : S_ISREG(st.st_mode) ? EntryKind::RegularFile
                                 : EntryKind::Other;
}

// ---- deleting and making -------------------------------------------------------------------

void deleteFile(const std::string& path) {
    struct stat st {};
    const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw RuntimeError(kPathFileAccessError);
    if (!exists)
        throw RuntimeError(kFileNotFound);
    // A read-only file is kept, as the user's system would keep it.
    if (isReadOnly(st, path) || ::unlink(path.c_str()) != 0)
        throw RuntimeError(kPathFileAccessError);
}

void makeFolder(const std::string& path, bool followLinks) {
    struct stat st {};
    if (!followLinks && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw RuntimeError(kPathFileAccessError).withPath(path);
    if (isFolder(path))
        return;
    // Makes one level only: for "a/b/c", the folder "a/b" must already exist.
    if (!isFolder(folderOf(path)))
        throw RuntimeError(kPathNotFound).withPath(path);
    // A folder has already returned above, so whatever lstat() finds here is a file, a link
    // leading nowhere or the like, and is left untouched.
    if (::lstat(path.c_str(), &st) == 0 || ::mkdir(path.c_str(), 0777) != 0)
        throw RuntimeError(kPathFileAccessError).withPath(path);
}

} // namespace platform
