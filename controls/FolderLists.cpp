/*
 * Provides a drive box, a folder tree drawn as a flat list, and a file list, which report choices
 * by signals and do not call one another. The folder list holds the chain from the root to the
 * current folder followed by its subfolders, with the full path and level stored in item data
 * beside the visible name. Opening an entry goes through setPath, which rebuilds the list and then
 * announces the new folder. A rebuild deletes the old items, so item pointers do not survive it.
 */
#include "controls/FolderLists.h"

#include "platform/Services.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace controls {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 10; // per level

// Draws each entry indented by its level, so that its text stays the folder's name alone (and
// typing a name finds it).
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Moves the left edge alone, so an entry at level 3 starts 30 pixels in and still ends at the
    // same right edge. sizeHint() adds the same amount to the width.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + index.data(kLevelRole).toInt() * kIndentPixels);
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width() + index.data(kLevelRole).toInt() * kIndentPixels, size.height()};
    }
};

// The drive box as a screen reader hears it: by its own name when it has one (the toolkit's combo
// box gives its value as its name on Linux), its drive as its value, and its list to open.
class DriveBoxAccessible : public QAccessibleWidget {
public:
    explicit DriveBoxAccessible(DriveBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const QString name = box()->accessibleName();
        // A box without an accessible name falls back to its current drive, so a reader still has
        // something to say.
        if (t == QAccessible::Value || (t == QAccessible::Name && name.isEmpty()))
            return box()->currentText();
        if (t == QAccessible::Name)
            return name;
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        // The single child is the view of the drop-down list; any other index gives null.
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    DriveBox* box() const { return static_cast<DriveBox*>(widget()); }
};

// Qt asks installed factories about objects of many classes; null for anything but a DriveBox
// leaves the object to the others.
QAccessibleInterface* driveBoxFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(DriveBox::staticMetaObject.className()))
        return nullptr;
    auto* box = qobject_cast<DriveBox*>(object);
    return box ? new DriveBoxAccessible(box) : nullptr;
}

} // namespace

// Gives a folder one spelling, so that paths can be compared as plain strings:
// "/usr/lib/../share/" becomes "/usr/share" on Linux. Symbolic links are not resolved and letter
// case is kept.
QString nativeFolder(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

DriveBox::DriveBox(QWidget* parent) : QComboBox(parent) {
    // A static local is initialised once, so the factory is installed with the first DriveBox and
    // not again for later ones.
    static const bool accessible = (QAccessible::installFactory(driveBoxFactory), true);
    Q_UNUSED(accessible);
    for (const QString& root : platform::driveList().drives())
        addItem(root, root);
    // Connected after the drives are added, because adding the first entry to an empty box makes
    // it current and would be reported as a pick.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!setting_ && index >= 0)
            emit picked(itemData(index).toString());
    });
}

QString DriveBox::drive() const {
    return currentData().toString();
}

void DriveBox::setDrive(const QString& root) {
    const int index = findData(root);
    if (index < 0)
        return;
    // setCurrentIndex() emits its signal before it returns, so the flag is still up when the
    // lambda runs and picked() stays silent for a change made by code. A root not in the list
    // changes nothing.
    setting_ = true;
    setCurrentIndex(index);
    setting_ = false;
}

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, &FolderList::open);
}

QString FolderList::folderOf(const QListWidgetItem* item) {
    return item->data(kPathRole).toString();
}

int FolderList::levelOf(const QListWidgetItem* item) {
    return item->data(kLevelRole).toInt();
}

// False means that the path is empty or no folder, and the list is left as it was. Setting the
// same folder again re-reads it from disk without emitting changed(). The signal comes last, so
// its receivers find path_ and the entries already up to date.
bool FolderList::setPath(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir())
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
    // The chain from the root down: each QDir::cdUp() step is one level.
    QStringList chain;
    QDir walker(QDir::fromNativeSeparators(path_));
    // The body runs before the first cdUp(), so the chain has at least one entry. For "/usr/share"
    // it becomes "/", "/usr", "/usr/share", at levels 0, 1 and 2.
    do {
        chain.prepend(QDir::toNativeSeparators(walker.absolutePath()));
    } while (walker.cdUp());

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon& icon, const QString& name, const QString& folder, int level) {
        auto* item = new QListWidgetItem(icon, name, this);
        item->setData(kPathRole, folder);
        item->setData(kLevelRole, level);
        return item;
    };
    int level = 0;
    QListWidgetItem* current = nullptr;
    for (const QString& folder : chain) {
        // A root such as "/" has an empty file name, so it is shown by its whole path.
        const QString name = level == 0 ? folder : QFileInfo(QDir::fromNativeSeparators(folder)).fileName();
        // After the loop, current is the shown folder's entry and level is one deeper than it,
        // which is the level its subfolders need.
        current = add(openIcon, name, folder, level++);
    }
    const QDir shown(QDir::fromNativeSeparators(path_));
    for (const QString& name : shown.entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                               QDir::Name | QDir::IgnoreCase | QDir::LocaleAware))
        add(closedIcon, name, QDir::toNativeSeparators(shown.filePath(name)), level);
    setCurrentItem(current);
    // From the top, scrollToItem() moves only as far as needed, so the root stays in view unless
    // the current folder lies too deep.
    scrollToTop();
    scrollToItem(current);
}

// Null when the folder is not among the entries. The pointer is good until the next refresh().
QListWidgetItem* FolderList::itemOf(const QString& path) const {
    const QString wanted = nativeFolder(path);
    for (int row = 0; row < count(); ++row) {
        if (folderOf(item(row)) == wanted)
            return item(row);
    }
    return nullptr;
}

void FolderList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        open(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void FolderList::open(QListWidgetItem* item) {
    // Copied out of the item first, because a successful setPath() rebuilds the list and deletes
    // the item.
    const QString folder = folderOf(item);
    if (setPath(folder))
        return;
    // The folder may have gone since it was listed; reading path_ again brings the entries up to
    // date before the failure is reported.
    refresh();
    emit openFailed(folder);
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Keeps the order in which entryList() delivers the names.
    setSortingEnabled(false);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = selectedItems();
        // A change that leaves nothing selected is not reported.
        if (selected.size() == 1)
            emit fileClicked(selected.first()->text());
    });
    // A click on the file already selected counts as well.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Selecting a file with the mouse emits fileClicked() through the selection change and
        // again through this click, so receivers get the same name twice.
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

// Stores the path as given, without the check and clean-up that FolderList::setPath() does.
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
    // Qt's "*.*" demands a dot in the name, so it would leave out a file such as "README"; "*"
    // matches it.
    const QString wildcard = pattern_ == u"*.*" ? QStringLiteral("*") : pattern_;
    const QDir folder(QDir::fromNativeSeparators(path_));
    // Entries are bare file names, so a receiver of fileClicked() has to join them with the
    // folder.
    addItems(folder.entryList({wildcard}, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

} // namespace controls
