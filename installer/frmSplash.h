#pragma once

#include "installer/CopyPlan.h"
#include "platform/Paths.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace controls {
class DriveBox;
class FolderList;
class PictureBox;
} // namespace controls

namespace installer {

class start;

// The setup wizard: welcome, terms, folder, ready and finished pages in one fixed window. A page
// is the set of controls that the buttons' handlers leave visible.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    // installerFolder holds the package ("files" and "setup").
    explicit frmSplash(QString installerFolder = platform::programFolder(),
                       QString defaultFolder = installer::defaultFolder());
    ~frmSplash() override;

    // The load step: prepares the default folder, sets up the welcome page, shows the launcher
    // and loads the pictures; the wizard stays hidden until the launcher reveals it. Returns
    // false when a failure ended the program.
    bool load();

    const CopyPlan& plan() const { return plan_; }
    start* launcher() const { return launcher_.get(); }

    QPushButton* Command8; // "Готова"
    QTimer* Timer1;
    controls::PictureBox* Picture3;
    QPushButton* Command7; // folder page "Далее>"
    QPushButton* Command6; // "Установить"
    controls::PictureBox* Picture2;
    controls::DriveBox* Drive1;
    QRadioButton* Option2;
    QRadioButton* Option1;
    QPushButton* Command2; // welcome page "Далее>"
    QPushButton* Command1; // "Выход"
    controls::PictureBox* Picture1;
    QPushButton* Command3; // terms page "<Назад"
    QPushButton* Command4; // terms page "Далее>"
    QPushButton* Command5; // folder page "<Назад "
    QLineEdit* Text1;
    controls::FolderList* Dir1;
    QProgressBar* ProgressBar1;
    QLabel* Label2;
    QLabel* Text2;
    QLabel* Label1;

    static constexpr int kTickInterval = 1; // milliseconds

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void drawCaptionIfNeeded();
    void loadStep();
    void install();
    void driveChanged();
    void folderChanged();
    // Throws 76 when folder is no folder.
    void openFolder(const QString& folder);
    QString wizardPicture(const char* name) const;
    // The picture, or RuntimeError 53 or 481 that names its file.
    QImage loadWizardPicture(const char* name) const;

    CopyPlan plan_;
    std::unique_ptr<start> launcher_;
    QLabel* caption_ = nullptr; // drawn by the window itself where the manager would add buttons
};

} // namespace installer
