#include "platform/Files.h"

#include "platform/FilesWindows.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

// Windows has no unnamed files, no devices to write into by name but NUL and the consoles, and
// no rename over an open file: a named temporary file beside the target, closed, then moved over
// it in one step by the system.

namespace platform {

using namespace files;

namespace {

// What a user sets on a file and a replaced file keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

void prepareFileWrites() {}

// ---- temporary files and the console's interrupts ----------------------------------------

namespace {

// Ctrl+C, Ctrl+Break and closing the console end the process; the temporary files that exist
// then are removed first. The system runs the handler on a thread of its own, so a lock is
// allowed; it then ends the process as the system's own handler does, with the status that
// says so (wine's own handler would end it with 0, as if it had finished). A file still open
// cannot be deleted, so its descriptor is closed first: the process is ending, and a write cut
// off by that fails.
std::mutex pendingLock;
std::map<std::wstring, int>& pendingFiles() {             // the file and its open descriptor, or -1
    static auto* files = new std::map<std::wstring, int>; // also during exit
    return *files;
}

void removePending() {
    const std::lock_guard<std::mutex> lock(pendingLock);
    for (auto& [file, fd] : pendingFiles()) {
        if (fd >= 0)
            ::_close(std::exchange(fd, -1));
        ::DeleteFileW(file.c_str());
    }
}

BOOL WINAPI onConsoleEnd(DWORD) {
    removePending();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

void rememberPending(const std::wstring& path, int fd = -1) {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(onConsoleEnd, TRUE); });
    const std::lock_guard<std::mutex> lock(pendingLock);
    pendingFiles()[wide(path)] = fd;
}

void forgetPending(const std::wstring& path) {
    const std::lock_guard<std::mutex> lock(pendingLock);
    pendingFiles().erase(wide(path));
}

} // namespace

void removePendingTemporaryFiles() {
    removePending();
}

// ---- writing -------------------------------------------------------------------------------

OutputFile::State::~State() {
    if (!done && !temporary.empty())
        rememberPending(temporary); // its descriptor is closed next
    if (ownsFd)
        closeQuietly(fd);
    if (!done && !temporary.empty()) {
        ::DeleteFileW(wide(temporary).c_str());
        forgetPending(temporary);
    }
}

void OutputFile::open(const std::string& path, const WriteOptions& options) {
    State& s = *state_;
    s.target = utf16Of(path);
    // NUL, CON, \\.\NUL, and where the system takes them for devices C:\t\NUL or nul.pqz: the
    // system's full name of a device is its device path. Written into, as /dev/null is.
    const std::wstring full = fullPathOf(s.target);
    const DWORD attributes = isDevicePath(full) ? INVALID_FILE_ATTRIBUTES : attributesOf(s.target);
    if (isDevicePath(full) || attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            fail(kPathFileAccessError);
        if (isDevicePath(full)) {
            s.fd = ::_wopen(full.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
            if (s.fd < 0)
                failWithErrno(errno);
            s.direct = true;
            return;
        }
        if (isReadOnly(s.target, attributes))
            fail(kPathFileAccessError);
        s.keptAttributes = attributes & kKeptAttributes;
        s.syncDue = true; // replacing
    }
    const std::wstring folder = folderOf(s.target);
    if (!isFolder(folder))
        fail(kPathNotFound);
    for (int attempt = 0; attempt < 100 && s.fd < 0; ++attempt) {
        const std::wstring separator = folder.back() == L'\\' ? L"" : L"\\";
        const std::string letters = temporaryName();
        const std::wstring name = folder + separator + std::wstring(letters.begin(), letters.end());
        rememberPending(name);
        s.fd = ::_wopen(wide(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
        if (s.fd >= 0) {
            s.temporary = name;
            rememberPending(name, s.fd);
            continue;
        }
        const int err = errno;
        forgetPending(name);
        if (err != EEXIST)
            failWithErrno(err);
    }
    if (s.fd < 0)
        fail(kFileAlreadyExists);
    ::SetFileAttributesW(wide(s.temporary).c_str(), FILE_ATTRIBUTE_HIDDEN);
    s.permissions = options.permissions;
    s.syncDue = options.sync == Sync::Always || s.syncDue;
}

OutputFile OutputFile::standardOutput() {
    ::_setmode(1, _O_BINARY);
    auto state = std::make_unique<State>();
    state->fd = 1;
    state->ownsFd = false;
    state->direct = true;
    return OutputFile(std::move(state));
}

bool OutputFile::standardOutputIsTerminal() {
    return ::_isatty(1) != 0;
}

void OutputFile::writeSome(const char* data, std::int64_t size) {
    State& s = *state_;
    while (size > 0) {
        const std::int64_t chunk =
            limitedByWriteFault(s.written, std::min<std::int64_t>(size, std::int64_t(1) << 30));
        const int put = ::_write(s.fd, data, static_cast<unsigned>(chunk));
        if (put < 0)
            failWithErrno(errno);
        data += put;
        size -= put;
        s.written += put;
    }
}

void OutputFile::resize(std::int64_t size) {
    State& s = *state_;
    aboutPath(s.path, [&] {
        if (s.direct)
            fail(kInvalidCall);
        const errno_t err = ::_chsize_s(s.fd, size);
        if (err != 0)
            failWithErrno(err);
    });
}

void OutputFile::writeAt(const char* data, std::int64_t size, std::int64_t offset) {
    State& s = *state_;
    const std::lock_guard<std::mutex> lock(s.pieces);
    aboutPath(s.path, [&] {
        if (::_lseeki64(s.fd, offset, SEEK_SET) < 0)
            failWithErrno(errno);
        writeSome(data, size);
    });
}

void OutputFile::finish() {
    State& s = *state_;
    if (s.done)
        return;
    if (s.direct) {
        if (s.ownsFd && ::_close(std::exchange(s.fd, -1)) != 0)
            failWithErrno(errno);
        s.done = true;
        return;
    }
    if (s.syncDue && ::_commit(s.fd) != 0)
        failWithErrno(errno);
    rememberPending(s.temporary); // closed now
    if (::_close(std::exchange(s.fd, -1)) != 0)
        failWithErrno(errno);
    DWORD attributes = s.keptAttributes;
    if (s.permissions && !(*s.permissions & 0200))
        attributes |= FILE_ATTRIBUTE_READONLY;
    ::SetFileAttributesW(wide(s.temporary).c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
    if (!::MoveFileExW(wide(s.temporary).c_str(), wide(s.target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        // A read-only file cannot be deleted: writable again, so that the failure removes it.
        ::SetFileAttributesW(wide(s.temporary).c_str(), FILE_ATTRIBUTE_NORMAL);
        fail(errorNumberForWindows(error));
    }
    forgetPending(std::exchange(s.temporary, std::wstring()));
    s.done = true;
}

// ---- scratch files -------------------------------------------------------------------------

namespace {
std::mutex scratchLock; // positioned reads and writes move the one position of a descriptor
}

ScratchFile::ScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        fail(kPathNotFound);
    const std::wstring name(folder, length);
    folder_ = nativeFromUtf16(std::u16string(name.begin(), name.end()));
    aboutTemporaryFolder(folder_, [&] {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const std::string letters = temporaryName();
            fd_ = ::_wopen(wide(name + std::wstring(letters.begin(), letters.end())).c_str(),
                           _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY,
                           _S_IREAD | _S_IWRITE);
            if (fd_ < 0 && errno != EEXIST)
                fail(errno == ENOENT ? kPathNotFound : errorNumberForErrno(errno));
        }
        if (fd_ < 0)
            fail(kFileAlreadyExists);
    });
}

ScratchFile::~ScratchFile() {
    closeQuietly(fd_);
}

void ScratchFile::writeAt(const char* data, std::int64_t size, std::int64_t offset) {
    const std::lock_guard<std::mutex> lock(scratchLock);
    aboutTemporaryFolder(folder_, [&] {
        if (::_lseeki64(fd_, offset, SEEK_SET) < 0)
            failWithErrno(errno);
        while (size > 0) {
            const int put = ::_write(
                fd_, data, static_cast<unsigned>(std::min<std::int64_t>(size, std::int64_t(1) << 30)));
            if (put < 0)
                failWithErrno(errno);
            data += put;
            size -= put;
        }
    });
}

std::int64_t ScratchFile::readAt(char* into, std::int64_t size, std::int64_t offset) {
    const std::lock_guard<std::mutex> lock(scratchLock);
    return aboutTemporaryFolder(folder_, [&] {
        if (::_lseeki64(fd_, offset, SEEK_SET) < 0)
            failWithErrno(errno);
        const int got =
            ::_read(fd_, into, static_cast<unsigned>(std::min<std::int64_t>(size, std::int64_t(1) << 30)));
        if (got < 0)
            failWithErrno(errno);
        return std::int64_t(got);
    });
}

void ScratchFile::resize(std::int64_t size) {
    aboutTemporaryFolder(folder_, [&] {
        const errno_t err = ::_chsize_s(fd_, size);
        if (err != 0)
            failWithErrno(err);
    });
}

} // namespace platform
