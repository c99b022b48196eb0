#include "platform/Files.h"

#include "platform/FilesInternal.h"
#include "platform/RuntimeError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

namespace platform {

void files::closeQuietly(int fd) {
    if (fd >= 0)
        ::close(fd);
}

using namespace files;

namespace {

bool isReadOnly(const struct stat& st, const std::string& name) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.c_str(), W_OK) != 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a name could not be opened, as the user is told: a missing folder is not a missing file.
int openErrorNumber(int err, const std::string& path) {
    if ((err == ENOENT || err == ENOTDIR) && !isFolder(folderOf(path)))
        return kPathNotFound;
    if (err == ENOENT)
        return kFileNotFound;
    if (err == ENOTDIR)
        return kPathNotFound;
    return errorNumberForErrno(err);
}

// Descriptor n where a name that leads to it ends, lexically: the system's names for them.
std::optional<int> descriptorNumber(const std::string& folder, const std::string& base) {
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

// The open descriptor of ours that path names, following links as far as they go (/dev/stdout
// leads to /proc/self/fd/1, which leads to whatever descriptor 1 is open on).
std::optional<int> ownDescriptorOf(std::string path) {
    static const std::pair<const char*, int> kStreams[] = {
        {"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    std::optional<int> n;
    for (const auto& [name, fd] : kStreams)
        if (path == name)
            n = fd;
    for (int hop = 0; !n && hop < 40; ++hop) {
        const std::string base = baseNameOf(path);
        n = descriptorNumber(folderOf(path), base); // also where /proc is missing
        if (n)
            break;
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
        if (length <= 0 || std::size_t(length) == sizeof link)
            return std::nullopt;
        const std::string next(link, std::size_t(length));
        path = next.front() == '/' ? next : (folder == "/" ? folder : folder + '/') + next;
    }
    if (n && ::fcntl(*n, F_GETFD) == -1)
        return std::nullopt;
    return n;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The extended attributes of a file, its ACL among them (system.posix_acl_access), as far as
// they can be read. Capabilities are never carried over to other content.
Attributes attributesOf(const std::string& path) {
    Attributes result;
#if defined(__linux__)
    ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    std::string names(size > 0 ? std::size_t(size) : 0, '\0');
    size = size > 0 ? ::llistxattr(path.c_str(), names.data(), names.size()) : 0;
    names.resize(size > 0 ? std::size_t(size) : 0);
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        const std::string name = names.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == "security.capability")
            continue;
        ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        std::string value(length > 0 ? std::size_t(length) : 0, '\0');
        if (length > 0)
            length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (length >= 0)
            result.emplace_back(name, value.substr(0, std::size_t(length)));
    }
#else
    (void)path;
#endif
    return result;
}

bool unnamedFilesLinkable() {
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

} // namespace

std::optional<int> ownDescriptorNamed(const std::string& path) {
    return ownDescriptorOf(path);
}

void prepareFileWrites() {
    std::signal(SIGXFSZ, SIG_IGN);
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
        const int err = errno;
        ::close(fd_);
        failWithErrno(err);
    }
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
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

EntryKind entryKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return EntryKind::Missing;
    return S_ISDIR(st.st_mode)   ? EntryKind::Folder
           : S_ISREG(st.st_mode) ? EntryKind::RegularFile
                                 : EntryKind::Other;
}

// ---- files written through memory ---------------------------------------------------------

namespace {

// A page of a mapped file that cannot be had (an I/O error, a file system shut down, a file cut
// short by someone else) stops the process with SIGBUS. While files are mapped, the signal is
// caught: a fault inside one of them puts memory of the process's own over the whole mapping, so
// that the threads writing into it carry on, and marks the file lost, so that it is reported as
// an I/O error instead of being put in place. Faults elsewhere go on as if not caught.
struct MappedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

constexpr int kMappedSlots = 16;
MappedRange mappedRanges[kMappedSlots];
std::mutex mappedLock; // taking and freeing slots, installing and restoring the handler
int mappedInUse = 0;
struct sigaction previousBusAction {};

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (MappedRange& range : mappedRanges) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = range.end.load(std::memory_order_acquire);
        if (begin <= at && at < end) {
            const int saved = errno;
            void* replaced = ::mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            errno = saved;
            if (replaced != MAP_FAILED) {
                range.lost.store(true, std::memory_order_release);
                return;
            }
            break;
        }
    }
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
        return;
    }
    // The fault happens again on return, now with the signal's own effect.
    ::signal(SIGBUS, SIG_DFL);
}

