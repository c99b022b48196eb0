#pragma once

// What the POSIX files of the file layer share, each with one job: names and descriptors
// (FilesPosixNames.cpp), extended attributes (FilesPosixAttributes.cpp), what signal handlers
// may touch (FilesPosixSignals.cpp), the output file's states (FilesPosixOutput.cpp) and
// writing at offsets and reading through memory (FilesPosixMapped.cpp); Files.cpp has what the output
// file does as on Windows. Not for use outside Files*.cpp.

#include "platform/Files.h"
#include "platform/FilesInternal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform::files {

// ---- names and descriptors (FilesPosixNames.cpp)

bool isReadOnly(const struct stat& st, const std::string& name);
std::string folderOf(const std::string& path);
std::string baseNameOf(const std::string& path);
bool isFolder(const std::string& path);
// Why a name could not be opened, as the user is told: a missing folder is not a missing file.
int openErrorNumber(int err, const std::string& path);
// The open descriptor of ours that path names, following links as far as they go.
std::optional<int> ownDescriptorOf(std::string path);
// Whether an unnamed file can be given a name through /proc.
bool unnamedFilesLinkable();

// ---- extended attributes (FilesPosixAttributes.cpp)

using Attributes = std::vector<std::pair<std::string, std::string>>;
// The extended attributes of a file, its ACL among them, as far as they can be read.
Attributes attributesOf(const std::string& path);
// Sets them on fd; those we may not set stay behind, as a copy would leave them.
void setAttributes(int fd, const Attributes& attributes);

// ---- what signal handlers touch (FilesPosixSignals.cpp)

// The slot watching the mapped range [begin, end) for pages that cannot be had, or -1 when all
// are taken (the file is then not to be mapped).
int watchMapped(std::uintptr_t begin, std::uintptr_t end);
// Whether a fault lost the range's pages; the slot is free again. Only once it is unmapped.
bool unwatchMapped(int slot);
// Whether a fault has lost the pages watched by slot so far.
bool mappedLost(int slot);
// A temporary name in folder that an interrupt removes before it ends the process; taken before
// the name is made. -1 when every slot is in use.
int rememberPending(int folder, const std::string& name);
void forgetPending(int& slot); // slot becomes -1

// ---- writing at offsets (FilesPosixMapped.cpp)

// Sets the size of the file on fd, its space reserved where the file system keeps reserved
// space; the errors of a write past a full disk or a size limit.
void reserveSpace(int fd, std::int64_t size, bool reserve);
// The most bytes one write call is given. The page cache takes new folios as large as the write
// (up to 2 MiB); where a hypervisor takes freed memory back, the large free blocks are the ones it
// took, and their first touch costs its faults: several times what the copy costs (bench/README.md).
inline constexpr std::int64_t kWritePiece = std::int64_t(512) << 10;
// One write() (at the file's position, offset -1) or pwrite() at offset of at most kWritePiece
// bytes, again where a signal cut it off before it wrote; the bytes it wrote.
std::int64_t writeOnce(int fd, const char* data, std::int64_t size, std::int64_t offset = -1);
void writeAllAt(int fd, const char* data, std::int64_t size, std::int64_t offset);

} // namespace platform::files

namespace platform {

// An output file from open() to commit(): written into directly (a device, FIFO or standard
// output), or a temporary file that is filled in order or in pieces at offsets, and then put in
// place.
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
    files::Attributes attributes; // the replaced file's, ACL included
    std::int64_t written = 0;
    std::int64_t writeBackStarted = 0;
    std::optional<std::int64_t> piecesSize;     // set by resize(): written in pieces at offsets
    std::atomic<std::int64_t> piecesWritten{0}; // bytes written at offsets so far
    std::mutex piecesFault;                     // the test fault counts the pieces' bytes in turn
    bool done = false;
    int pendingSlot = -1; // the temporary name, kept for an interrupt

    ~State();
    void createTemporary();
    // Gives the unnamed file the name `name` in the folder; false when that name is taken.
    bool linkUnnamedAs(const std::string& name);
    [[noreturn]] void failPutInPlace(int err);
    void putInPlace();

    // The steps of OutputFile::open(); lookAtTarget() and takeExisting() are true when the
    // target is a device or FIFO, opened to be written into directly.
    void openFolderWithoutLinks(const std::string& target);
    void openFolderFollowingLinks(const std::string& target);
    bool lookAtTarget(std::string& target, const WriteOptions& options);
    bool takeExisting(std::string& target, const struct stat& st, const WriteOptions& options);
    void openDirect(const std::string& target);
    void takeOptions(const std::string& target, const WriteOptions& options);
    // The steps of OutputFile::finish().
    void closeDirect();
    void settleWritten();
    void checkWrittenSize() const;
    void setOwnerModeAndAttributes();
};

} // namespace platform
