#pragma once

// What the Windows files of the file layer share: names as the system takes them and what is at
// a name (FilesWindowsNames.cpp), for the output and scratch files (FilesWindows.cpp), and the
// output file's state. Plain C++ on the system's own calls. Not for use outside Files*.cpp.

#include "platform/Files.h"
#include "platform/FilesInternal.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <windows.h>

namespace platform::files {

std::wstring utf16Of(const std::string& native);
// The system's own absolute form of a name: backslashes, "." and ".." resolved, and a device
// name (NUL, CON, COM1, also with an extension or in a folder where the system says so) as the
// device's path "\\.\NUL". The name as it is where the system cannot say.
std::wstring fullPathOf(const std::wstring& path);
// A device the system names by itself ("\\.\NUL"), never a file to replace.
bool isDevicePath(const std::wstring& full);
// The name as the system takes it: with the extended-length prefix where it is long.
std::wstring wide(const std::wstring& path);
std::wstring wide(const std::string& native);
// The folder a name is in, absolute, without its last separator but for a drive's root.
std::wstring folderOf(const std::wstring& path);
DWORD attributesOf(const std::wstring& path); // INVALID_FILE_ATTRIBUTES where nothing is
bool isFolder(const std::wstring& path);
int errorNumberForWindows(DWORD error);
// A read-only file as the user sees it: its read-only attribute, or no write access for us.
bool isReadOnly(const std::wstring& path, DWORD attributes);
// Why a name could not be opened, as the user is told: a missing folder is not a missing file.
int openErrorNumber(int err, const std::wstring& path);

} // namespace platform::files

namespace platform {

// An output file from open() to commit(): written into directly (a device or standard output),
// or a named temporary file beside the target, moved over it at the end.
struct OutputFile::State {
    std::string path; // as the user gave it, for messages
    int fd = -1;
    bool ownsFd = true;
    bool direct = false;    // a device or standard output, written into as it is
    std::wstring target;    // the file replaced or made
    std::wstring temporary; // the temporary file's path while it exists
    bool syncDue = false;
    std::optional<Permissions> permissions;
    DWORD keptAttributes = FILE_ATTRIBUTE_ARCHIVE; // a new file's, as the system gives it
    std::int64_t written = 0;
    bool done = false;
    std::mutex pieces; // one positioned write at a time: the descriptor has one position

    ~State();
};

} // namespace platform