// The slot watching [begin, end), or -1 when all are taken (the file is then not mapped).
int watchMapped(std::uintptr_t begin, std::uintptr_t end) {
    const std::lock_guard<std::mutex> lock(mappedLock);
    for (int i = 0; i < kMappedSlots; ++i) {
        MappedRange& range = mappedRanges[i];
        if (range.end.load(std::memory_order_relaxed) != 0)
            continue;
        if (mappedInUse == 0) {
            struct sigaction action {};
            action.sa_sigaction = onBusError;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            if (::sigaction(SIGBUS, &action, &previousBusAction) != 0)
                return -1;
        }
        ++mappedInUse;
        range.lost.store(false, std::memory_order_relaxed);
        range.begin.store(begin, std::memory_order_release);
        range.end.store(end, std::memory_order_release);
        return i;
    }
    return -1;
}

// Whether a fault lost the mapping's pages; the slot is free again.
bool unwatchMapped(int slot) {
    const std::lock_guard<std::mutex> lock(mappedLock);
    MappedRange& range = mappedRanges[slot];
    const bool lost = range.lost.load(std::memory_order_acquire);
    range.end.store(0, std::memory_order_release);
    range.begin.store(0, std::memory_order_release);
    if (--mappedInUse == 0)
        ::sigaction(SIGBUS, &previousBusAction, nullptr);
    return lost;
}

} // namespace

InputFile::Mapped InputFile::mapAt(std::int64_t offset, std::int64_t size) {
#if defined(__linux__)
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0 || size <= 0)
        return {};
    const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    const std::int64_t at = here + offset;
    const std::int64_t from = at / page * page;
    const auto length = static_cast<std::size_t>(at + size - from);
    // Not populated at once: with many threads that held the process's mappings up for longer
    // than the faults cost.
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, from);
    if (base == MAP_FAILED)
        return {};
    const auto begin = reinterpret_cast<std::uintptr_t>(base);
    const int slot = watchMapped(begin, begin + length);
    if (slot < 0) {
        ::munmap(base, length);
        return {};
    }
    return {static_cast<const char*>(base) + (at - from), base, length, slot};
#else
    (void)offset;
    (void)size;
    return {};
#endif
}

bool InputFile::unmap(const Mapped& piece) {
#if defined(__linux__)
    if (piece.data == nullptr)
        return true;
    ::munmap(piece.base, piece.length);
    return !unwatchMapped(piece.slot);
#else
    (void)piece;
    return true;
#endif
}

bool InputFile::readMapped(const Mapped& piece, std::int64_t offset, std::int64_t size) {
#if defined(__linux__)
    if (piece.data == nullptr)
        return true;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(piece.base);
    const auto from = reinterpret_cast<std::uintptr_t>(piece.data) + std::uintptr_t(offset);
    const std::uintptr_t first = from / page * page;
    const std::uintptr_t end = std::min(from + std::uintptr_t(size), base + piece.length);
    if (end > first)
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED); // only a hint
    return !mappedRanges[piece.slot].lost.load(std::memory_order_acquire);
#else
    (void)piece;
    (void)offset;
    (void)size;
    return true;
#endif
}

// ---- named temporary files and interrupts ----------------------------------------------------

