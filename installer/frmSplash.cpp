/*
 * Builds the setup wizard's controls once, then turns pages by hiding one group of them and
 * showing another. After construction load() has to run: it makes the default folder, opens it in
 * Dir1, starts the launcher and loads the pictures, leaving the welcome controls unhidden. From
 * then on button clicks drive the pages, and a folder picked in Drive1 or Dir1 flows through
 * folderChanged() into plan_, which install() later copies to. The counter in plan_ is what the
 * progress bar shows. Steps that can throw run inside platform::guarded(), so that no exception
 * leaves a Qt handler.
 */
#include "installer/frmSplash.h"

#include "controls/EnterPress.h"
#include "controls/FolderLists.h"
#include "controls/PictureBox.h"
#include "controls/TitleBar.h"
#include "controls/WindowRole.h"
#include "installer/start.h"
#include "platform/Pictures.h"
#include "platform/ProgramEnd.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <initializer_list>

namespace installer {

namespace {

constexpr quint32 kWindowBackground = 0x80000009;
constexpr quint32 kPictureBackground = 0x80000005;
constexpr quint32 kFinishedBackground = 0x80000014;
constexpr double kControlFont = 8.25;
// A tool window's narrow caption.
constexpr int kCaptionTwips = 285;

void showControls(std::initializer_list<QWidget*> controls) {
    for (QWidget* control : controls)
        control->show();
}

void hideControls(std::initializer_list<QWidget*> controls) {
    for (QWidget* control : controls)
        control->hide();
}

// The colour goes into whichever palette role the control paints its background with, so this
// works for labels, options and the window alike. A child widget does not fill its background by
// itself, hence the auto-fill.
void setBackground(QWidget* control, quint32 value) {
    QPalette palette = control->palette();
    palette.setColor(control->backgroundRole(), platform::color(value));
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

// The window becomes the parent and owns the control, so nothing here is deleted by hand.
// Positions and sizes are in twips. Callers that want another font set it afterwards, over the one
// given here.
template <class Control>
Control* make(QWidget* window, const char* name, int left, int top, int width, int height) {
    auto* control = new Control(window);
    control->setObjectName(QString::fromLatin1(name));
    control->setFont(platform::uiFont(kControlFont));
    platform::placeTwips(control, left, top, width, height);
    return control;
}

// The buttons share one row and just three left positions: 3240, 4680 and 6120. Several lie
// exactly on top of each other, so a page may show at most one button for each position; a handler
// that shows one must hide the others there.
QPushButton* makeButton(QWidget* window, const char* name, const QString& caption, int left) {
    auto* button = make<QPushButton>(window, name, left, 4320, 1215, 375);
    button->setText(caption);
    button->setAutoDefault(false);
    return button;
}

controls::PictureBox* makePicture(QWidget* window, const char* name, int left, int top, int width,
                                  int height) {
    auto* box = make<controls::PictureBox>(window, name, left, top, width, height);
    box->setBackground(platform::color(kPictureBackground));
    return box;
}

// Both options have the window as parent, which makes Qt treat them as one exclusive group:
// checking one unchecks the other.
QRadioButton* makeOption(QWidget* window, const char* name, const QString& caption, int top, int width,
                         int height) {
    auto* option = make<QRadioButton>(window, name, 120, top, width, height);
    option->setText(caption);
    QFont font = option->font();
    font.setBold(true);
    option->setFont(font);
    setBackground(option, kWindowBackground);
    return option;
}

} // namespace

// A tool window: a narrow title bar, here without any button, and no taskbar entry.
frmSplash::frmSplash(QString installerFolder, QString defaultFolder)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      plan_(std::move(installerFolder), std::move(defaultFolder)) {
    setObjectName(QStringLiteral("frmSplash"));
    controls::setWindowRole(this, QAccessible::Dialog);
    platform::keepOutOfTaskbar(this);
    setWindowTitle(QStringLiteral("Serup"));
    setFixedSize(platform::twipsRect(0, 0, 7530, 4920).size());
    setBackground(this, kWindowBackground);
    setFont(platform::uiFont(13.5));

    // Siblings made later are stacked above earlier ones, so the order of creation matters
    // wherever controls overlap.
    Command8 = makeButton(this, "Command8", QStringLiteral("Готова"), 3240);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTickInterval);
    Picture3 = makePicture(this, "Picture3", 6360, 120, 975, 855);
    Command7 = makeButton(this, "Command7", QStringLiteral("Далее>"), 4680);
    Command6 = makeButton(this, "Command6", QStringLiteral("Установить"), 4680);
    Picture2 = makePicture(this, "Picture2", 120, 120, 7215, 855);

