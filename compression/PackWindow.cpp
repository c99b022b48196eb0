/*
 * Sets up a fixed-size window piece by piece through make functions that derived windows call,
 * then runs one pack or unpack job at a time from it. A file name arrives from the dialog or a
 * drop, is kept in coFileName_ and is shown in a path box. runOperation hands the paths to
 * runPackJob beside the window, and the finished PackOutcome comes back to showOutcome, which
 * fills the Label2 texts and opens a message. makeStatistics has to run before any operation,
 * because the results are written into labels it creates, and finishInput comes last.
 */
#include "compression/PackWindow.h"

#include "controls/EnterPress.h"
#include "controls/FileDrop.h"
#include "controls/WindowRole.h"
#include "platform/Beside.h"
#include "platform/ProgramEnd.h"
#include "platform/QtText.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace compression {

namespace {

// The window's measures are in twips, 1440 to the inch, so the 615 of a picture button is 41
// pixels at 96 dpi. kBitmapSize goes straight to Qt and is in pixels.
constexpr double kFontSize = 8.25;
constexpr int kPathBoxWidth = 4215;
constexpr int kPathBoxHeight = 375;
constexpr int kPictureButtonSize = 615;
constexpr int kBitmapSize = 32;

const QString kFailureHeading =
    QStringLiteral("The compression was not successful. Something went terribly wrong.");

} // namespace

PackWindow::PackWindow(const char* name, int clientWidth, int clientHeight, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QString::fromLatin1(name));
    controls::setWindowRole(this, QAccessible::Window);
    setWindowTitle(QStringLiteral("Зорвикс"));
    setWindowIcon(QIcon(QStringLiteral(":/zorvix/icon.png")));
    // Set before child controls are made, which inherit it; the statistics captions replace it
    // with their own font.
    setFont(platform::uiFont(kFontSize));
    setFixedSize(platform::twipsRect(0, 0, clientWidth, clientHeight).size());
    platform::offerOnlyClose(this);
}

QGroupBox* PackWindow::makeFrame(QWidget* parent, const char* name, const QString& caption, int left, int top,
                                 int width, int height) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    platform::placeTwips(frame, left, top, width, height);
    return frame;
}

QLineEdit* PackWindow::makePathBox(QWidget* frame, const char* name, int left, int top) {
    auto* box = new QLineEdit(frame);
    box->setObjectName(QString::fromLatin1(name));
    platform::placeTwips(box, left, top, kPathBoxWidth, kPathBoxHeight);
    return box;
}

// The button comes without a picture; setBitmap() gives it one. The window is its parent and
// deletes it.
QPushButton* PackWindow::makePictureButton(const char* name, int left, int top, const QString& toolTip) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setIconSize(QSize(kBitmapSize, kBitmapSize));
    button->setToolTip(toolTip);
    platform::placeTwips(button, left, top, kPictureButtonSize, kPictureButtonSize);
    return button;
}

QPushButton* PackWindow::makeCommandButton(const char* name, const QString& caption, int left, int top) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    platform::placeTwips(button, left, top, 1335, 375);
    return button;
}

void PackWindow::makeStatistics(int left, int top, int width, int height, int sourceSizeTop) {
    Frame1 = makeFrame(this, "Frame1", QStringLiteral("Information"), left, top, width, height);
    struct Row {
        const char* caption;
        int top;
        int captionWidth;
    };
    // The row order fixes the indices of Label2 that showOutcome() uses: 0 source size, 1
    // destination size, 2 ratio, 3 time spent. Reordering the rows means changing those calls too.
    const Row rows[4] = {{kSourceSizeCaption, sourceSizeTop, 1065},
                         {kDestinationSizeCaption, 615, 1425},
                         {kRatioCaption, 900, 525},
                         {kTimeSpentCaption, 1200, 1005}};
    for (int i = 0; i < 4; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(rows[i].caption), Frame1);
        // Captions are numbered from 2: row 0 becomes Label1(2) and row 3 Label1(5), so the first
        // two slots of the array stay null.
        caption->setObjectName(QStringLiteral("Label1(%1)").arg(i + 2));
        caption->setFont(platform::uiFont(kFontSize, true));
        // The first caption stays at 315 whatever sourceSizeTop is; that argument moves the value
        // beside it and not the caption.
        platform::placeTwips(caption, 240, i == 0 ? 315 : rows[i].top, rows[i].captionWidth, 195);
        caption->adjustSize();
        Label1[i + 2] = caption;

        auto* value = new QLabel(QStringLiteral("<unknown>"), Frame1);
        value->setObjectName(QStringLiteral("Label2(%1)").arg(i));
        // Without this, Qt's automatic detection could take the angle brackets of "<unknown>" for
        // markup and not show them as text.
        value->setTextFormat(Qt::PlainText);
        platform::placeTwips(value, 1920, rows[i].top, 840, 195);
        value->adjustSize();
        Label2[i] = value;
    }
}

