#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;

namespace controls {

class TitleBar;

// The one error dialog of the program: modeless, without an owner or a taskbar entry.
class frmError : public QWidget {
    Q_OBJECT
public:
    explicit frmError(QWidget* parent = nullptr);

    QPlainTextEdit* Error;
    QLineEdit* ErrorNum;
    QPushButton* Command1; // "Продолжить работу": close
    QPushButton* Command2; // "Завершить работу": end the program
    TitleBar* titleBar;

    // The open dialog, or nullptr.
    static frmError* current();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shows the shared error dialog with the two texts and returns at once. The dialog is created
// (its end button enabled) when none is open; an open one keeps its place and its end button's
// state, takes the new texts and comes to the front.
frmError* ShowError(const QString& description, const QString& number);

// The number text callers pass for an error: the decimal number after one blank.
QString errorNumberText(int number);

} // namespace controls
