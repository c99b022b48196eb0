#include "controls/FolderLists.h"

#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace controls {

namespace {
constexpr int kPathRole = Qt::UserRole;
}

QString nativeFolder(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

DriveBox::DriveBox(QWidget* parent) : QComboBox(parent) {
    for (const QString& root : platform::driveList().drives())
        addItem(root, root);
    connect(this, &QComboBox::activated, this,
            [this](int index) { emit picked(itemData(index).toString()); });
}

QString DriveBox::drive() const {
    return currentData().toString();
}

void DriveBox::setDrive(const QString& root) {
    const int index = findData(root);
    if (index >= 0)
        setCurrentIndex(index);
}

FolderList::FolderList(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(10);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { open(item); });
}

bool FolderList::setPath(const QString& path) {
    if (!QFileInfo(path).isDir())
        return false;
    const QString folder = nativeFolder(path);
    const bool differs = folder != path_;
    path_ = folder;
    refresh();
    if (differs)
        emit changed(path_);
    return true;
}

void FolderList::refresh() {
    clear();
    QStringList chain;
    QDir dir(QDir::fromNativeSeparators(path_));
    chain.prepend(path_);
    while (dir.cdUp())
        chain.prepend(QDir::toNativeSeparators(dir.absolutePath()));

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QTreeWidgetItem* parent = nullptr;
    for (const QString& folder : chain) {
        const QString name = parent ? QFileInfo(QDir::fromNativeSeparators(folder)).fileName() : folder;
        auto* item = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(this, {name});
        item->setIcon(0, openIcon);
        item->setData(0, kPathRole, folder);
        parent = item;
    }
    QTreeWidgetItem* current = parent;
    const QDir shown(QDir::fromNativeSeparators(path_));
    for (const QString& name :
         shown.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* item = new QTreeWidgetItem(current, {name});
        item->setIcon(0, closedIcon);
        item->setData(0, kPathRole, QDir::toNativeSeparators(shown.filePath(name)));
    }
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
}

QTreeWidgetItem* FolderList::itemOf(const QString& path) const {
    const QString wanted = nativeFolder(path);
    for (QTreeWidgetItemIterator it(const_cast<FolderList*>(this)); *it; ++it) {
        if ((*it)->data(0, kPathRole).toString() == wanted)
            return *it;
    }
    return nullptr;
}

void FolderList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        open(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FolderList::open(QTreeWidgetItem* item) {
    // A folder removed since it was listed disappears from the list instead.
    if (!setPath(item->data(0, kPathRole).toString()))
        refresh();
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = selectedItems();
        if (selected.size() == 1)
            emit fileClicked(selected.first()->text());
    });
    // A click on the file already selected counts as well.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item->isSelected())
            emit fileClicked(item->text());
    });
}

void FileList::keyPressEvent(QKeyEvent* event) {
    // Focus makes the first file current without choosing it; with nothing chosen yet, the first
    // arrow key chooses the first file rather than the one after it.
    if (selectedItems().isEmpty())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QListWidget::keyPressEvent(event);
}

void FileList::setPath(const QString& path) {
    path_ = path;
    refresh();
}

void FileList::setPattern(const QString& pattern) {
    pattern_ = pattern;
    refresh();
}

void FileList::refresh() {
    clear();
    const QString wildcard = pattern_ == u"*.*" ? QStringLiteral("*") : pattern_;
    const QDir folder(QDir::fromNativeSeparators(path_));
    addItems(folder.entryList({wildcard}, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

} // namespace controls
