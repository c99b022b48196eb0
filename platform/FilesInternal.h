#pragma once

// What the system-specific halves of the file functions share. Not for use outside Files*.cpp.

#include "platform/RuntimeError.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::files {

std::optional<std::int64_t>& writeFault();
// The next chunk to write once written bytes are out, cut where the test fault sets in (61 there).
std::int64_t limitedByWriteFault(std::int64_t written, std::int64_t chunk);
bool& namedTemporaryFilesOnly();

// Write-back of a file that will be synced is started every this many bytes, so that the final
// sync has little left to wait for.
inline constexpr std::int64_t kWriteBackStep = std::int64_t(8) << 20;

[[noreturn]] void fail(int number);
void closeQuietly(int fd); // a descriptor of the system's own kind; -1 is none
[[noreturn]] void failWithErrno(int err);
[[noreturn]] void failWithErrno(int err, const std::string& path); // the failure names path

// Short, so that it fits beside a target whose own name uses the whole 255 bytes allowed.
std::string temporaryName();

// Runs work; a failure it raises names path.
template <class Work> auto aboutPath(const std::string& path, Work&& work) {
    try {
        return work();
    } catch (const RuntimeError& error) {
        throw error.path().empty() ? error.withPath(path) : error;
    }
}

// The failures of a scratch file name the folder it is in, and say that it is the folder for
// temporary files: the user named neither, and a full disk or a missing folder there is not
// about the files they did name.
RuntimeError inTemporaryFolder(const RuntimeError& error, const std::string& folder);
template <class Work> auto aboutTemporaryFolder(const std::string& folder, Work&& work) {
    try {
        return work();
    } catch (const RuntimeError& error) {
        throw inTemporaryFolder(error, folder);
    }
}

} // namespace platform::files
