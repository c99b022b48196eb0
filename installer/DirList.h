#pragma once

#include <QListWidget>

namespace installer {

// A directory list: the folders from the drive root down to the current folder, each indented
// one step deeper, then the current folder's subfolders. Double-clicking an entry opens it; a
// single click only highlights it.
class DirList : public QListWidget {
    Q_OBJECT
public:
    explicit DirList(QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    // Opens a folder and emits changed() when it differs from the current one. Throws
    // RuntimeError 76 when there is no such folder.
    void setPath(const QString& folder);

    // The folder an entry stands for.
    static QString folderOf(const QListWidgetItem* item);

signals:
    void changed();

private:
    void fill();

    QString path_;
};

} // namespace installer
