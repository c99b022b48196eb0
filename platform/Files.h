#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every name here is a native file name (platform/Text.h): on Linux the bytes as the system
// and the command line give them; on Windows UTF-8, turned into the system's UTF-16 here.

// A file-size limit makes the system stop the process at the first write past it unless the
// signal is ignored; ignored, the write fails and is reported like a full disk. Called once at
// start-up by both programs.
void prepareFileWrites();

// Removes every temporary file being written at this moment, for an end of the process that
// runs no destructors (the program's immediate end while work runs beside a window). Interrupts
// (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C and closing the console) do the same by themselves.
void removePendingTemporaryFiles();

// "-", the command line's name for standard input or output.
inline bool isStandardStreamName(std::string_view path) {
    return path == "-";
}

// The descriptor of this process that a name stands for (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, or a link leading to one of them), where it is open; an output of that name is
// written through it, as "-" is, never replaced by a file of its own.
std::optional<int> ownDescriptorNamed(const std::string& path);

// A file or stream read to its end, whatever size it reports: pipes, FIFOs and /dev/stdin work.
// Opening fails with 52 for an empty name, 53 for a missing file, 76 for a missing folder, 75
// for a folder or a file that may not be read.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    static InputFile standardInput();
    InputFile(InputFile&&) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    // The size a regular file reports when it is opened; nothing for pipes and devices.
    std::optional<std::int64_t> reportedSize() const;
    // Up to size bytes; 0 at the end. Throws RuntimeError (57 for an I/O error, ...) naming the file.
    std::int64_t read(char* into, std::int64_t size);
    // True where readAt() works: a regular file on a system with positioned reads.
    bool readsAtOffsets() const;
    // For a regular file: up to size bytes from offset bytes past the current position, which
    // stays where it is, so that several threads may read pieces at once; 0 at the end.
    std::int64_t readAt(char* into, std::int64_t size, std::int64_t offset);
    // Moves the current position on by bytes, past what readAt() read.
    void skip(std::int64_t bytes);
    // For a regular file: size bytes from offset bytes past the current position, mapped to be
    // read in place instead of copied by readAt(); data is nullptr where that is not possible.
    // unmap() gives them back and is false when a page could not be had (the file cut short
    // meanwhile): zeros were read in its place.
    struct Mapped {
        const char* data = nullptr;
        void* base = nullptr;
        std::size_t length = 0;
        int slot = -1;
    };
    Mapped mapAt(std::int64_t offset, std::int64_t size);
    static bool unmap(const Mapped& piece);
    // Lets the memory of size bytes from offset within piece go once they have been read (they
    // are read from the file again if touched), and is false once a page could not be had.
    static bool readMapped(const Mapped& piece, std::int64_t offset, std::int64_t size);

private:
    InputFile(int descriptor, bool owned);
    void open(const std::string& path);
    int fd_ = -1;
    bool owned_ = false;
    std::optional<std::int64_t> size_;
    std::string path_; // named by read failures; "-" for standard input, as the command line names it
};

// The whole input, or nothing when it holds more than limit bytes (reading stops right after
// the first byte past the limit, so an endless stream costs limit bytes of memory).
std::optional<std::string> readAll(InputFile& input, std::int64_t limit);

// Reads a whole file of at most limit bytes. Throws RuntimeError: the opening errors above, 6
// for a file longer than limit.
std::string readWholeFile(const std::string& path, std::int64_t limit);

enum class Sync {
    Always,        // the only copy of what is written (a note): synced before it is in place
    WhenReplacing, // its source still exists: synced only when an existing file is replaced
};

// Unix permission bits (0644); on Windows only the owner's write bit counts (read-only).
using Permissions = unsigned;

struct WriteOptions {
    // Set on the new file; otherwise a replaced file keeps its own and a new one gets the usual.
    std::optional<Permissions> permissions;
    Sync sync = Sync::Always;
    // False where the program, not the user, names the file (the installer, often run with more
    // rights than the folder's owner): a link where the file goes is replaced by the file, never
    // followed, and a folder that is a link is refused with 75 naming it, as is anything else
    // that is not a regular file (a FIFO, a socket, a device), found without opening it. True
    // keeps a link the user named and replaces the file it leads to.
    bool followLinks = true;
};

