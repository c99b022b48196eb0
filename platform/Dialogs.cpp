#include "platform/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTreeView>

namespace platform {

namespace {

class RealMessageBoxes : public MessageBoxes {
public:
    void show(const QString& caption, const QString& text, Icon icon) override {
        QMessageBox box(icon == Icon::Information   ? QMessageBox::Information
                        : icon == Icon::Exclamation ? QMessageBox::Warning
                                                    : QMessageBox::Critical,
                        caption, text, QMessageBox::Ok);
        // The box of a failure that ends the program stays in front of topmost windows too (the
        // installer's launcher), since nothing else can be done until it is answered.
        if (icon == Icon::Critical)
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
    }
};

// The file list of the toolkit's own dialog with sizes and dates in Russian, as the rest of the
// programs speak, whatever the user's locale (the dialog formats them by the system's).
class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case kSizeColumn:
            return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                        : QVariant(russian.formattedDataSize(files->size(source)));
        case kTypeColumn: return typeName(files->fileInfo(source));
        case kDateColumn: return russian.toString(files->lastModified(source), QLocale::ShortFormat);
        default: return QIdentityProxyModel::data(index, role);
        }
    }

    // The toolkit names types by the system's locale, mostly in English; these names follow the
    // Russian system's own: a folder, or a file known by its extension.
    static QString typeName(const QFileInfo& file) {
        if (file.isDir())
            return QStringLiteral("Папка");
        const QString suffix = file.suffix();
        return suffix.isEmpty() ? QStringLiteral("Файл")
                                : QStringLiteral("Файл \"%1\"").arg(suffix.toUpper());
    }

    static constexpr int kNameColumn = 0;
    static constexpr int kSizeColumn = 1;
    static constexpr int kTypeColumn = 2;
    static constexpr int kDateColumn = 3;
};

// The toolkit's file dialog reads and writes its layout and history (the folders visited) in the
// user's settings, as "QtProject" in the native format. The programs keep no settings and no
// list of recent files, so that format is pointed where no file can be made: nothing is read or
// kept. The programs' own setting is read in the INI format, which keeps its place. (Where the
// native format is the registry, the path cannot be moved; there the system's dialog is used.)
void forgetToolkitSettings() {
    static const bool forgotten = [] {
        const QString nowhere = QProcess::nullDevice() + QStringLiteral("/settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, nowhere);
        return true;
    }();
    (void)forgotten;
}

// Opens the dialog large enough that the name, size, type and date columns can be read.
void arrangeFileDialog(QFileDialog& dialog) {
    dialog.setProxyModel(new RussianFileColumns(&dialog));
    dialog.setViewMode(QFileDialog::Detail);
    QSize size(780, 480);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size);
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QFontMetrics metrics(view->font());
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const int padding = metrics.averageCharWidth() * 3;
        QHeaderView* header = view->header();
        header->resizeSection(RussianFileColumns::kSizeColumn,
                              metrics.horizontalAdvance(russian.formattedDataSize(999'900'000'000)) +
                                  padding);
        header->resizeSection(RussianFileColumns::kTypeColumn,
                              metrics.horizontalAdvance(QStringLiteral("Файл \"JPEG\"")) + padding);
        header->resizeSection(RussianFileColumns::kDateColumn,
                              metrics.horizontalAdvance(russian.toString(
                                  QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat)) +
                                  padding);
        // The name takes the rest of the width, however the dialog is sized.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(RussianFileColumns::kNameColumn, QHeaderView::Stretch);
    }
}

class RealFileDialogs : public FileDialogs {
public:
    std::optional<QString> run(Mode mode, const QString& filter, const QString& fileName,
                               QWidget* parent) override {
        forgetToolkitSettings();
        QFileDialog dialog(parent);
        arrangeFileDialog(dialog);
        dialog.setAcceptMode(mode == Mode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setNameFilters(qtNameFilters(filter));
        if (!fileName.isEmpty())
            dialog.selectFile(fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }
};

MessageBoxes* currentBoxes = nullptr;
FileDialogs* currentDialogs = nullptr;

} // namespace

MessageBoxes& messageBoxes() {
    static RealMessageBoxes real;
    return currentBoxes ? *currentBoxes : real;
}

FileDialogs& fileDialogs() {
    static RealFileDialogs real;
    return currentDialogs ? *currentDialogs : real;
}

void setMessageBoxes(MessageBoxes* boxes) {
    currentBoxes = boxes;
}
void setFileDialogs(FileDialogs* dialogs) {
    currentDialogs = dialogs;
}

QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const qsizetype paren = description.indexOf(u'(');
        if (paren > 0)
            description = description.left(paren).trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == u"*.*")
                pattern = QStringLiteral("*");
        }
        if (patterns.isEmpty())
            continue;
        filters << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

} // namespace platform
