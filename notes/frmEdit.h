#pragma once

#include "notes/NoteText.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSizeGrip;

namespace controls {
class PictureBox;
class ResizeFrame;
class TitleBar;
} // namespace controls

namespace notes {

// True for the names of the two kinds of note file: ".kvr" and ".txt", in any case.
bool isNoteFileName(const QString& path);

// The note editor: one window for the whole run, hidden and shown again with its note, its
// search row and its search position.
class frmEdit : public QWidget {
    Q_OBJECT
public:
    explicit frmEdit(QWidget* parent = nullptr);
    ~frmEdit() override;

    // The note as the system sees it: a line break is CR LF.
    QString noteText() const { return note_.system(); }
    qsizetype noteLength() const { return note_.systemSize(); }
    // The note as it is now, to be read on another thread (its text is shared until it changes).
    NoteText noteCopy() const { return note_; }
    // One assignment of the whole note.
    void replaceNoteText(const QString& note);
    // The same for a loaded note, which may be long: it is made ready beside the window and put
    // into the note box in steps between the window's events, so that the window keeps painting
    // and closing; meanwhile no window takes input. then runs once the note is in.
    void loadNoteText(const QString& note, std::function<void()> then);
    bool loadingNote() const { return feed_ != nullptr; }

    // What the user does by hand to open a note file: the chooser in open mode, in the file's
    // folder, with the file chosen and the type its name gives, waiting for the key and the
    // open button. A note file dropped on the editor is opened this way.
    void openNoteFile(const QString& path);

    // The 1-based position in the note at which the next search begins.
    qsizetype searchStart() const { return searchStart_; }

    // The window state as shown: maximised by the title band's double click (the window fills the
    // screen's available area itself, whatever the window manager, or none, would do) or by the
    // window manager.
    bool maximised() const;
    // Maximises, or restores the geometry the window had before.
    void toggleMaximised();
    // Minimises where something will hide the window and let the user bring it back; elsewhere
    // the window stays as it is, and so does its state.
    void minimise();

    controls::TitleBar* titleBar;
    controls::PictureBox* Image2;   // close
    controls::PictureBox* Image3;   // close face, pressed
    controls::PictureBox* Image4;   // close face, raised
    controls::PictureBox* Image5;   // minimise
    controls::PictureBox* Image6;   // minimise face, pressed
    controls::PictureBox* Image7;   // minimise face, raised
    controls::PictureBox* Picture1; // save
    controls::PictureBox* Picture2; // new
    controls::PictureBox* Picture3; // open
    controls::PictureBox* Picture4; // find
    QLineEdit* ts;
    QPushButton* Command1; // "Искать"
    QPushButton* Command2; // "Скрыть"
    QPlainTextEdit* txtNote;
    QSizeGrip* sizeGrip;
    controls::ResizeFrame* frame; // every edge and corner resizes the window

signals:
    // The close picture was clicked: the main menu comes back.
    void mainWindowRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void setUpKeyboard();
    void showFrame();
    bool hiddenByTheSystem() const;
    void arrange();
    void layOut();
    void openChooser(const QString& mode);
    void search();
    void setSearchRowVisible(bool visible);
    void onNoteChange(int position, int removed, int added);
    NoteText::SoftAt softBreakAt() const;
    struct Feed;
    void emptyNoteBox();
    void feedStep();
    void endFeed();

    NoteText note_;
    std::unique_ptr<Feed> feed_;
    quint64 assignments_ = 0; // a note made ready beside the window is dropped if one came since
    bool assigning_ = false;
    qsizetype searchStart_ = 1;
    bool maximised_ = false; // by the window itself
    QRect normalGeometry_;
};

} // namespace notes
