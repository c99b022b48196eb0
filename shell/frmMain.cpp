/*
 * Runs the main menu, a fixed-size window whose five picture buttons lead to the note editor, the
 * packing window, the unpacking window, the program's end and the About dialog. load() comes
 * before the window is shown: it runs the splash, sets the normal faces and centres the menu.
 * Button presses arrive in onClick, and openFile calls the same method to switch windows before it
 * hands a file over. The three tool windows are created on first use and then kept by the menu, so
 * a later visit finds the same object.
 */
#include "shell/frmMain.h"

#include "compression/Form1.h"
#include "compression/Form5.h"
#include "compression/PackedFile.h"
#include "controls/PictureBox.h"
#include "controls/WindowRole.h"
#include "notes/frmEdit.h"
#include "platform/Files.h"
#include "platform/Pictures.h"
#include "platform/ProgramEnd.h"
#include "platform/QtText.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"
#include "shell/fles.h"
#include "shell/frmAbout.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>

#include <functional>

namespace shell {

namespace {

struct Faces {
    const char* normal;
    const char* hover;
};

constexpr quint32 kBackground = 0x80000009;

// The function-local static is shared by every menu in the process; while it is empty, load()
// shows the real splash.
std::function<void()>& splashOverride() {
    static std::function<void()> splash;
    return splash;
}

} // namespace

// Must be called before load() to have an effect. An empty function brings the real splash back.
void frmMain::setSplashForTests(std::function<void()> splash) {
    splashOverride() = std::move(splash);
}

frmMain::frmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmMain"));
    controls::setWindowRole(this, QAccessible::Window);
    setWindowTitle(QStringLiteral("Зорвикс"));
    setWindowIcon(QIcon(QStringLiteral(":/zorvix/icon.png")));
    platform::offerOnlyClose(this);
    setFixedSize(platform::twipsRect(0, 0, 4335, 5400).size());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, platform::color(kBackground));
    setPalette(palette);
    // Without tracking, Qt reports moves only while a button is held, and a lit face would stay
    // lit after the pointer left its picture.
    setMouseTracking(true);

    Label1 = new QLabel(QStringLiteral("velmora"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(platform::uiFont(18));
    Label1->setAutoFillBackground(true);
    platform::placeTwips(Label1, 480, 240, 3255, 375);
    controls::swallowMouseMoves(Label1);

    // Positions and sizes are in twips. Each box is a child of the menu, which deletes it, so the
    // lambdas can keep the plain pointer; they capture it by value because the local variable is
    // gone when a signal arrives.
    auto makeButton = [this](const char* name, int left, int top, int width, int height) {
        auto* box = new controls::PictureBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setBackground(platform::color(0x80000005));
        platform::placeTwips(box, left, top, width, height);
        connect(box, &controls::PictureBox::mouseMoved, this, [this, box] { setHoverFace(box); });
        connect(box, &controls::PictureBox::clicked, this, [this, box] { onClick(box); });
        return box;
    };
    XpB1 = makeButton("XpB1", 720, 720, 3015, 615);
    XpB2 = makeButton("XpB2", 960, 1560, 2655, 615);
    xpb3 = makeButton("xpb3", 960, 2400, 2415, 615);
    XpB4 = makeButton("XpB4", 1440, 3240, 1575, 495);
    XpB5 = makeButton("XpB5", 1200, 3960, 2175, 495);

    // The pictures carry their words only as drawings: a screen reader gets them here, and the
    // keyboard reaches the buttons from top to bottom.
    XpB1->describeAsButton(QStringLiteral("Редактор заметок"),
                           QStringLiteral("Открывает редактор заметок: простых и зашифрованных ключом"));
    XpB2->describeAsButton(QStringLiteral("Упаковка"), QStringLiteral("Открывает окно упаковки файла"));
    xpb3->describeAsButton(QStringLiteral("Распаковка"), QStringLiteral("Открывает окно распаковки файла"));
    XpB4->describeAsButton(QStringLiteral("Выход"), QStringLiteral("Завершает программу"));
    XpB5->describeAsButton(QStringLiteral("О программе"), QStringLiteral("Показывает сведения о программе"));
    for (controls::PictureBox* box : {XpB1, XpB2, xpb3, XpB4, XpB5})
        box->setKeyboardActivation(true);
    setTabOrder(XpB1, XpB2);
    setTabOrder(XpB2, xpb3);
    setTabOrder(xpb3, XpB4);
    setTabOrder(XpB4, XpB5);
}

frmMain::~frmMain() = default;

// Pairs each button with its two picture files. XpB5 has no test of its own: whatever matches none
// of the four comparisons gets its pair, so a new button needs a branch here.
static Faces facesOf(const frmMain* window, const controls::PictureBox* box) {
    if (box == window->XpB1)
        return {"sys1.dat", "sys2.dat"};
    if (box == window->XpB2)
        return {"sys11.dat", "sys12.dat"};
    if (box == window->xpb3)
        return {"sys9.dat", "sys10.dat"};
    if (box == window->XpB4)
        return {"sys7.dat", "sys8.dat"};
    return {"sys5.dat", "sys6.dat"};
}

// False means the menu must not be shown: the splash or the reading of the faces failed, and
// runWindows then returns 1. An override set for tests returns nothing, so it cannot stop the
// start.
bool frmMain::load() {
    if (splashOverride())
        splashOverride()();
    else if (!runSplash())
        return false;
    if (!platform::guarded([this] { setNormalFaces(); }))
        return false;
    platform::centreOnScreen(this);
    return true;
}

void frmMain::setNormalFaces() {
    for (controls::PictureBox* box : {XpB1, XpB5, XpB4, xpb3, XpB2})
        box->setPicture(platform::programPicture(QString::fromLatin1(facesOf(this, box).normal)));
}

void frmMain::setHoverFace(controls::PictureBox* box) {
    platform::guarded(
        [&] { box->setPicture(platform::programPicture(QString::fromLatin1(facesOf(this, box).hover))); });
}

// Moves over the bare form arrive here, which means the pointer is on no button. Which face was
// lit is not remembered, so all five are set back.
void frmMain::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    platform::guarded([this] { setNormalFaces(); });
}

