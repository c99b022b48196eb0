#pragma once

// The file layer as the windows call it: names as QString (each a native name, QtText.h) and
// contents as QByteArray, forwarded to the plain functions of Files.h.

#include "platform/Files.h"
#include "platform/QtText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace platform {

inline bool isStandardStreamName(const QString& path) {
    return path == u"-";
}
inline std::optional<int> ownDescriptorNamed(const QString& path) {
    return ownDescriptorNamed(nativeName(path));
}
inline QByteArray readWholeFile(const QString& path, std::int64_t limit) {
    return qtBytes(readWholeFile(nativeName(path), limit));
}
inline void writeWholeFile(const QString& path, QByteArrayView data, const WriteOptions& options = {}) {
    writeWholeFile(nativeName(path), bytesView(data), options);
}
inline bool entryExists(const QString& path) {
    return entryExists(nativeName(path));
}
inline EntryKind entryKind(const QString& path) {
    return entryKind(nativeName(path));
}
inline void copyFile(const QString& source, const QString& target, const WriteOptions& options) {
    copyFile(nativeName(source), nativeName(target), options);
}
inline void deleteFile(const QString& path) {
    deleteFile(nativeName(path));
}
inline void makeFolder(const QString& path, bool followLinks = true) {
    makeFolder(nativeName(path), followLinks);
}

} // namespace platform
