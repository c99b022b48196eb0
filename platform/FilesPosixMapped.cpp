#include "platform/FilesPosix.h"
#include "platform/RuntimeError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Writing and reading at offsets from several threads, the space reserved on the disk first,
// and reading through memory, the pages watched for faults (FilesPosixSignals.cpp).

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
// space; the errors of a write past a full disk or a size limit.
void files::reserveSpace(int fd, std::int64_t size, bool reserve) {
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
            return;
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
        if (s.direct)
            fail(kInvalidCall);
        // Under the test fault the space is not reserved, so that the writes meet the fault.
        reserveSpace(s.fd, size, !writeFault());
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
    aboutTemporaryFolder(folder_, [&] { reserveSpace(fd_, size, false); });
}

} // namespace platform
