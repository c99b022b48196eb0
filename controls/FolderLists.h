#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>

namespace controls {

// Drive1: the drives of the machine, which on Linux are the volume roots.
class DriveBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveBox(QWidget* parent = nullptr);

    QString drive() const;
    // Shows root as the chosen drive, without announcing it.
    void setDrive(const QString& root);

signals:
    // The user chose a drive.
    void picked(const QString& root);
};

// Dir1: the folder shown with the folders that lead to it above it and its own folders below
// it. A double click (or Enter) on a folder opens it.
class FolderList : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    // The path with native separators.
    QString path() const { return path_; }
    // Shows another folder; changed() follows when it differs from the one shown. Returns false,
    // changing nothing, when path is no folder.
    bool setPath(const QString& path);
    // Reads the folder's subfolders again.
    void refresh();

    // The entry that stands for the folder path, or nullptr.
    QTreeWidgetItem* itemOf(const QString& path) const;

signals:
    void changed(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Folders are not folded: no branch marks, only the indentation.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    void open(QTreeWidgetItem* item);

    QString path_;
};

// File1: the files of a folder whose names match the pattern; selecting one by the mouse or the
// arrow keys reports it.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& path);
    QString pattern() const { return pattern_; }
    void setPattern(const QString& pattern);
    // Reads the folder again; nothing is selected afterwards.
    void refresh();

signals:
    void fileClicked(const QString& name);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString path_;
    QString pattern_ = QStringLiteral("*.*");
};

// A folder path as the lists show and report it: absolute, clean, with native separators.
QString nativeFolder(const QString& path);

} // namespace controls