namespace {

// A named temporary file would outlive an interrupt that ends the process. While one exists,
// SIGINT, SIGTERM and SIGHUP remove it first and then end the process as the signal would. A
// handler may take no lock and allocate nothing, so the names and their folders are kept in
// slots made beforehand, and the removal is unlinkat(), which is safe there.
struct PendingName {
    std::atomic<bool> taken{false};
    std::atomic<int> folder{-1}; // -1 while the slot holds no name
    char name[32] = {};
};

constexpr int kPendingSlots = 64;
PendingName pendingNames[kPendingSlots];

void removePending() {
    for (PendingName& pending : pendingNames) {
        const int folder = pending.folder.load(std::memory_order_acquire);
        if (folder >= 0)
            ::unlinkat(folder, pending.name, 0);
    }
}

void onInterrupt(int signal) {
    const int saved = errno;
    removePending();
    errno = saved;
    // SA_RESETHAND has put the signal's own action back and SA_NODEFER lets it act at once.
    ::raise(signal);
}

// Only where the signal still has its default action: an ignored one (nohup, a background job)
// stays ignored, and a handler of someone else's stays theirs.
void watchInterrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = onInterrupt;
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

// Taken before the name is made, so that no moment is left without it; -1 when every slot is
// in use (that file is then not removed on an interrupt).
int rememberPending(int folder, const std::string& name) {
    watchInterrupts();
    if (std::size_t(name.size()) >= sizeof PendingName::name)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        PendingName& pending = pendingNames[i];
        bool expected = false;
        if (!pending.taken.compare_exchange_strong(expected, true, std::memory_order_acquire))
            continue;
        std::memcpy(pending.name, name.c_str(), name.size() + 1);
        pending.folder.store(folder, std::memory_order_release);
        return i;
    }
    return -1;
}

void forgetPending(int& slot) {
    if (slot < 0)
        return;
    pendingNames[slot].folder.store(-1, std::memory_order_release);
    pendingNames[slot].taken.store(false, std::memory_order_release);
    slot = -1;
}

} // namespace

void removePendingTemporaryFiles() {
    removePending();
}

// ---- writing -------------------------------------------------------------------------------

struct OutputFile::State {
    std::string path; // as the user gave it, for messages
    int fd = -1;
    bool ownsFd = true;
    bool direct = false; // a device, FIFO or standard output, written into as it is
    int folderFd = -1;
    std::string baseName;   // the target's name in its folder
    std::string temporary;  // the temporary file's name while it has one
    bool unnamed = false;   // an unnamed temporary file, linked in at the end
    bool replacing = false; // a regular file is there and will be replaced
    bool syncDue = false;
    std::optional<mode_t> mode; // set on the new file
    std::optional<std::pair<uid_t, gid_t>> owner;
    Attributes attributes; // the replaced file's, ACL included
    std::int64_t written = 0;
    std::int64_t writeBackStarted = 0;
    std::optional<std::int64_t> piecesSize;     // set by resize(): written in pieces at offsets
    std::atomic<std::int64_t> piecesWritten{0}; // bytes written at offsets so far
    std::mutex piecesFault;                     // the test fault counts the pieces' bytes in turn
    bool piecesReserved = false;                // resize() reserved the space: pieces may be mapped
    struct MappedPiece {
        void* at;
        std::size_t length;
        int slot;
    };
    std::vector<MappedPiece> pieceSlots; // mapped pieces not yet unmapped
    std::atomic<bool> piecesLost{false}; // a mapped piece's page could not be had
    bool done = false;
    void* mapped = nullptr; // the whole file and its slack, while it is written through memory
    std::size_t mappedLength = 0;
    std::int64_t mappedSize = 0;
    int mappedSlot = -1;
    bool mappingLost = false;
    int pendingSlot = -1; // the temporary name, kept for an interrupt

    ~State() {
        unmap();
        for (const MappedPiece& piece : pieceSlots) {
            ::munmap(piece.at, piece.length);
            (void)unwatchMapped(piece.slot);
        }
        if (ownsFd)
            closeQuietly(fd);
        if (!done && !temporary.empty())
            ::unlinkat(folderFd, temporary.c_str(), 0);
        forgetPending(pendingSlot);
        closeQuietly(folderFd);
    }

    void unmap() {
        if (mapped == nullptr)
            return;
        // Unwatched only once unmapped: a fault while it is still mapped must be caught.
        ::munmap(mapped, mappedLength);
        mapped = nullptr;
        mappingLost = unwatchMapped(mappedSlot) || mappingLost;
        mappedSlot = -1;
    }

