#include "platform/Files.h"

#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace platform {

namespace {

// A read-only file as the user sees it: no write bit at all, or no write access for us. Root
// passes every access check, so the bits count on their own. WriteUser is no bit but the result
// of that check, so it is left out.
bool isReadOnly(const QFileInfo& info) {
    constexpr QFileDevice::Permissions kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & kAnyWrite) || !info.isWritable();
}

std::optional<qint64>& writeFault() {
    static std::optional<qint64> bytes;
    return bytes;
}

constexpr qint64 kWriteChunk = qint64(1) << 20;

} // namespace

namespace testing {
void failWritesAfter(std::optional<qint64> bytes) {
    writeFault() = bytes;
}
} // namespace testing

RuntimeError openFailure(const QString& path, Access access) {
    const int savedErrno = errno;
    if (path.isEmpty())
        return RuntimeError(kBadFileName);
    const QFileInfo info(path);
    if (info.isDir())
        return RuntimeError(kPathFileAccessError);
    if (!info.dir().exists())
        return RuntimeError(kPathNotFound);
    if (!info.exists())
        return RuntimeError(access == Access::Read ? kFileNotFound : kPathFileAccessError);
    if (access == Access::Read && !info.isReadable())
        return RuntimeError(kPathFileAccessError);
    if (access == Access::Write && isReadOnly(info))
        return RuntimeError(kPathFileAccessError);
    return RuntimeError(savedErrno != 0 ? errorNumberForErrno(savedErrno) : kPathFileAccessError);
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    errno = 0;
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw openFailure(path, Access::Read);
    const qint64 size = file.size();
    QByteArray data;
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        throw RuntimeError(kOutOfMemory);
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(data.data() + done, size - done);
        if (got <= 0)
            throw RuntimeError(kDeviceIoError);
        done += got;
    }
    return data;
}

void writeWholeFile(const QString& path, QByteArrayView data,
                    std::optional<QFileDevice::Permissions> permissions) {
    if (path.isEmpty())
        throw RuntimeError(kBadFileName);
    const QFileInfo info(path);
    // A rename would replace a read-only file; the user asked for it to be refused.
    if (info.isDir() || (info.exists() && isReadOnly(info)))
        throw RuntimeError(kPathFileAccessError);
    if (!info.dir().exists())
        throw RuntimeError(kPathNotFound);

    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int err = errno;
        throw RuntimeError(err == ENOENT ? kPathNotFound
                           : err != 0    ? errorNumberForErrno(err)
                                         : kPathFileAccessError);
    }
    qint64 done = 0;
    const qint64 size = data.size();
    while (done < size) {
        qint64 chunk = std::min(kWriteChunk, size - done);
        const std::optional<qint64> fault = writeFault();
        if (fault && done + chunk > *fault) {
            chunk = std::max<qint64>(0, *fault - done);
            file.write(data.data() + done, chunk);
            file.cancelWriting();
            throw RuntimeError(kDiskFull);
        }
        errno = 0;
        if (file.write(data.data() + done, chunk) != chunk) {
            const int err = errno;
            file.cancelWriting();
            throw RuntimeError(err != 0 ? errorNumberForErrno(err) : kDeviceIoError);
        }
        done += chunk;
    }
    if (permissions)
        file.setPermissions(*permissions);
    errno = 0;
    if (!file.commit()) {
        const int err = errno;
        throw RuntimeError(err != 0 ? errorNumberForErrno(err) : kDeviceIoError);
    }
}

void deleteFile(const QString& path) {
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

void makeFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (!QFileInfo(info.absolutePath()).isDir())
        throw RuntimeError(kPathNotFound);
    if (info.exists() || !QDir().mkdir(path))
        throw RuntimeError(kPathFileAccessError);
}

} // namespace platform
