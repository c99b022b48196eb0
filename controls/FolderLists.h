#pragma once

#include <QComboBox>
#include <QListWidget>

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
    // Another drive was chosen, by the mouse, the keyboard or the program (but not by setDrive).
    void picked(const QString& root);

private:
    bool setting_ = false;
};

// Dir1: the folder shown, with the folders that lead to it above it, each one step further in,
// and its own folders below it, one step further still. The arrow keys move between the
// entries, typing the start of a name jumps to it, and a double click or Enter opens a folder; a
// single click only highlights it. Opening a folder puts the list back at its top, so that the
// folders leading to it stay in view however many folders it holds.
class FolderList : public QListWidget {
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
    QListWidgetItem* itemOf(const QString& path) const;
    // The folder an entry stands for.
    static QString folderOf(const QListWidgetItem* item);
    // How many steps in an entry is drawn: 0 for the drive's root.
    static int levelOf(const QListWidgetItem* item);

signals:
    void changed(const QString& path);
    // The user opened a folder that is gone since it was listed; it is no longer listed.
    void openFailed(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open(QListWidgetItem* item);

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