    // Readable as well, as a shared mapping needs.
    void createTemporary() {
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

    // Gives the unnamed file the name `name` in the folder; false when that name is taken.
    bool linkUnnamedAs(const std::string& name) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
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
};

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputFile::OutputFile(const std::string& path, WriteOptions options) : state_(std::make_unique<State>()) {
    if (path.empty())
        fail(kBadFileName);
    state_->path = path;
    aboutPath(path, [&] { open(path, options); });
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

    // Without following links the folder is opened first and the name looked at inside it, so
    // that a link swapped in meanwhile is never followed either.
    if (!options.followLinks) {
        const std::string folder = folderOf(target);
        s.folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (s.folderFd < 0) {
            struct stat link {};
            if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                throw RuntimeError(kPathFileAccessError).withPath(folder);
            fail(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : errorNumberForErrno(errno));
        }
        s.baseName = baseNameOf(target);
        if (s.baseName.empty())
            fail(kPathFileAccessError);
    }

    struct stat st {};
    const bool found = options.followLinks
                           ? ::stat(target.c_str(), &st) == 0
                           : ::fstatat(s.folderFd, s.baseName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (found && S_ISLNK(st.st_mode)) {
        // Only when not following: the link itself is replaced by the file.
        s.replacing = true;
    } else if (found) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            do
                s.fd = options.followLinks ? ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)
                                           : ::openat(s.folderFd, s.baseName.c_str(),
                                                      O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
            while (s.fd < 0 && errno == EINTR);
            if (s.fd < 0)
                failWithErrno(errno);
            s.direct = true;
            return;
        }
        // A rename would replace a read-only file; the user asked for it to be refused.
        if (!S_ISREG(st.st_mode) || isReadOnly(st, target))
            fail(kPathFileAccessError);
        s.replacing = true;
        s.mode = st.st_mode & 07777;
        s.owner = std::pair(st.st_uid, st.st_gid);
        // Through a link the file it names is replaced, and the link stays.
        struct stat link {};
        if (options.followLinks && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char* real = ::realpath(target.c_str(), nullptr)) {
                target = real;
                std::free(real);
            }
        }
    } else if (errno != ENOENT) {
        fail(openErrorNumber(errno, target));
    }

    if (options.followLinks) {
        const std::string folder = folderOf(target);
        s.baseName = baseNameOf(target);
        if (s.baseName.empty())
            fail(kPathFileAccessError);
        s.folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (s.folderFd < 0)
            fail(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : errorNumberForErrno(errno));
    }
    s.createTemporary();
    if (options.permissions) {
        s.mode = mode_t(*options.permissions & 0777);
    }
    // A replaced file keeps its attributes and ACL with its mode; where the writer sets the
    // permissions itself (the installer), the file has those and nothing it did not ask for.
    if (s.owner && !options.permissions)
        s.attributes = attributesOf(target);
    // Nor does it keep the old owner: a file planted where the installer, run as root, puts its
    // program would otherwise leave the program owned, and writable, by whoever planted it.
    if (options.permissions)
        s.owner.reset();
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

OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

void OutputFile::write(const char* data, std::int64_t size) {
    aboutPath(state_->path, [&] { writeSome(data, size); });
}

void OutputFile::writeSome(const char* data, std::int64_t size) {
    State& s = *state_;
    // Where a sync is due, pieces of kWriteBackStep go to the disk while later ones are written.
    const std::int64_t piece = s.syncDue ? kWriteBackStep : std::int64_t(1) << 30;
    while (size > 0) {
        const std::int64_t chunk = limitedByWriteFault(s.written, std::min(size, piece));
        const ssize_t put = ::write(s.fd, data, static_cast<size_t>(chunk));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno(errno);
        }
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

bool OutputFile::writesAtOffsets() const {
    return !state_->direct;
}

namespace {

// Sets the size of the file on fd, its space reserved where the file system keeps reserved
// space; the errors of a write past a full disk or a size limit. True when reserved.
bool reserveSpace(int fd, std::int64_t size, bool reserve) {
#if defined(__linux__)
    if (reserve) {
        int reserved;
        do
            reserved = ::fallocate(fd, 0, 0, size);
        while (reserved != 0 && errno == EINTR);
        if (reserved == 0) {
            // fallocate() never makes a file shorter: reserved again for a smaller content (a
            // job begun once more), the file is cut to that size.
            if (::ftruncate(fd, size) != 0)
                failWithErrno(errno);
            return true;
        }
        // Without reserved space on this file system, the writes find a full disk themselves.
        if (errno != EOPNOTSUPP && errno != ENOSYS)
            failWithErrno(errno);
    }
#else
    (void)reserve;
#endif
    if (::ftruncate(fd, size) != 0)
        failWithErrno(errno);
    return false;
}

void writeAllAt(int fd, const char* data, std::int64_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno(errno);
        }
        data += put;
        size -= put;
        offset += put;
    }
}

} // namespace

