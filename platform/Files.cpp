#include "platform/Files.h"

#include "platform/FilesInternal.h"
#ifdef _WIN32
#include "platform/FilesWindows.h"
#else
#include "platform/FilesPosix.h"
#endif
#include "platform/RuntimeError.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <utility>
#include <vector>

namespace platform {

namespace files {

std::optional<std::int64_t>& writeFault() {
    static std::optional<std::int64_t> bytes;
    return bytes;
}

std::int64_t limitedByWriteFault(std::int64_t written, std::int64_t chunk) {
    const std::optional<std::int64_t> fault = writeFault();
    // With a fault at 100 bytes and 90 written, a chunk of 20 is cut to 10; the next call finds
    // 100 written and fails.
    if (!fault || written + chunk <= *fault)
        return chunk;
    if (*fault - written <= 0)
        fail(kDiskFull);
    return *fault - written;
}

bool& namedTemporaryFilesOnly() {
    static bool on = false;
    return on;
}

void fail(int number) {
    throw RuntimeError(number);
}

void failWithErrno(int err) {
    fail(errorNumberForErrno(err));
}

void failWithErrno(int err, const std::string& path) {
    throw RuntimeError(errorNumberForErrno(err)).withPath(path);
}

std::string temporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the terminating zero: 37 - 2 = 35, the index of
    // '9'.
    std::uniform_int_distribution<int> letter(0, int(sizeof kLetters - 2));
    std::string name(".zv-");
    // The generator is shared by all threads, and drawing from it changes its state.
    const std::lock_guard<std::mutex> held(lock);
    for (int i = 0; i < 8; ++i)
        name += kLetters[letter(generator)];
    return name;
}

RuntimeError inTemporaryFolder(const RuntimeError& error, const std::string& folder) {
    if (!error.path().empty())
        return error;
    return RuntimeError(error.number(), error.description() + " (папка временных файлов)").withPath(folder);
}

} // namespace files

using namespace files;

namespace testing {
void failWritesAfter(std::optional<std::int64_t> bytes) {
    writeFault() = bytes;
}

void useNamedTemporaryFiles(bool on) {
    namedTemporaryFilesOnly() = on;
}
} // namespace testing

// ---- reading -------------------------------------------------------------------------------

// Only standard input is taken by its descriptor.
InputFile::InputFile(int descriptor, bool owned) : fd_(descriptor), owned_(owned), path_("-") {}

InputFile::InputFile(const std::string& path) {
    if (path.empty())
        fail(kBadFileName);
    aboutPath(path, [&] { open(path); });
}

// The source is left with descriptor -1, so its destructor closes nothing even though its owned_
// stays set.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(other.owned_), size_(other.size_), path_(other.path_) {}

InputFile::~InputFile() {
    if (owned_)
        closeQuietly(fd_);
}

std::optional<std::int64_t> InputFile::reportedSize() const {
    return size_;
}

std::optional<std::string> readAll(InputFile& input, std::int64_t limit) {
    // A regular file is read into one buffer of its size and one byte more, which proves the end.
    const std::int64_t first = std::min(limit + 1, input.reportedSize().value_or(std::int64_t(64) << 10) + 1);
    std::string data;
    data.resize(static_cast<std::size_t>(std::max<std::int64_t>(first, 1)));
    std::int64_t done = 0;
    for (;;) {
        if (done == std::int64_t(data.size())) {
            if (done > limit)
                return std::nullopt;
            data.resize(
                static_cast<std::size_t>(std::min(limit + 1, std::max(done * 2, std::int64_t(64) << 10))));
        }
        const std::int64_t got = input.read(data.data() + done, std::int64_t(data.size()) - done);
        if (got == 0)
            break;
        done += got;
    }
    if (done > limit)
        return std::nullopt;
    data.resize(static_cast<std::size_t>(done));
    return data;
}

std::string readWholeFile(const std::string& path, std::int64_t limit) {
    InputFile input(path);
    std::optional<std::string> data;
    try {
        data = readAll(input, limit);
    } catch (const std::bad_alloc&) {
        // The buffer is sized from the reported size up front, so a large file can run out of
        // memory before any byte is read.
        throw RuntimeError(kOutOfMemory).withPath(path);
    }
    if (!data)
        throw RuntimeError(kOverflow).withPath(path);
    // Moved explicitly, since returning *data would copy the string.
    return std::move(*data);
}

// ---- writing: what both systems' output files do alike --------------------------------------

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputFile::OutputFile(const std::string& path, WriteOptions options) : state_(std::make_unique<State>()) {
    if (path.empty())
        fail(kBadFileName);
    state_->path = path;
    aboutPath(path, [&] { open(path, options); });
}

OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

void OutputFile::write(const char* data, std::int64_t size) {
    aboutPath(state_->path, [&] { writeSome(data, size); });
}

bool OutputFile::writesAtOffsets() const {
    return !state_->direct;
}

void OutputFile::commit() {
    aboutPath(state_->path, [&] { finish(); });
}

void writeWholeFile(const std::string& path, std::string_view data, const WriteOptions& options) {
    OutputFile file(path, options);
    file.write(data.data(), std::int64_t(data.size()));
    file.commit();
}

void copyFile(const std::string& source, const std::string& target, const WriteOptions& options) {
    InputFile input(source);
    // Opened after the source, so a missing source fails before the target is touched.
    OutputFile output(target, options);
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        const std::int64_t got = input.read(buffer.data(), std::int64_t(buffer.size()));
        if (got == 0)
            break;
        output.write(buffer.data(), got);
    }
    output.commit();
}

} // namespace platform
