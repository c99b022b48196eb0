#pragma once

#include <QString>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace controls {

// The one file a drag carries: a single local path that names an existing file. Several
// files, a folder, a missing file or anything else give nothing.
std::optional<QString> draggedFile(const QMimeData* data);

// Lets a window take one dropped file. A drag that carries files is taken when draggedFile()
// gives one and wanted() agrees, and refused otherwise, wherever over the window it ends:
// the window's text boxes do not paste the file's name instead. Drags of plain text keep their
// usual meaning. take() runs on the drop with the file's absolute path, native separators.
void acceptFileDrops(QWidget* window, std::function<bool(const QString& path)> wanted,
                     std::function<void(const QString& path)> take);

} // namespace controls