    Drive1 = make<controls::DriveBox>(this, "Drive1", 240, 1080, 7095, 315);
    // Done before the picked signal is connected below, so setting the first drive cannot run
    // driveChanged().
    Drive1->setDrive(platform::driveList().driveOf(QDir::currentPath()));

    Option2 = makeOption(this, "Option2", QStringLiteral("Я не принимаю условия"), 4440, 3015, 240);
    // Refusal is the starting choice. setChecked() does not emit clicked(), so this leaves
    // Command4 alone, and loadStep() has to hide that button itself.
    Option2->setChecked(true);
    Option1 = makeOption(this, "Option1", QStringLiteral("Я принимаю условия"), 4080, 2775, 225);
    Command2 = makeButton(this, "Command2", QStringLiteral("Далее>"), 4680);
    Command1 = makeButton(this, "Command1", QStringLiteral("Выход"), 6120);
    Picture1 = makePicture(this, "Picture1", 120, 120, 2415, 4695);
    Command3 = makeButton(this, "Command3", QStringLiteral("<Назад"), 3240);
    Command4 = makeButton(this, "Command4", QStringLiteral("Далее>"), 4680);
    Command5 = makeButton(this, "Command5", QStringLiteral("<Назад "), 3240);

    Text1 = make<QLineEdit>(this, "Text1", 120, 1080, 7335, 2895);
    Text1->setFont(platform::uiFont(12));
    Text1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Dir1 = make<controls::FolderList>(this, "Dir1", 240, 1560, 7095, 2115);

    ProgressBar1 = make<QProgressBar>(this, "ProgressBar1", 120, 1920, 6735, 375);
    // The range is in counter units, not percent, so plan_.counter() can be passed to the bar
    // unscaled.
    ProgressBar1->setRange(0, progressMaximum());
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // The bar is shown while the window refuses input; it keeps its colours meanwhile.
    QPalette barPalette = ProgressBar1->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = QPalette::ColorRole(role);
        barPalette.setColor(QPalette::Disabled, colorRole, barPalette.color(QPalette::Active, colorRole));
    }
    ProgressBar1->setPalette(barPalette);

    Label2 = make<QLabel>(this, "Label2", 960, 1200, 5415, 2175);
    // The window's own 13.5 point font, in place of the smaller one make() gave the label.
    Label2->setFont(font());
    Label2->setText(
        QStringLiteral("Приложения удачно. Установлено и его компоненты. Нажмите, готова для выхода из "
                       "программы"));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setWordWrap(true);
    setBackground(Label2, kFinishedBackground);

    Text2 = make<QLabel>(this, "Text2", 120, 3720, 7215, 375);
    // This text stands only until folderChanged() writes the target folder over it.
    Text2->setText(QStringLiteral("Label3"));
    Text2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackground(Text2, kWindowBackground);

