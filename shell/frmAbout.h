#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;

namespace controls {
class PictureBox;
}

namespace shell {

// What the program is for and its version. A picture with a normal and a lit face serves as
// the close button: releasing any mouse button pressed on it closes the dialog.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    // Sets the close picture's normal face from system.dat; throws RuntimeError 53 or 481.
    void load();

    QGroupBox* Frame2;
    QLabel* Image1; // the program icon
    QLabel* Label2; // what the program is for
    QLabel* Label1; // the version
    controls::PictureBox* Picture1;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

// Shows the About dialog modally over owner, centred on the screen; returns when it has closed,
// the dialog destroyed. When the close picture's normal face cannot be read the dialog is not
// shown: the RuntimeError (53 or 481) escapes to the caller.
void showAbout(QWidget* owner);

} // namespace shell
