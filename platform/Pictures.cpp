/*
 * Loads images from disk and turns failures into numbered errors: the path is resolved, checked
 * and only then decoded, so a missing file and an undecodable one stay apart.
 */
#include "platform/Pictures.h"

#include "platform/Paths.h"
#include "platform/RuntimeError.h"

#include <QFileInfo>
#include <QImageReader>

namespace platform {

QImage loadPicture(const QString& path) {
    const QString resolved = resolveCaseInsensitive(path);
    const QFileInfo info(resolved);
    if (!info.exists() || info.isDir())
        throw RuntimeError(kFileNotFound);
    QImageReader reader(resolved);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        // The file can vanish between the check above and the read.
        if (reader.error() == QImageReader::FileNotFoundError)
            throw RuntimeError(kFileNotFound);
        throw RuntimeError(kInvalidPicture);
    }
    return image;
}

QImage programPicture(const QString& fileName) {
    return loadPicture(joinPath(programFolder(), fileName));
}

} // namespace platform