void PackWindow::makeDialogFrame(int left, int top, int width, int height) {
    Frame5 = makeFrame(this, "Frame5", QStringLiteral("Дополнительно"), left, top, width, height);
}

// The settings are looked up under the executable's own file name without its last extension, so
// "a.b.exe" reads those of "a.b" and a renamed program reads different ones.
QString PackWindow::presetPath() {
    const QString application = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return platform::settings().value(application, QStringLiteral("Setting"), QStringLiteral("Te"),
                                      QString());
}

void PackWindow::setBitmap(QPushButton* button, int resource) {
    button->setIcon(QIcon(QStringLiteral(":/zorvix/%1.png").arg(resource)));
}

void PackWindow::chooseFile(platform::FileDialogs::Mode mode, const QString& filter, QLineEdit* box) {
    if (platform::workingBeside())
        return;
    try {
        if (const std::optional<QString> chosen =
                platform::fileDialogs().run(mode, filter, coFileName_, this))
            coFileName_ = *chosen;
    } catch (...) {
        // Failures of the dialog are silent; the name it held stays.
    }
    // Runs after a cancel or an exception as well, so text typed into the box gives way to the
    // name the dialog holds.
    box->setText(coFileName_);
}

// openBox() is pure virtual in this class, so this must not be reached while the PackWindow
// constructor is running. Setting coFileName_ as well as the box lets the next dialog start from
// the dropped file's name.
void PackWindow::takeFile(const QString& path) {
    coFileName_ = path;
    openBox()->setText(coFileName_);
}

void PackWindow::finishInput() {
    controls::pressButtonsWithEnter(this);
    // The first callback agrees to any file that gets this far: its content is not looked at
    // before the job reads it.
    controls::acceptFileDrops(
        this, [](const QString&) { return true; }, [this](const QString& path) { takeFile(path); });
}

// Without a text the label keeps what it shows, which is "<unknown>" until a job has supplied a
// value.
void PackWindow::setStatistic(int index, const std::optional<QString>& text) {
    if (!text)
        return;
    Label2[index]->setText(*text);
    // No layout manages these labels, so a text longer than the last one would be cut off at the
    // old width.
    Label2[index]->adjustSize();
}

void PackWindow::runOperation(PackDirection direction, const QString& inputPath, const QString& outputPath,
                              const QString& successText) {
    // The window keeps painting while the job runs (a FIFO as the source waits for its writer),
    // and takes no input until the job is done, as if the job ran inside this click.
    // A press that reaches the button other than by input (a screen reader's action) waits too.
    if (platform::workingBeside())
        return;
    // Shared ownership lets the pointer outlive this function, which returns while the job is
    // still running, and keeps the finishing callback copyable.
    auto busy = std::make_shared<platform::BusyPointer>();
    // The work callback holds copies of the direction and the native names and touches no widget;
    // labels and messages are left to the finishing callback.
    platform::runBeside(
        this,
        [direction, input = platform::nativeName(inputPath), output = platform::nativeName(outputPath)] {
            return runPackJob(direction, input, output);
        },
        [this, busy, successText](PackOutcome outcome) mutable {
            // Let go first, because showOutcome() opens a message box that should not appear under
            // a busy pointer.
            busy.reset();
            showOutcome(outcome, successText);
        });
}

// Fills the labels before the message opens, so the figures can be read behind it. A failed job
// still shows the statistics it reached.
void PackWindow::showOutcome(const PackOutcome& outcome, const QString& successText) {
    const PackStatistics& statistics = outcome.statistics;
    const auto shown = [](const std::optional<std::string>& text) {
        return text ? std::optional<QString>(platform::qtText(*text)) : std::nullopt;
    };
    setStatistic(0, shown(statistics.sourceSize));
    setStatistic(3, shown(statistics.timeSpent));
    setStatistic(1, shown(statistics.destinationSize));
    setStatistic(2, shown(statistics.ratio));
    // succeeded() is false exactly when failure holds a text, which is why the other branch may
    // dereference it unchecked.
    if (outcome.succeeded())
        platform::messageBoxes().show(platform::applicationTitle(), successText,
                                      platform::MessageBoxes::Icon::Information);
    else
        platform::messageBoxes().show(platform::applicationTitle(),
                                      kFailureHeading + QStringLiteral("\r\n\r\n") +
                                          platform::qtText(*outcome.failure),
                                      platform::MessageBoxes::Icon::Exclamation);
}

void PackWindow::showEvent(QShowEvent* event) {
    // Centres on the first show only; a window hidden and shown again stays where the user moved
    // it.
    if (!centred_) {
        centred_ = true;
        platform::centreOnScreen(this);
    }
    QWidget::showEvent(event);
}

void PackWindow::closeEvent(QCloseEvent* event) {
    // Qt is kept from closing the window by itself; the close box ends the whole program with exit
    // code 0 instead.
    event->ignore();
    platform::endProgram(0);
}

} // namespace compression
