#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace controls {
class DriveBox;
class FileList;
class FolderList;
class LimitedLineEdit;
class TitleBar;
} // namespace controls

namespace notes {

class frmEdit;
class NoteHost;

// The note file chooser: modeless, without an owner or a taskbar entry, at most one at a time,
// destroyed when it closes.
class frmFile : public QWidget {
    Q_OBJECT
public:
    // The open chooser, created (with its load handling) when there is none.
    static frmFile* instance();
    // The open chooser, or nullptr.
    static frmFile* current();
    ~frmFile() override;

    // The editor whose note the operations read and replace.
    void setEditor(frmEdit* editor) { editor_ = editor; }
    frmEdit* editor() const { return editor_; }
    // Shows the chooser, centred on the screen the first time.
    void showChooser();
    // Chooses a file as the user would: its drive and folder in the lists, the type by its
    // name (".txt" a text file, anything else an encrypted one), the file picked in the file
    // list, and the focus where the user goes next (the key, or the act button for text).
    void chooseFile(const QString& path);

    controls::TitleBar* titleBar;
    QLineEdit* Text1; // the mode: "1" open, "2" save
    QGroupBox* Title;
    controls::FileList* File1;
    controls::DriveBox* Drive1;
    controls::FolderList* Dir1;
    QLabel* Cap;
    QLineEdit* fileName;
    QLabel* Label2;
    controls::LimitedLineEdit* Key;
    QLabel* Label3;
    QLineEdit* FullPath;
    QGroupBox* Frame2;
    QRadioButton* Option1; // encrypted note file
    QRadioButton* Option2; // text file
    QGroupBox* Frame1;
    QPushButton* Command1; // act: "Открыть" or "Сохранить"
    QPushButton* Command2; // "Отмена"
    QGroupBox* Frame3;
    QPushButton* Command3; // "Удалить файл"

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    frmFile();

    void onModeChanged(const QString& mode);
    void onDrivePicked(const QString& root);
    void onFileClicked(const QString& name);
    void act();
    void deleteFile();

    QPointer<frmEdit> editor_;
    std::unique_ptr<NoteHost> host_; // what the note operations read from and show in
    bool placed_ = false;
};

} // namespace notes