void OutputFile::resize(std::int64_t size) {
    State& s = *state_;
    aboutPath(s.path, [&] {
        if (s.direct || s.mapped != nullptr)
            fail(kInvalidCall);
        // Under the test fault the space is not reserved, so that the writes meet the fault.
        s.piecesReserved = reserveSpace(s.fd, size, !writeFault());
        s.piecesSize = size;
        s.piecesWritten.store(0);
    });
}

void OutputFile::writeAt(const char* data, std::int64_t size, std::int64_t offset) {
    State& s = *state_;
    aboutPath(s.path, [&] {
        if (!s.piecesSize)
            fail(kInvalidCall);
        if (writeFault()) {
            const std::lock_guard<std::mutex> lock(s.piecesFault);
            const std::int64_t written = s.piecesWritten.load();
            const std::int64_t chunk = limitedByWriteFault(written, size);
            writeAllAt(s.fd, data, chunk, offset);
            s.piecesWritten.fetch_add(chunk);
            if (chunk < size)
                fail(kDiskFull);
            return;
        }
        writeAllAt(s.fd, data, size, offset);
        s.piecesWritten.fetch_add(size);
    });
}

// ---- scratch files -------------------------------------------------------------------------

ScratchFile::ScratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp != nullptr && *tmp != 0 ? std::string(tmp) : std::string("/tmp");
#if defined(O_TMPFILE)
    do
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0)
        return;
#endif
    std::string name = folder + "/zorvix-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        failWithErrno(errno);
    ::unlink(name.c_str());
}

ScratchFile::~ScratchFile() {
    closeQuietly(fd_);
}

void ScratchFile::writeAt(const char* data, std::int64_t size, std::int64_t offset) {
    writeAllAt(fd_, data, size, offset);
}

std::int64_t ScratchFile::readAt(char* into, std::int64_t size, std::int64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd_, into, static_cast<size_t>(size), offset);
        if (got >= 0)
            return got;
        if (errno != EINTR)
            failWithErrno(errno);
    }
}

void ScratchFile::resize(std::int64_t size) {
    (void)reserveSpace(fd_, size, false);
}

namespace {

#if defined(__linux__)
// Whether a page of a file on this file system, once its space is reserved by fallocate(), can
// be written through a shared mapping without the fault that would stop the process (SIGBUS):
// - tmpfs: fallocate() puts every page into the file's page cache, charged to the file system's
//   size and the memory limits; the first write finds its page there and only clears it, so
//   nothing is allocated when it is written. (Under memory pressure such a page may go to swap;
//   bringing it back is what any page of the process's own memory costs.)
// - ext4 and XFS: fallocate() allocates the blocks as unwritten extents (counted against the
//   quota); the first write only maps a page over blocks that are already the file's, so no
//   block is allocated and no space can be missing.
// What remains is what write() on these file systems would report as an I/O error (a disk that
// fails, a file system shut down after an error), and someone else cutting the file short (only
// a named temporary file can be reached): the signal is caught then, and the file reported as an
// I/O error (see onBusError). Other file systems are not mapped: a copy-on-write one allocates
// again on every write, and a network or user-space one may fail any page.
bool keepsReservedSpace(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case TMPFS_MAGIC:
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC: return true;
    default: return false;
    }
}
#endif

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t wholePages(std::int64_t bytes, std::size_t page) {
    return (static_cast<std::size_t>(bytes) + page - 1) / page * page;
}

} // namespace