// The whole new content of a file, written so that no failure loses the file that was there.
// A regular target is written to a temporary file in its folder (unnamed where the system has
// them) and put in place by a rename only once every write, the sync that is due and the close
// have succeeded; until then and after any failure the old file is untouched and no temporary
// file is left. An existing character device or FIFO is written into directly, never replaced.
// Refused before anything is written: an empty name (52), a folder, block device or socket in
// place of the file, a read-only file or a folder without write access (75), a missing folder
// (76). Writing fails with 61 for a full disk or a file-size limit, 57 for an I/O error, 76 when
// the folder vanished meanwhile.
class OutputFile {
public:
    explicit OutputFile(const std::string& path, WriteOptions options = {});
    static OutputFile standardOutput();
    // Binary data is not for a terminal: the commands refuse it there, as users expect.
    static bool standardOutputIsTerminal();
    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    // Without commit() the target stays as it was.
    ~OutputFile();

    void write(const char* data, std::int64_t size);
    void commit();

    // Writing in pieces at offsets instead of in order, from several threads at once: for a
    // regular target, not a device, a FIFO or standard output. resize() first, before any
    // piece: the new content's size, its space reserved on the disk where the file system keeps
    // reserved space, so that a full disk or a size limit fails there (61), as write() would
    // fail. Then writeAt() for the pieces, which fails as write() does; commit() puts the file
    // in place only when the pieces written add up to the size (57 otherwise).
    bool writesAtOffsets() const;
    void resize(std::int64_t size);
    void writeAt(const char* data, std::int64_t size, std::int64_t offset);

private:
    struct State;
    explicit OutputFile(std::unique_ptr<State> state);
    void open(const std::string& path, const WriteOptions& options);
    void writeSome(const char* data, std::int64_t size);
    void finish();
    std::unique_ptr<State> state_;
};

void writeWholeFile(const std::string& path, std::string_view data, const WriteOptions& options = {});

// An unnamed temporary file in the system's folder for them, gone once closed (or once the
// process ends, however it ends): where an input that cannot be read twice, or a result for an
// output that cannot be written at offsets, is held meanwhile. Pieces may be written and read at
// offsets from several threads at once. Fails with the numbers of OutputFile (61 for a full disk
// or a size limit, 57 for an I/O error, 75 where no such file can be made, 76 for a folder that
// is not there), each naming the folder as the one for temporary files (TMPDIR on Linux).
class ScratchFile {
public:
    ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    void writeAt(const char* data, std::int64_t size, std::int64_t offset);
    // Up to size bytes from offset on; 0 at the end.
    std::int64_t readAt(char* into, std::int64_t size, std::int64_t offset);
    void resize(std::int64_t size);

private:
    int fd_ = -1;
    std::string folder_; // named by its failures
};

// False only when nothing at all is at path, not even a link that leads nowhere.
bool entryExists(const std::string& path);

// What is at path, a link followed: nothing (or nothing that can be reached), a folder, a
// regular file, or something else (a FIFO, a device, a socket). Looks only, never opens.
enum class EntryKind { Missing, Folder, RegularFile, Other };
EntryKind entryKind(const std::string& path);

// Copies source to target as writeWholeFile writes, a piece at a time.
void copyFile(const std::string& source, const std::string& target, const WriteOptions& options);

// Deletes a file at once. Throws 53 when there is none, 75 when it cannot be deleted.
void deleteFile(const std::string& path);

// Creates the last level of a folder if it is missing. Throws 76 when its parent is missing,
// 75 when it cannot be created; either names the folder. With followLinks false, a link in its
// place, even one to a folder, is refused with 75 as well.
void makeFolder(const std::string& path, bool followLinks = true);

namespace testing {
// Makes the next writes fail once this many bytes of one file have been written, as a full disk
// would. nullopt turns it off.
void failWritesAfter(std::optional<std::int64_t> bytes);
// Makes writes use a named temporary file, as on file systems without unnamed ones.
void useNamedTemporaryFiles(bool on);
} // namespace testing

} // namespace platform
