#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace platform {

enum class Access { Read, Write };

// The run-time error for a file that could not be opened: 52 for an empty name, 75 for a folder
// or a file that may not be opened that way, 76 for a missing folder, 53 for a missing file.
class RuntimeError;
RuntimeError openFailure(const QString& path, Access access);

// Reads a whole file. Throws RuntimeError (53, 75, 76, 57, ...).
QByteArray readWholeFile(const QString& path);

// Writes data as the whole content of path through a temporary file beside it that is renamed
// over path only once everything is written: a failure leaves the old file as it was and no
// partial file. A target that may not be written (read-only file, folder without write access,
// a folder in its place) is refused with 75, a missing folder with 76, a full disk with 61.
// permissions, when given, are set on the new file; otherwise an existing file keeps its own.
void writeWholeFile(const QString& path, QByteArrayView data,
                    std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Deletes a file at once. Throws 53 when there is none, 75 when it cannot be deleted.
void deleteFile(const QString& path);

// Creates the last level of a folder if it is missing. Throws 76 when its parent is missing,
// 75 when it cannot be created.
void makeFolder(const QString& path);

namespace testing {
// Makes the next writes fail once this many bytes of one file have been written, as a full disk
// would. nullopt turns it off.
void failWritesAfter(std::optional<qint64> bytes);
} // namespace testing

} // namespace platform