// The event is refused so that Qt does not hide the menu by itself; closing the window takes the
// same way out as XpB4.
void frmMain::closeEvent(QCloseEvent* event) {
    event->ignore();
    platform::endProgram(0);
}

// The connection is made inside the creation branch, so it exists once however often the editor is
// opened. Through it the editor brings back the menu that onClick has hidden.
notes::frmEdit* frmMain::editor() {
    if (!editor_) {
        editor_ = std::make_unique<notes::frmEdit>();
        connect(editor_.get(), &notes::frmEdit::mainWindowRequested, this, &QWidget::show);
    }
    return editor_.get();
}

compression::Form1* frmMain::packWindow() {
    if (!pack_)
        pack_ = std::make_unique<compression::Form1>();
    return pack_.get();
}

compression::Form5* frmMain::unpackWindow() {
    if (!unpack_)
        unpack_ = std::make_unique<compression::Form5>();
    return unpack_.get();
}

// Content is judged before the name: a packed file goes to the unpacking window even if it is
// named like a note. A file that is neither, or one that is not a regular file and has no note
// name, goes to the packing window.
void frmMain::openFile(const QString& path) {
    // The name as the command line gave it, stray bytes kept: only the platform's own file
    // functions find such a file, the toolkit's do not.
    const platform::EntryKind kind = platform::entryKind(platform::nativeName(path));
    // These kinds end here with an error message, before any button is pressed, so the menu stays
    // visible.
    if (kind == platform::EntryKind::Missing || kind == platform::EntryKind::Folder) {
        platform::showRuntimeError(platform::RuntimeError(kind == platform::EntryKind::Missing
                                                              ? platform::kFileNotFound
                                                              : platform::kPathFileAccessError)
                                       .withPath(platform::nativeName(path)));
        return;
    }
    // Joined by hand: the toolkit's absolute names pass through its own encoding, which loses
    // stray bytes.
    const QString absolute = QDir::toNativeSeparators(
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path));
    // Only a regular file is looked into: reading a FIFO would wait for its writer.
    if (kind == platform::EntryKind::RegularFile &&
        compression::isPackedFile(platform::nativeName(absolute))) {
        // The window is switched first and given the file second, here and in both other branches.
        // The path is absolute by now: with /home/a as current folder, ../b.txt arrives as
        // /home/b.txt.
        onClick(xpb3);
        unpackWindow()->takeFile(absolute);
    } else if (notes::isNoteFileName(absolute)) {
        onClick(XpB1);
        editor()->openNoteFile(absolute);
    } else {
        onClick(XpB2);
        packWindow()->takeFile(absolute);
    }
}

void frmMain::onClick(controls::PictureBox* box) {
    if (box == XpB1) {
        // For a moment no window may be visible. That does not end the program, because runWindows
        // turned off quitting on the last closed window.
        hide();
        platform::showRestored(editor());
    } else if (box == XpB2) {
        platform::showRestored(packWindow());
        hide();
    } else if (box == xpb3) {
        platform::showRestored(unpackWindow());
        hide();
    } else if (box == XpB4) {
        platform::endProgram(0);
    } else if (box == XpB5) {
        // showAbout lets a RuntimeError escape when the close picture cannot be read; it is caught
        // here so that it does not travel on through Qt's signal delivery.
        try {
            showAbout(this);
        } catch (...) {
            // The request's failure is ignored: the menu stays as it was.
        }
    }
}

} // namespace shell
