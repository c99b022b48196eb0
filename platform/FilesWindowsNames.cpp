#include "platform/FilesWindows.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// Names as the system takes them, what is at a name, reading, deleting and making.

namespace platform {

void files::closeQuietly(int fd) {
    if (fd >= 0)
        ::_close(fd);
}

using namespace files;

std::wstring files::utf16Of(const std::string& native) {
    const std::u16string text = utf16FromNative(native);
    return std::wstring(text.begin(), text.end());
}

// The system's own absolute form of a name: backslashes, "." and ".." resolved, and a device
// name (NUL, CON, COM1, also with an extension or in a folder where the system says so) as the
// device's path "\\.\NUL". The name as it is where the system cannot say.
std::wstring files::fullPathOf(const std::wstring& path) {
    if (path.empty())
        return path;
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    return full;
}

namespace {
namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

} // namespace
} // namespace

// A device the system names by itself ("\\.\NUL"), never a file to replace.
bool files::isDevicePath(const std::wstring& full) {
    return startsWith(full, L"\\\\.\\");
}

// The name as the system takes it: a path as long as MAX_PATH or longer (a 255-character name
// in a folder) only with the extended-length prefix, which wants it absolute, in backslashes.
std::wstring files::wide(const std::wstring& path) {
    constexpr std::size_t kRoomForTemporaryNames = 12;
    if (startsWith(path, L"\\\\?\\"))
        return path;
    const std::wstring absolute = fullPathOf(path);
    if (absolute.size() < MAX_PATH - kRoomForTemporaryNames || isDevicePath(absolute))
        return path;
    if (startsWith(absolute, L"\\\\"))
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

std::wstring files::wide(const std::string& native) {
    return wide(utf16Of(native));
}

// The folder a name is in, as an absolute path without its last separator but for a root.
std::wstring files::folderOf(const std::wstring& path) {
    const std::wstring full = fullPathOf(path);
    const std::size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return L".";
    const std::wstring folder = full.substr(0, slash);
    return folder.size() == 2 && folder[1] == L':' ? folder + L'\\' : folder;
}

DWORD files::attributesOf(const std::wstring& path) {
    return ::GetFileAttributesW(wide(path).c_str());
}

bool files::isFolder(const std::wstring& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int files::errorNumberForWindows(DWORD error) {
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

// A read-only file as the user sees it: its read-only attribute, or no write access for us.
bool files::isReadOnly(const std::wstring& path, DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 || ::_waccess(wide(path).c_str(), 2) != 0;
}

int files::openErrorNumber(int err, const std::wstring& path) {
    if (err == ENOENT && !isFolder(folderOf(path)))
        return kPathNotFound;
    if (err == EACCES && isFolder(path))
        return kPathFileAccessError;
    return errorNumberForErrno(err);
}

// ---- reading -------------------------------------------------------------------------------

// Names reach the system whole, in UTF-16.
void InputFile::open(const std::string& path) {
    const std::wstring name = utf16Of(path);
    if (isFolder(name))
        fail(kPathFileAccessError);
    fd_ = ::_wopen(wide(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0)
        fail(openErrorNumber(errno, name));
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
        input.size_ = st.st_size - std::max<std::int64_t>(0, ::_lseeki64(0, 0, SEEK_CUR));
    return input;
}

std::int64_t InputFile::read(char* into, std::int64_t size) {
    const int got =
        ::_read(fd_, into, static_cast<unsigned>(std::min<std::int64_t>(size, std::int64_t(1) << 30)));
    if (got < 0)
        failWithErrno(errno, path_);
    return got;
}

bool InputFile::readsAtOffsets() const {
    return false; // read in order only
}

std::int64_t InputFile::readAt(char*, std::int64_t, std::int64_t) {
    fail(kDeviceIoError); // never asked: readsAtOffsets() is false
}

InputFile::Mapped InputFile::mapAt(std::int64_t, std::int64_t) {
    return {}; // read in order only
}

bool InputFile::unmap(const Mapped&) {
    return true;
}

bool InputFile::readMapped(const Mapped&, std::int64_t, std::int64_t) {
    return true;
}

void InputFile::skip(std::int64_t bytes) {
    if (::_lseeki64(fd_, bytes, SEEK_CUR) < 0)
        failWithErrno(errno, path_);
}

// ---- names ---------------------------------------------------------------------------------

// The system has no names for a process's own descriptors.
std::optional<int> ownDescriptorNamed(const std::string&) {
    return std::nullopt;
}

bool entryExists(const std::string& path) {
    return attributesOf(utf16Of(path)) != INVALID_FILE_ATTRIBUTES;
}

EntryKind entryKind(const std::string& path) {
    const std::wstring name = utf16Of(path);
    if (isDevicePath(fullPathOf(name)))
        return EntryKind::Other;
    const DWORD attributes = attributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::RegularFile;
}

// ---- deleting and making -------------------------------------------------------------------

void deleteFile(const std::string& name) {
    const std::wstring path = utf16Of(name);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw RuntimeError(kFileNotFound);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw RuntimeError(kPathFileAccessError);
    // A read-only file is kept, as the user's system would keep it.
    if (isReadOnly(path, attributes) || !::DeleteFileW(wide(path).c_str()))
        throw RuntimeError(kPathFileAccessError);
}

void makeFolder(const std::string& name, bool followLinks) {
    const std::wstring path = utf16Of(name);
    const DWORD attributes = attributesOf(path);
    // A symbolic link or a junction: both are reparse points.
    if (!followLinks && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        throw RuntimeError(kPathFileAccessError).withPath(name);
    if (isFolder(path))
        return;
    if (!isFolder(folderOf(path)))
        throw RuntimeError(kPathNotFound).withPath(name);
    if (attributes != INVALID_FILE_ATTRIBUTES || !::CreateDirectoryW(wide(path).c_str(), nullptr))
        throw RuntimeError(kPathFileAccessError).withPath(name);
}

} // namespace platform
