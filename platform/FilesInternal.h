#pragma once

// What the system-specific halves of the file functions share. Not for use outside Files*.cpp.

#include "platform/RuntimeError.h"

#include <QByteArray>
#include <QFileInfo>

#include <atomic>
#include <optional>

namespace platform::files {

std::optional<qint64>& writeFault();
// The next chunk to write once written bytes are out, cut where the test fault sets in (61 there).
qint64 limitedByWriteFault(qint64 written, qint64 chunk);
std::atomic<quint64>& mappedCommits();
bool& namedTemporaryFilesOnly();

// Write-back of a file that will be synced is started every this many bytes, so that the final
// sync has little left to wait for.
inline constexpr qint64 kWriteBackStep = qint64(8) << 20;

[[noreturn]] void fail(int number);
void closeQuietly(int fd); // a descriptor of the system's own kind; -1 is none
[[noreturn]] void failWithErrno(int err);
[[noreturn]] void failWithErrno(int err, const QString& path); // the failure names path

// A read-only file as the user sees it: no write bit at all, or no write access for us. Root
// passes every access check, so the bits count on their own.
bool isReadOnly(const QFileInfo& info);

// Short, so that it fits beside a target whose own name uses the whole 255 bytes allowed.
QByteArray temporaryName();

// Runs work; a failure it raises names path.
template <class Work> auto aboutPath(const QString& path, Work&& work) {
    try {
        return work();
    } catch (const RuntimeError& error) {
        throw error.path().isEmpty() ? error.withPath(path) : error;
    }
}

} // namespace platform::files
