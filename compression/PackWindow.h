#pragma once

// What the pack window and the unpack window have in common: the window frame, the shared file
// dialog `Co`, the statistics frame and the way an operation is reported.

#include "compression/PackJob.h"
#include "platform/Dialogs.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace compression {

class PackWindow : public QWidget {
    Q_OBJECT
public:
    // Label1(2) to Label1(5) are the captions; Label1(0) and Label1(1) do not exist.
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1[6] = {};
    QLabel* Label2[4] = {}; // source size, destination size, ratio, time spent
    QGroupBox* Frame5 = nullptr;

    // The file name the dialog `Co` holds, carried over between both of its buttons.
    const QString& dialogFileName() const { return coFileName_; }

    // What choosing path in the window's Open dialog does: the dialog holds it and the box of
    // the file to read shows it. A file dropped on the window, or given to the program, is
    // taken this way.
    void takeFile(const QString& path);

protected:
    // A fixed window with a close box and no minimise or maximise box, client area in twips.
    PackWindow(const char* name, int clientWidth, int clientHeight, QWidget* parent);

    QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, int left, int top,
                         int width, int height);
    QLineEdit* makePathBox(QWidget* frame, const char* name, int left, int top);
    // A graphical command button showing a 32 x 32 bitmap resource.
    QPushButton* makePictureButton(const char* name, int left, int top, const QString& toolTip);
    QPushButton* makeCommandButton(const char* name, const QString& caption, int left, int top);
    // Frame1 and its eight labels; only Label2(0)'s top differs between the two windows.
    void makeStatistics(int left, int top, int width, int height, int sourceSizeTop);
    // Frame5, which only ever held the dialog; load hides it.
    void makeDialogFrame(int left, int top, int width, int height);

    // The setting "Te" of section "Setting" of this program, empty when absent.
    static QString presetPath();
    // The button pictures, bitmap resources 101 (folder) and 102 (floppy disk).
    static void setBitmap(QPushButton* button, int resource);

    // Runs `Co` with the given filter and mode and puts its file name into box. Each step runs
    // even when the one before failed, and nothing is reported: a cancel keeps the last name.
    void chooseFile(platform::FileDialogs::Mode mode, const QString& filter, QLineEdit* box);

    // One operation from the command button, run beside the window: the busy pointer while the
    // work runs, then the statistics it got to and the success or failure message. Returns at
    // once; the window takes no input until the work is done.
    void runOperation(PackDirection direction, const QString& inputPath, const QString& outputPath,
                      const QString& successText);

    // The box that the Open dialog fills: the file to read.
    virtual QLineEdit* openBox() const = 0;
    // Once every control exists: a single file dropped anywhere on the window is taken, and
    // Enter presses the focused button.
    void finishInput();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showOutcome(const PackOutcome& outcome, const QString& successText);
    void setStatistic(int index, const std::optional<QString>& text);

    QString coFileName_;
    bool centred_ = false;
};

} // namespace compression
