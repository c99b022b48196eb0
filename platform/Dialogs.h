#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace platform {

// A message box with an OK button.
class MessageBoxes {
public:
    enum class Icon { Information, Exclamation, Critical };
    virtual ~MessageBoxes() = default;
    virtual void show(const QString& caption, const QString& text, Icon icon) = 0;
};

// The common file dialog. filter is written as "description|pattern|description|pattern|";
// the result is the chosen file name, or nothing when the user cancelled. The Open dialog
// accepts a name that does not exist; the Save dialog does not ask before replacing a file.
class FileDialogs {
public:
    enum class Mode { Open, Save };
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> run(Mode mode, const QString& filter, const QString& fileName,
                                       QWidget* parent) = 0;
};

MessageBoxes& messageBoxes();
FileDialogs& fileDialogs();
void setMessageBoxes(MessageBoxes* boxes); // nullptr restores the real one
void setFileDialogs(FileDialogs* dialogs);

// "все(*.*)|*.*|" as Qt's name filters: {"все (*)"}. "*.*" means every file.
QStringList qtNameFilters(const QString& filter);

} // namespace platform
