/*
 * Lets a window and its drop-taking children accept a single dragged file through one shared event
 * filter. For each drag event with URLs the filter asks draggedFile() for a path and wanted() for
 * consent, then accepts or refuses; an accepted drop also calls take(). Drags without URLs pass
 * through untouched.
 */
#include "controls/FileDrop.h"

#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace controls {

namespace {

class FileDropFilter : public QObject {
public:
    FileDropFilter(QWidget* window, std::function<bool(const QString&)> wanted,
                   std::function<void(const QString&)> take)
        : QObject(window), wanted_(std::move(wanted)), take_(std::move(take)) {}

protected:
    // Returning true ends the event here, even for a refusal, so a text box under the pointer
    // never gets to handle it.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: break;
        default: return false;
        }
        // The enter and move events derive from QDropEvent, so one cast serves all three types.
        auto* drag = static_cast<QDropEvent*>(event);
        if (!drag->mimeData()->hasUrls())
            return false;
        const std::optional<QString> file = draggedFile(drag->mimeData());
        // This runs again on every move, so wanted_ should be quick and free of side effects.
        if (!file || !wanted_(*file)) {
            drag->setDropAction(Qt::IgnoreAction);
            drag->ignore();
            return true;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        if (event->type() == QEvent::Drop)
            take_(*file);
        return true;
    }

private:
    std::function<bool(const QString&)> wanted_;
    std::function<void(const QString&)> take_;
};

} // namespace

std::optional<QString> draggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QFileInfo file(urls.front().toLocalFile());
    if (!file.exists() || file.isDir())
        return std::nullopt;
    return QDir::toNativeSeparators(file.absoluteFilePath());
}

void acceptFileDrops(QWidget* window, std::function<bool(const QString&)> wanted,
                     std::function<void(const QString&)> take) {
    // The window owns the filter, so the callbacks live as long as the window does.
    auto* filter = new FileDropFilter(window, std::move(wanted), std::move(take));
    window->setAcceptDrops(true);
    window->installEventFilter(filter);
    // Children that take drags of their own (text boxes) would otherwise take the file's name.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->acceptDrops())
            child->installEventFilter(filter);
}

} // namespace controls