char* OutputFile::mapWhole(std::int64_t size, std::int64_t slack) {
#if defined(__linux__)
    State& s = *state_;
    if (s.direct || s.replacing || s.done || s.mapped != nullptr || s.written != 0 || size <= 0 ||
        slack < 0 || writeFault() || !keepsReservedSpace(s.fd))
        return nullptr;
    // The file's length is set here too; a failure may leave part of the space reserved.
    int reserved;
    do
        reserved = ::fallocate(s.fd, 0, 0, size);
    while (reserved != 0 && errno == EINTR);
    if (reserved != 0) {
        (void)::ftruncate(s.fd, 0);
        return nullptr;
    }
    // The file's last page holds its end and the start of the slack; the rest of the slack falls
    // on pages of the process's own, placed right after it. The file's pages are placed on a
    // huge page boundary and asked for in huge pages: faulting in a large file's page cache 4 KiB
    // at a time from many threads queues them all on the file's one page cache lock.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t fileLength = wholePages(size, page);
    const std::size_t length = wholePages(size + slack, page);
    const std::size_t align = fileLength >= kHugePage ? kHugePage : page;
    void* room = MAP_FAILED;
    void* space =
        ::mmap(nullptr, length + align - page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (space != MAP_FAILED) {
        const auto begin = reinterpret_cast<std::uintptr_t>(space);
        const std::uintptr_t aligned = (begin + align - 1) & ~std::uintptr_t(align - 1);
        if (aligned > begin)
            ::munmap(space, aligned - begin);
        if (const std::size_t after = (begin + length + align - page) - (aligned + length))
            ::munmap(reinterpret_cast<void*>(aligned + length), after);
        room = reinterpret_cast<void*>(aligned);
        if (::mmap(room, fileLength, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, s.fd, 0) == MAP_FAILED) {
            ::munmap(room, length);
            room = MAP_FAILED;
        }
    }
    const int slot = room == MAP_FAILED ? -1
                                        : watchMapped(reinterpret_cast<std::uintptr_t>(room),
                                                      reinterpret_cast<std::uintptr_t>(room) + fileLength);
    if (slot < 0) {
        if (room != MAP_FAILED)
            ::munmap(room, length);
        (void)::ftruncate(s.fd, 0);
        return nullptr;
    }
#if defined(MADV_HUGEPAGE)
    if (align == kHugePage)
        (void)::madvise(room, fileLength, MADV_HUGEPAGE); // only a hint
#endif
    s.mapped = room;
    s.mappedLength = length;
    s.mappedSize = size;
    s.mappedSlot = slot;
    return static_cast<char*>(room);
#else
    (void)size;
    (void)slack;
    return nullptr;
#endif
}

bool OutputFile::mappedPagesLost() const {
    const State& s = *state_;
    return s.mappingLost ||
           (s.mappedSlot >= 0 && mappedRanges[s.mappedSlot].lost.load(std::memory_order_acquire));
}

char* OutputFile::mapAt(std::int64_t offset, std::int64_t size) {
#if defined(__linux__)
    State& s = *state_;
    if (!s.piecesSize || !s.piecesReserved || size <= 0 || offset % std::int64_t(kHugePage) != 0 ||
        offset + size > *s.piecesSize || writeFault() || !keepsReservedSpace(s.fd))
        return nullptr;
    // On a huge page boundary, as the file offset is, and asked for in huge pages (see mapWhole).
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t length = wholePages(size, page);
    void* space =
        ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (space == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(space);
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > begin)
        ::munmap(space, aligned - begin);
    if (const std::size_t after = begin + length + kHugePage - (aligned + length))
        ::munmap(reinterpret_cast<void*>(aligned + length), after);
    void* room = reinterpret_cast<void*>(aligned);
    if (::mmap(room, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, s.fd, offset) == MAP_FAILED) {
        ::munmap(room, length);
        return nullptr;
    }
    const int slot = watchMapped(aligned, aligned + length);
    if (slot < 0) {
        ::munmap(room, length);
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock(s.piecesFault);
        s.pieceSlots.push_back({room, length, slot});
    }
#if defined(MADV_HUGEPAGE)
    (void)::madvise(room, length, MADV_HUGEPAGE); // only a hint
#endif
    return static_cast<char*>(room);
#else
    (void)offset;
    (void)size;
    return nullptr;
#endif
}

void OutputFile::unmapAt(char* piece, std::int64_t size, std::int64_t written) {
#if defined(__linux__)
    State& s = *state_;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ::munmap(piece, wholePages(size, page));
    int slot = -1;
    {
        const std::lock_guard<std::mutex> lock(s.piecesFault);
        for (auto it = s.pieceSlots.begin(); it != s.pieceSlots.end(); ++it) {
            if (it->at == piece) {
                slot = it->slot;
                s.pieceSlots.erase(it);
                break;
            }
        }
    }
    if (slot >= 0 && unwatchMapped(slot))
        s.piecesLost.store(true);
    s.piecesWritten.fetch_add(written);
#else
    (void)piece;
    (void)size;
    (void)written;
#endif
}

void OutputFile::settleAt(char* at, std::int64_t size) {
#if defined(__linux__)
    // Whole pages only. A shared mapping's written pages stay in the file's page cache.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(at) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(at) + std::uintptr_t(size)) / page * page;
    if (end > first)
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED); // only a hint
#else
    (void)at;
    (void)size;
#endif
}

