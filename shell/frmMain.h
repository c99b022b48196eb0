#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace controls {
class PictureBox;
}
namespace notes {
class frmEdit;
}
namespace compression {
class Form1;
class Form5;
} // namespace compression

namespace shell {

// The main menu: five picture buttons whose faces follow the mouse.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The load handling: the splash, then the normal faces. Returns false when the program
    // was ended on the way.
    bool load();

    QLabel* Label1;
    controls::PictureBox* XpB1; // note editor
    controls::PictureBox* XpB2; // pack window
    controls::PictureBox* xpb3; // unpack window
    controls::PictureBox* XpB4; // end
    controls::PictureBox* XpB5; // About dialog

    // Does for a file given to the program what the user would do by hand from the menu: a
    // packed file (by its content) goes to the unpack window as the file to unpack, a note
    // file (".kvr", ".txt") to the editor's chooser, any other file to the pack window as the
    // file to pack. A missing file is error 53 in a message box, and the menu stays.
    void openFile(const QString& path);

    // The single working windows, made at first use.
    notes::frmEdit* editor();
    compression::Form1* packWindow();
    compression::Form5* unpackWindow();

    // Shows the splash modally; a test may put its own in place.
    static void setSplashForTests(std::function<void()> splash);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setNormalFaces();
    void setHoverFace(controls::PictureBox* box);
    void onClick(controls::PictureBox* box);

    std::unique_ptr<notes::frmEdit> editor_;
    std::unique_ptr<compression::Form1> pack_;
    std::unique_ptr<compression::Form5> unpack_;
};

} // namespace shell
