#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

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

class RealFileDialogs : public FileDialogs {
public:
    std::optional<QString> run(Mode mode, const QString& filter, const QString& fileName,
                               QWidget* parent) override {
        QFileDialog dialog(parent);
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