    Label1 = make<QLabel>(this, "Label1", 2640, 360, 4815, 1095);
    Label1->setFont(platform::uiFont(18, true));
    Label1->setText(QStringLiteral("Добро пожаловать в \r\nsetup velmora\r\n"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackground(Label1, kWindowBackground);

    // The emblem sits on the right end of the banner.
    Picture3->raise();

    // Runs from loadStep() on, and shows 0 until the copy starts. During the copy it fires inside
    // processEvents() and sets the same value as the callback in install().
    connect(Timer1, &QTimer::timeout, this, [this] { ProgressBar1->setValue(plan_.counter()); });

    // Command4 is left hidden here: the way forward appears only with a click on Option1. Picture2
    // and Picture3, shown here, stay for all later pages.
    connect(Command2, &QPushButton::clicked, this, [this] {
        hideControls({Picture1, Label1, Command2});
        showControls({Picture3, Picture2, Command3, Text1, Option1, Option2});
    });
    connect(Option1, &QRadioButton::clicked, this, [this] { Command4->show(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Command4->hide(); });
    connect(Command3, &QPushButton::clicked, this, [this] {
        hideControls({Command3, Option1, Option2, Command4, Text1, Picture2, Picture3});
        showControls({Picture1, Command2, Label1});
    });
    connect(Command4, &QPushButton::clicked, this, [this] {
        hideControls({Command4, Text1, Option1, Option2, Command3});
        showControls({Command7, Command5, Dir1, Drive1, Text2});
    });
    // Command4 can be shown again without looking at the options, because this page is reached
    // only through Command4, and so only after Option1 was clicked.
    connect(Command5, &QPushButton::clicked, this, [this] {
        hideControls({Text2, Dir1, Drive1, Command5, Command7});
        showControls({Command3, Text1, Option1, Option2, Command4});
    });
    // The page before the copy has no way back: only Command6 and Command1 remain to be clicked.
    connect(Command7, &QPushButton::clicked, this, [this] {
        hideControls({Command7, Dir1, Drive1, Text2, Command5});
        Command6->show();
    });
    connect(Command6, &QPushButton::clicked, this, &frmSplash::install);
    connect(Command1, &QPushButton::clicked, this, [] { platform::endProgram(0); });
    connect(Command8, &QPushButton::clicked, this, [] { platform::endProgram(0); });
    controls::pressButtonsWithEnter(this);

    // driveChanged() throws when the drive or folder cannot be opened, and Qt does not support
    // exceptions leaving a slot, so the call is guarded here.
    connect(Drive1, &controls::DriveBox::picked, this,
            [this] { platform::guarded([this] { driveChanged(); }); });
    connect(Dir1, &controls::FolderList::changed, this, &frmSplash::folderChanged);
    // No handler traps a failure: a folder gone since it was listed ends the installer.
    connect(Dir1, &controls::FolderList::openFailed, this, [](const QString& folder) {
        platform::failUnhandled(
            platform::RuntimeError(platform::kPathNotFound).withPath(platform::nativeName(folder)));
    });
    // Has to come after every control is made, since it shifts the existing children down; one
    // added later would keep its place and could lie under the caption.
    drawCaptionIfNeeded();
}

// Where a window manager puts a close button on every title bar it draws (X11), the wizard draws
// its narrow caption itself, above the client area, and asks the manager for no frame and no
// action; elsewhere the system's tool-window caption has no button already.
void frmSplash::drawCaptionIfNeeded() {
    if (!platform::drawsButtonlessCaption())
        return;
    setWindowFlag(Qt::FramelessWindowHint, true);
    platform::offerNothing(this);
    const int height = platform::twipsToPixels(kCaptionTwips);
    // Only direct children are moved, as anything inside them moves along. The caption is created
    // after this loop, so it stays at the top edge.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        control->move(control->x(), control->y() + height);
    // The window grows by the same amount the controls moved, so nothing is cut off at the bottom.
    // The local height hides the widget's height(), hence this->.
    setFixedSize(width(), this->height() + height);
    caption_ = new QLabel(windowTitle(), this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setFont(platform::uiFont(kControlFont, true));
    caption_->setIndent(platform::twipsToPixels(60));
    caption_->setGeometry(0, 0, width(), height);
    QPalette palette = caption_->palette();
    // Setting a colour without naming a group sets it for all groups, so the caption keeps its
    // active colours when the window loses focus or is disabled by install().
    palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::HighlightedText));
    caption_->setPalette(palette);
    caption_->setAutoFillBackground(true);
    controls::moveWindowByCaption(caption_);
}

// Defined here because the header only declares start, and deleting the launcher through its
// unique_ptr needs the full type.
frmSplash::~frmSplash() = default;

// A failure in prepare() or openFolder() comes before the launcher exists, which is why the
// pointer is tested. Later ones find its timer already running.
bool frmSplash::load() {
    return platform::guarded([this] {
        try {
            loadStep();
        } catch (...) {
            // The failure's message box waits for the user while events still run: the launcher
            // must not reveal the half-built wizard behind it.
            if (launcher_)
                launcher_->Timer1->stop();
            // Passed on so that guarded() still sees the failure and load() returns false.
            throw;
        }
    });
}

void frmSplash::loadStep() {
    Timer1->start();

    // Must precede openFolder(), which throws if the default folder does not exist yet.
    plan_.prepare();
    openFolder(plan_.chosenFolder());
    ProgressBar1->setValue(0);

    hideControls({Command8, Label2, ProgressBar1});

    launcher_ = std::make_unique<start>(this);
    launcher_->show();

    // Changing a window flag hides a window that is showing, so this belongs before the launcher
    // reveals the wizard.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ProgressBar1->setValue(0);

    hideControls({Picture3, Command6, Command7, Command3, Command5, Option1, Option2, Command4, Text1});

    Picture1->setPicture(loadWizardPicture("118.bmp"));
    Picture2->setPicture(loadWizardPicture("win.bmp"));
    Picture3->setPicture(loadWizardPicture("132.bmp"));

    // After this last group only Picture1, Label1, Command2 and Command1 are left unhidden,
    // besides a caption drawn by the window: the welcome page.
    hideControls({Picture2, Dir1, Drive1, Text2});
}

// Wizard pictures come from the package's "setup" folder, apart from the files to be installed,
// which CopyPlan takes from "files".
QString frmSplash::wizardPicture(const char* name) const {
    return platform::joinPath(platform::joinPath(plan_.installerFolder(), QStringLiteral("setup")),
                              QString::fromLatin1(name));
}

QImage frmSplash::loadWizardPicture(const char* name) const {
    const QString path = wizardPicture(name);
    try {
        return platform::loadPicture(path);
    } catch (const platform::RuntimeError& error) {
        // The failure box names the picture, so that the user knows which file of the package
        // to look at.
        throw error.withPath(platform::nativeName(path));
    }
}

// Runs the copy on the interface thread, so the window is painted only where this method asks for
// it. When the copy fails, the window stays disabled and the finished page is never shown.
void frmSplash::install() {
    // Neither clicks nor keys reach a disabled window, yet it repaints.
    setEnabled(false);
    ProgressBar1->show();
    ProgressBar1->repaint();
    const bool copied = platform::guarded([this] {
        plan_.install([this](int counter) {
            ProgressBar1->setValue(counter);
            ProgressBar1->repaint();
            // Lets timers and repaints through between two files but leaves clicks and keys
            // queued. A single large file still holds the window up until it is copied.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    });
    if (!copied)
        return;
    // prepare() zeroed the counter and each entry added kProgressStep, so a full copy ends exactly
    // at the maximum: 14 entries give 14 * 17 = 238.
    if (plan_.counter() == progressMaximum())
        ProgressBar1->hide();
    // Input held back during the copy now reaches the still disabled window and is dropped, so a
    // click made meanwhile cannot land on the finished page.
    QCoreApplication::processEvents();
    // With Command1 gone as well, Command8 is the only button left.
    hideControls({ProgressBar1, Command1, Command2, Command3, Command4, Command5, Command7, Command6});
    showControls({Label2, Command8});
    setEnabled(true);
}

void frmSplash::driveChanged() {
    const QString folder = platform::driveList().currentFolderOf(Drive1->drive());
    // Tested ahead of openFolder() so that a drive that cannot be read is reported as an
    // unavailable device, under the drive's name, and not as a missing path.
    if (!QFileInfo(folder).isDir())
        throw platform::RuntimeError(platform::kDeviceUnavailable)
            .withPath(platform::nativeName(Drive1->drive()));
    openFolder(folder);
}

// Turns the false that Dir1 returns into an exception. Both callers, loadStep() and
// driveChanged(), run under guarded().
void frmSplash::openFolder(const QString& folder) {
    if (!Dir1->setPath(folder))
        throw platform::RuntimeError(platform::kPathNotFound).withPath(platform::nativeName(folder));
}

// Keeps plan_ in step with the list. The plan stores the folder as picked, while the label shows
// where files will really go: picking "D:\Apps" displays "D:\Apps\velmora\".
void frmSplash::folderChanged() {
    plan_.chooseFolder(Dir1->path());
    Text2->setText(plan_.targetFolder());
}

void frmSplash::showEvent(QShowEvent* event) {
    platform::centreOnScreen(this);
    QWidget::showEvent(event);
}

// There is no close box; leaving goes through "Выход" or "Готова" only.
void frmSplash::closeEvent(QCloseEvent* event) {
    // An ignored close event leaves the window open, also when the request comes from the keyboard
    // or the window manager.
    event->ignore();
}

} // namespace installer
