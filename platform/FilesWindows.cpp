#include "platform/Files.h"

#include "platform/FilesInternal.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

void files::closeQuietly(int fd) {
    if (fd >= 0)
        ::_close(fd);
}

using namespace files;

namespace {

// The name as the system takes it: a path as long as MAX_PATH or longer (a 255-character name
// in a folder) only with the extended-length prefix, which wants it absolute, in backslashes.
std::wstring wide(const QString& path) {
    constexpr qsizetype kRoomForTemporaryNames = 12;
    if (path.startsWith(QStringLiteral("\\\\?\\")))
        return path.toStdWString();
    const QString absolute = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (absolute.size() < MAX_PATH - kRoomForTemporaryNames)
        return path.toStdWString();
    if (absolute.startsWith(QStringLiteral("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + absolute.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + absolute).toStdWString();
}

int errorNumberForWindows(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return kPathFileAccessError;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    case ERROR_NOT_READY: return kDiskNotReady;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kFileAlreadyExists;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return kBadFileName;
    default: return kDeviceIoError;
    }
}

// A read-only file as the user sees it: no write bit at all, or no write access for us.
bool isReadOnly(const QFileInfo& info) {
    constexpr QFileDevice::Permissions kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & kAnyWrite) || !info.isWritable();
}

int openErrorNumber(int err, const QString& path) {
    if (err == ENOENT && !QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return kPathNotFound;
    if (err == EACCES && QFileInfo(path).isDir())
        return kPathFileAccessError;
    return errorNumberForErrno(err);
}

} // namespace

void prepareFileWrites() {}

// ---- reading -------------------------------------------------------------------------------

// The system's own view of names is the toolkit's here: names reach Windows whole in UTF-16.
void InputFile::open(const std::string& path) {
    const QString native = QDir::toNativeSeparators(qtName(path));
    if (QFileInfo(native).isDir())
        fail(kPathFileAccessError);
    fd_ = ::_wopen(wide(native).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0)
        fail(openErrorNumber(errno, native));
    owned_ = true;
    path_ = path;
    struct _stat64 st {};
    if (::_fstat64(fd_, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG)
        size_ = st.st_size;
}

InputFile InputFile::standardInput() {
    ::_setmode(0, _O_BINARY);
    InputFile input(0, false);
    struct _stat64 st {};
    if (::_fstat64(0, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG)
        input.size_ = st.st_size - std::max<qint64>(0, ::_lseeki64(0, 0, SEEK_CUR));
    return input;
}

qint64 InputFile::read(char* into, qint64 size) {
    const int got = ::_read(fd_, into, static_cast<unsigned>(std::min<qint64>(size, qint64(1) << 30)));
    if (got < 0)
        failWithErrno(errno, path_);
    return got;
}

bool InputFile::readsAtOffsets() const {
    return false; // read in order only
}

qint64 InputFile::readAt(char*, qint64, qint64) {
    fail(kDeviceIoError); // never asked: readsAtOffsets() is false
}

InputFile::Mapped InputFile::mapAt(qint64, qint64) {
    return {}; // read in order only
}

bool InputFile::unmap(const Mapped&) {
    return true;
}

bool InputFile::readMapped(const Mapped&, qint64, qint64) {
    return true;
}

void InputFile::skip(qint64 bytes) {
    if (::_lseeki64(fd_, bytes, SEEK_CUR) < 0)
        failWithErrno(errno, path_);
}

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

void rememberPending(const QString& path, int fd = -1) {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(onConsoleEnd, TRUE); });
    const std::lock_guard<std::mutex> lock(pendingLock);
    pendingFiles()[wide(path)] = fd;
}

void forgetPending(const QString& path) {
    const std::lock_guard<std::mutex> lock(pendingLock);
    pendingFiles().erase(wide(path));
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
    bool direct = false; // a device or standard output, written into as it is
    QString target;      // the native path of the file replaced or made
    QString temporary;   // the temporary file's path while it exists
    bool syncDue = false;
    std::optional<Permissions> permissions;
    qint64 written = 0;
    bool done = false;
    std::mutex pieces; // one positioned write at a time: the descriptor has one position

    ~State() {
        if (!done && !temporary.isEmpty())
            rememberPending(temporary); // its descriptor is closed next
        if (ownsFd)
            closeQuietly(fd);
        if (!done && !temporary.isEmpty()) {
            ::DeleteFileW(wide(temporary).c_str());
            forgetPending(temporary);
        }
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
    State& s = *state_;
    s.target = QDir::toNativeSeparators(qtName(path));
    const QFileInfo info(s.target);
    bool replacing = false;
    if (info.exists()) {
        if (info.isDir())
            fail(kPathFileAccessError);
        if (!info.isFile()) {
            s.fd = ::_wopen(wide(s.target).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
            if (s.fd < 0)
                failWithErrno(errno);
            s.direct = true;
            return;
        }
        if (isReadOnly(info))
            fail(kPathFileAccessError);
        replacing = true;
    }
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        fail(kPathNotFound);
    for (int attempt = 0; attempt < 100 && s.fd < 0; ++attempt) {
        const QString name =
            QDir::toNativeSeparators(folder + u'/' + QString::fromLatin1(temporaryName().c_str()));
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
    s.syncDue = options.sync == Sync::Always || replacing;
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

OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

void OutputFile::write(const char* data, qint64 size) {
    aboutPath(state_->path, [&] { writeSome(data, size); });
}

void OutputFile::writeSome(const char* data, qint64 size) {
    State& s = *state_;
    while (size > 0) {
        const qint64 chunk = limitedByWriteFault(s.written, std::min<qint64>(size, qint64(1) << 30));
        const int put = ::_write(s.fd, data, static_cast<unsigned>(chunk));
        if (put < 0)
            failWithErrno(errno);
        data += put;
        size -= put;
        s.written += put;
    }
}

bool OutputFile::writesAtOffsets() const {
    return !state_->direct;
}

void OutputFile::resize(qint64 size) {
    State& s = *state_;
    aboutPath(s.path, [&] {
        if (s.direct)
            fail(kInvalidCall);
        const errno_t err = ::_chsize_s(s.fd, size);
        if (err != 0)
            failWithErrno(err);
    });
}

void OutputFile::writeAt(const char* data, qint64 size, qint64 offset) {
    State& s = *state_;
    const std::lock_guard<std::mutex> lock(s.pieces);
    aboutPath(s.path, [&] {
        if (::_lseeki64(s.fd, offset, SEEK_SET) < 0)
            failWithErrno(errno);
        writeSome(data, size);
    });
}

char* OutputFile::mapAt(qint64, qint64) {
    return nullptr; // written with writeAt()
}

void OutputFile::unmapAt(char*, qint64, qint64) {}

void OutputFile::settleAt(char*, qint64) {}

// ---- scratch files -------------------------------------------------------------------------

namespace {
std::mutex scratchLock; // positioned reads and writes move the one position of a descriptor
}

ScratchFile::ScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        fail(kPathNotFound);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const QString name =
            QString::fromWCharArray(folder, int(length)) + QString::fromLatin1(temporaryName().c_str());
        fd_ = ::_wopen(wide(name).c_str(),
                       _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY,
                       _S_IREAD | _S_IWRITE);
        if (fd_ < 0 && errno != EEXIST)
            failWithErrno(errno);
    }
    if (fd_ < 0)
        fail(kFileAlreadyExists);
}

ScratchFile::~ScratchFile() {
    closeQuietly(fd_);
}

void ScratchFile::writeAt(const char* data, qint64 size, qint64 offset) {
    const std::lock_guard<std::mutex> lock(scratchLock);
    if (::_lseeki64(fd_, offset, SEEK_SET) < 0)
        failWithErrno(errno);
    while (size > 0) {
        const int put = ::_write(fd_, data, static_cast<unsigned>(std::min<qint64>(size, qint64(1) << 30)));
        if (put < 0)
            failWithErrno(errno);
        data += put;
        size -= put;
    }
}

qint64 ScratchFile::readAt(char* into, qint64 size, qint64 offset) {
    const std::lock_guard<std::mutex> lock(scratchLock);
    if (::_lseeki64(fd_, offset, SEEK_SET) < 0)
        failWithErrno(errno);
    const int got = ::_read(fd_, into, static_cast<unsigned>(std::min<qint64>(size, qint64(1) << 30)));
    if (got < 0)
        failWithErrno(errno);
    return got;
}

void ScratchFile::resize(qint64 size) {
    const errno_t err = ::_chsize_s(fd_, size);
    if (err != 0)
        failWithErrno(err);
}

// The system has no names for a process's own descriptors.
std::optional<int> ownDescriptorNamed(const std::string&) {
    return std::nullopt;
}

bool entryExists(const std::string& path) {
    const QFileInfo info(qtName(path));
    return info.exists() || info.isSymLink();
}

EntryKind entryKind(const std::string& path) {
    const QFileInfo info(qtName(path));
    if (!info.exists())
        return EntryKind::Missing;
    return info.isDir() ? EntryKind::Folder : info.isFile() ? EntryKind::RegularFile : EntryKind::Other;
}

char* OutputFile::mapWhole(qint64, qint64) {
    return nullptr; // written with write() only
}

bool OutputFile::mappedPagesLost() const {
    return false;
}

void OutputFile::commit() {
    aboutPath(state_->path, [&] { finish(); });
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
    ::SetFileAttributesW(wide(s.temporary).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (s.permissions && !(*s.permissions & 0200))
        ::SetFileAttributesW(wide(s.temporary).c_str(), FILE_ATTRIBUTE_READONLY);
    if (!::MoveFileExW(wide(s.temporary).c_str(), wide(s.target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        // A read-only file cannot be deleted: writable again, so that the failure removes it.
        ::SetFileAttributesW(wide(s.temporary).c_str(), FILE_ATTRIBUTE_NORMAL);
        fail(errorNumberForWindows(error));
    }
    forgetPending(std::exchange(s.temporary, QString()));
    s.done = true;
}

// ---- deleting and making -------------------------------------------------------------------

void deleteFile(const std::string& name) {
    const QString path = qtName(name);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) {
        if (info.isDir())
            throw RuntimeError(kPathFileAccessError);
        throw RuntimeError(kFileNotFound);
    }
    // A read-only file is kept, as the user's system would keep it.
    QFile file(path);
    if (isReadOnly(info) || !file.remove())
        throw RuntimeError(kPathFileAccessError);
}

void makeFolder(const std::string& name, bool followLinks) {
    const QString path = qtName(name);
    const QFileInfo info(path);
    if (!followLinks && (info.isSymbolicLink() || info.isJunction()))
        throw RuntimeError(kPathFileAccessError).withPath(name);
    if (info.isDir())
        return;
    if (!QFileInfo(info.absolutePath()).isDir())
        throw RuntimeError(kPathNotFound).withPath(name);
    if (info.exists() || !QDir().mkdir(path))
        throw RuntimeError(kPathFileAccessError).withPath(name);
}

} // namespace platform
