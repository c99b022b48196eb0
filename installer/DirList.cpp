/*
 * Shows a folder's ancestors and subfolders in one indented list and moves to another folder on a
 * double click. setPath checks and normalises the folder, stores it, has fill rebuild the entries
 * and only then emits changed, so listeners find path_ and the list up to date. Each entry carries
 * its full path as item data, so the indented text is never parsed.
 */
#include "installer/DirList.h"

#include "platform/Paths.h"
#include "platform/ProgramEnd.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>

namespace installer {

namespace {

constexpr int kFolderRole = Qt::UserRole;
constexpr int kIndentPerLevel = 2; // blanks

// Gives a folder one spelling for setPath's comparison: "/a/x/../b" and "/a/b" both become "/a/b".
QString nativeFolder(const QString& folder) {
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

} // namespace

DirList::DirList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A folder removed since the list was filled cannot be opened: 76, like any other failure.
        const QString folder = folderOf(item);
        // Works on a copied folder name, because setPath clears the list and so deletes the
        // clicked item.
        platform::guarded([&] { setPath(folder); });
    });
}

QString DirList::folderOf(const QListWidgetItem* item) {
    return item->data(kFolderRole).toString();
}

void DirList::setPath(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw platform::RuntimeError(platform::kPathNotFound);
    const QString opened = nativeFolder(folder);
    if (opened == path_)
        return;
    path_ = opened;
    fill();
    emit changed();
}

void DirList::fill() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain from the root down: each QDir::cdUp() step is one level.
    QStringList chain;
    QDir walker(QDir::fromNativeSeparators(path_));
    do {
        // Prepending puts the root first: "/a/b" yields "/", "/a", "/a/b" at levels 0, 1 and 2.
        chain.prepend(QDir::toNativeSeparators(walker.absolutePath()));
    } while (walker.cdUp());

    int level = 0;
    QListWidgetItem* current = nullptr;
    for (const QString& folder : chain) {
        // The root has no file name, so it is shown by its whole path.
        const QString name = level == 0 ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(open, QString(level * kIndentPerLevel, u' ') + name, this);
        item->setData(kFolderRole, folder);
        current = item;
        ++level;
    }
    const QDir here(QDir::fromNativeSeparators(path_));
    const QStringList subfolders =
        here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& name : subfolders) {
        auto* item = new QListWidgetItem(closed, QString(level * kIndentPerLevel, u' ') + name, this);
        item->setData(kFolderRole, platform::joinPath(path_, name));
    }
    // The last item of the chain, which is the opened folder itself.
    setCurrentItem(current);
}

} // namespace installer
