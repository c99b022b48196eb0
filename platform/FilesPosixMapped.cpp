#include "platform/FilesPosix.h"
#include "platform/RuntimeError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <tuple>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

// Writing and reading at offsets from several threads, and through memory: the space reserved
// on the disk first, the pages watched for faults (FilesPosixSignals.cpp), huge pages asked for.

namespace platform {

using namespace files;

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
    return !mappedLost(piece.slot);
#else
    (void)piece;
    (void)offset;
    (void)size;
    return true;
#endif
}

// Sets the size of the file on fd, its space reserved where the file system keeps reserved
// space; the errors of a write past a full disk or a size limit. True when reserved.
bool files::reserveSpace(int fd, std::int64_t size, bool reserve) {
#if defined(__linux__)
    // fallocate() refuses a length of 0 (EINVAL); there is nothing to reserve then.
    if (reserve && size > 0) {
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

std::int64_t files::writeOnce(int fd, const char* data, std::int64_t size, std::int64_t offset) {
    size = std::min(size, kWritePiece);
    for (;;) {
        const ssize_t put = offset < 0 ? ::write(fd, data, static_cast<size_t>(size))
                                       : ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (put >= 0)
            return put;
        if (errno != EINTR)
            failWithErrno(errno);
    }
}

void files::writeAllAt(int fd, const char* data, std::int64_t size, std::int64_t offset) {
    while (size > 0) {
        const std::int64_t put = writeOnce(fd, data, size, offset);
        data += put;
        size -= put;
        offset += put;
    }
}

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
    folder_ = tmp != nullptr && *tmp != 0 ? std::string(tmp) : std::string("/tmp");
    aboutTemporaryFolder(folder_, [&] {
#if defined(O_TMPFILE)
        do
            fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ >= 0)
            return;
#endif
        std::string name = folder_ + "/zorvix-XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            fail(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : errorNumberForErrno(errno));
        ::unlink(name.c_str());
    });
}

ScratchFile::~ScratchFile() {
    closeQuietly(fd_);
}

void ScratchFile::writeAt(const char* data, std::int64_t size, std::int64_t offset) {
    aboutTemporaryFolder(folder_, [&] { writeAllAt(fd_, data, size, offset); });
}

std::int64_t ScratchFile::readAt(char* into, std::int64_t size, std::int64_t offset) {
    return aboutTemporaryFolder(folder_, [&] {
        for (;;) {
            const ssize_t got = ::pread(fd_, into, static_cast<size_t>(size), offset);
            if (got >= 0)
                return std::int64_t(got);
            if (errno != EINTR)
                failWithErrno(errno);
        }
    });
}

void ScratchFile::resize(std::int64_t size) {
    aboutTemporaryFolder(folder_, [&] { (void)reserveSpace(fd_, size, false); });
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

#if defined(__linux__)
// Sets the file's length too; a failure may leave part of the space reserved, and the file is
// cut back to nothing.
bool reserveWhole(int fd, std::int64_t size) {
    int reserved;
    do
        reserved = ::fallocate(fd, 0, 0, size);
    while (reserved != 0 && errno == EINTR);
    if (reserved != 0) {
        // Best effort, as below: the fortified headers warn on a result cast to void.
        std::ignore = ::ftruncate(fd, 0);
        return false;
    }
    return true;
}

// length bytes of the process's own at an align boundary, the file's first fileLength over
// them; MAP_FAILED when either cannot be had.
void* mapFileAligned(int fd, std::size_t fileLength, std::size_t length, std::size_t align,
                     std::size_t page) {
    void* space =
        ::mmap(nullptr, length + align - page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (space == MAP_FAILED)
        return MAP_FAILED;
    const auto begin = reinterpret_cast<std::uintptr_t>(space);
    const std::uintptr_t aligned = (begin + align - 1) & ~std::uintptr_t(align - 1);
    if (aligned > begin)
        ::munmap(space, aligned - begin);
    if (const std::size_t after = (begin + length + align - page) - (aligned + length))
        ::munmap(reinterpret_cast<void*>(aligned + length), after);
    void* room = reinterpret_cast<void*>(aligned);
    if (::mmap(room, fileLength, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
        ::munmap(room, length);
        return MAP_FAILED;
    }
    return room;
}
#endif

} // namespace

char* OutputFile::mapWhole(std::int64_t size, std::int64_t slack) {
#if defined(__linux__)
    State& s = *state_;
    if (s.direct || s.replacing || s.done || s.mapped != nullptr || s.written != 0 || size <= 0 ||
        slack < 0 || writeFault() || !keepsReservedSpace(s.fd))
        return nullptr;
    if (!reserveWhole(s.fd, size))
        return nullptr;
    // The file's last page holds its end and the start of the slack; the rest of the slack falls
    // on pages of the process's own, placed right after it. The file's pages are placed on a
    // huge page boundary and asked for in huge pages: faulting in a large file's page cache 4 KiB
    // at a time from many threads queues them all on the file's one page cache lock.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t fileLength = wholePages(size, page);
    const std::size_t length = wholePages(size + slack, page);
    const std::size_t align = fileLength >= kHugePage ? kHugePage : page;
    void* room = mapFileAligned(s.fd, fileLength, length, align, page);
    const int slot = room == MAP_FAILED ? -1
                                        : watchMapped(reinterpret_cast<std::uintptr_t>(room),
                                                      reinterpret_cast<std::uintptr_t>(room) + fileLength);
    if (slot < 0) {
        if (room != MAP_FAILED)
            ::munmap(room, length);
        std::ignore = ::ftruncate(s.fd, 0);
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
    return s.mappingLost || mappedLost(s.mappedSlot);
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

} // namespace platform