void OutputFile::commit() {
    aboutPath(state_->path, [&] { finish(); });
}

void OutputFile::finish() {
    State& s = *state_;
    if (s.done)
        return;
    if (s.direct) {
        if (s.ownsFd) {
            const int fd = std::exchange(s.fd, -1);
            if (::close(fd) != 0 && errno != EINTR)
                failWithErrno(errno);
        }
        s.done = true;
        return;
    }
    if (s.piecesSize) {
        if (s.piecesLost.load() || s.piecesWritten.load() != *s.piecesSize)
            fail(kDeviceIoError);
        s.written = *s.piecesSize;
    }
    const bool wasMapped = s.mapped != nullptr;
    if (wasMapped) {
        // The pages stay in the file's page cache, as written ones do.
        s.unmap();
        if (s.mappingLost)
            fail(kDeviceIoError);
        s.written = s.mappedSize;
    }
    // What goes in place is what was written: another process may have cut the file short or
    // added to it meanwhile (a named temporary file by its name, any through /proc).
    struct stat st {};
    if (::fstat(s.fd, &st) != 0)
        failWithErrno(errno);
    if (st.st_size != s.written)
        fail(kDeviceIoError);
    if (s.owner && ::geteuid() == 0)
        (void)::fchown(s.fd, s.owner->first, s.owner->second);
    if (s.mode && ::fchmod(s.fd, *s.mode) != 0)
        failWithErrno(errno);
#if defined(__linux__)
    // After the mode: the ACL sets the group bits to its mask again, as they were. Attributes
    // we may not set (trusted.* for others than root) stay behind, as a copy would leave them.
    for (const auto& [name, value] : s.attributes)
        if (::fsetxattr(s.fd, name.c_str(), value.data(), value.size(), 0) != 0 && errno != EPERM &&
            errno != EOPNOTSUPP)
            failWithErrno(errno);
#endif
    if (s.syncDue && ::fdatasync(s.fd) != 0)
        failWithErrno(errno);
    // A named temporary file is closed before it is put in place, so that an error only the
    // close reports (network file systems) still keeps the old file.
    if (!s.unnamed && ::close(std::exchange(s.fd, -1)) != 0 && errno != EINTR)
        failWithErrno(errno);
    s.putInPlace();
    s.done = true;
    if (wasMapped)
        mappedCommits().fetch_add(1);
    if (s.syncDue)
        (void)::fsync(s.folderFd);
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
    if (!isFolder(folderOf(path)))
        throw RuntimeError(kPathNotFound).withPath(path);
    if (::lstat(path.c_str(), &st) == 0 || ::mkdir(path.c_str(), 0777) != 0)
        throw RuntimeError(kPathFileAccessError).withPath(path);
}

} // namespace platform
