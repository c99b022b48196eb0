#include "platform/Files.h"

#include "platform/FilesInternal.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <utility>
#include <vector>

namespace platform {

namespace files {

std::optional<qint64>& writeFault() {
    static std::optional<qint64> bytes;
    return bytes;
}

qint64 limitedByWriteFault(qint64 written, qint64 chunk) {
    const std::optional<qint64> fault = writeFault();
    if (!fault || written + chunk <= *fault)
        return chunk;
    if (*fault - written <= 0)
        fail(kDiskFull);
    return *fault - written;
}

std::atomic<quint64>& mappedCommits() {
    static std::atomic<quint64> count{0};
    return count;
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

void failWithErrno(int err, const QString& path) {
    throw RuntimeError(errorNumberForErrno(err)).withPath(path);
}

bool isReadOnly(const QFileInfo& info) {
    constexpr QFileDevice::Permissions kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & kAnyWrite) || !info.isWritable();
}

QByteArray temporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(".zv-");
    for (int i = 0; i < 8; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name;
}

} // namespace files

using namespace files;

namespace testing {
void failWritesAfter(std::optional<qint64> bytes) {
    writeFault() = bytes;
}

void useNamedTemporaryFiles(bool on) {
    namedTemporaryFilesOnly() = on;
}

quint64 mappedFilesCommitted() {
    return mappedCommits().load();
}
} // namespace testing

QString fileNameFromNative(const QByteArray& name) {
    QString result;
    result.reserve(name.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.constData());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        int length = lead < 0x80             ? 1
                     : (lead & 0xE0) == 0xC0 ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                                             : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8 either.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            result += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            result += QChar(QChar::highSurrogate(code));
            result += QChar(QChar::lowSurrogate(code));
        } else {
            result += QChar(char16_t(code));
        }
        i += length;
    }
    return result;
}

QByteArray nativeFileName(const QString& name) {
    QByteArray result;
    result.reserve(name.size());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = name[i].unicode();
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            result += char(unit - 0xDC00);
            continue;
        }
        qsizetype length = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && name[i + 1].isLowSurrogate())
            length = 2;
        result += name.mid(i, length).toUtf8();
        i += length - 1;
    }
    return result;
}

// ---- reading -------------------------------------------------------------------------------

// Only standard input is taken by its descriptor.
InputFile::InputFile(int descriptor, bool owned)
    : fd_(descriptor), owned_(owned), path_(QStringLiteral("-")) {}

InputFile::InputFile(const QString& path) {
    if (path.isEmpty())
        fail(kBadFileName);
    aboutPath(path, [&] { open(path); });
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(other.owned_), size_(other.size_), path_(other.path_) {}

InputFile::~InputFile() {
    if (owned_)
        closeQuietly(fd_);
}

std::optional<qint64> InputFile::reportedSize() const {
    return size_;
}

std::optional<QByteArray> readAll(InputFile& input, qint64 limit) {
    // A regular file is read into one buffer of its size and one byte more, which proves the end.
    const qint64 first = std::min(limit + 1, input.reportedSize().value_or(qint64(64) << 10) + 1);
    QByteArray data;
    data.resize(static_cast<qsizetype>(std::max<qint64>(first, 1)));
    qint64 done = 0;
    for (;;) {
        if (done == data.size()) {
            if (done > limit)
                return std::nullopt;
            data.resize(static_cast<qsizetype>(std::min(limit + 1, std::max(done * 2, qint64(64) << 10))));
        }
        const qint64 got = input.read(data.data() + done, data.size() - done);
        if (got == 0)
            break;
        done += got;
    }
    if (done > limit)
        return std::nullopt;
    data.truncate(static_cast<qsizetype>(done));
    return data;
}

QByteArray readWholeFile(const QString& path, qint64 limit) {
    InputFile input(path);
    std::optional<QByteArray> data;
    try {
        data = readAll(input, limit);
    } catch (const std::bad_alloc&) {
        throw RuntimeError(kOutOfMemory).withPath(path);
    }
    if (!data)
        throw RuntimeError(kOverflow).withPath(path);
    return *data;
}

void writeWholeFile(const QString& path, QByteArrayView data, const WriteOptions& options) {
    OutputFile file(path, options);
    file.write(data.data(), data.size());
    file.commit();
}

void copyFile(const QString& source, const QString& target, const WriteOptions& options) {
    InputFile input(source);
    OutputFile output(target, options);
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        const qint64 got = input.read(buffer.data(), qint64(buffer.size()));
        if (got == 0)
            break;
        output.write(buffer.data(), got);
    }
    output.commit();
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

void makeFolder(const QString& path, bool followLinks) {
    const QFileInfo info(path);
    if (!followLinks && (info.isSymbolicLink() || info.isJunction()))
        throw RuntimeError(kPathFileAccessError).withPath(path);
    if (info.isDir())
        return;
    if (!QFileInfo(info.absolutePath()).isDir())
        throw RuntimeError(kPathNotFound).withPath(path);
    if (info.exists() || !QDir().mkdir(path))
        throw RuntimeError(kPathFileAccessError).withPath(path);
}

} // namespace platform
