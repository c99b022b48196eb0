#include "notes/frmFile.h"

#include "controls/EnterPress.h"
#include "controls/FolderLists.h"
#include "controls/frmError.h"
#include "controls/LimitedLineEdit.h"
#include "controls/TitleBar.h"
#include "controls/WindowRole.h"
#include "notes/frmEdit.h"
#include "notes/NoteOperations.h"
#include "platform/Beside.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ProgramEnd.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace notes {

namespace {

constexpr int kKeyLimit = 5;
const QString kOpenCaption = QStringLiteral("Открыть");
const QString kSaveCaption = QStringLiteral("Сохранить");

QPointer<frmFile>& instanceSlot() {
    static QPointer<frmFile> chooser;
    return chooser;
}

template <class Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    platform::placeTwips(widget, left, top, width, height);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* caption = new QLabel(text, parent);
    caption->setObjectName(QString::fromLatin1(name));
    caption->move(platform::twipsToPixels(left), platform::twipsToPixels(top));
    caption->adjustSize();
    return caption;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* command = place(new QPushButton(caption, parent), name, left, top, 1935, 375);
    command->setAutoDefault(false);
    return command;
}

// The windows the operations read from and show in: the editor's note, this chooser's key
// field, pointer and lifetime, and the error dialog.
class ChooserHost final : public NoteHost {
public:
    explicit ChooserHost(frmFile& chooser) : chooser_(chooser) {}

    QString noteText() const override {
        return chooser_.editor() ? chooser_.editor()->noteText() : QString();
    }
    qsizetype noteLength() const override { return chooser_.editor() ? chooser_.editor()->noteLength() : 0; }
    std::function<QString()> noteReader() const override {
        if (!chooser_.editor())
            return [] { return QString(); };
        return [note = chooser_.editor()->noteCopy()] { return note.system(); };
    }
    void replaceNoteText(const QString& note) override {
        if (chooser_.editor())
            chooser_.editor()->replaceNoteText(note);
    }
    void loadNoteText(const QString& note, std::function<void()> then) override {
        if (!chooser_.editor())
            return then();
        chooser_.editor()->loadNoteText(note,
                                        [chooser = QPointer<frmFile>(&chooser_), then = std::move(then)] {
                                            if (chooser)
                                                then();
                                        });
    }
    // The chooser is deleted once the operation has returned to the event loop.
    void closeChooser() override { chooser_.close(); }
    void setBusy(bool busy) override {
        if (busy)
            chooser_.setCursor(Qt::WaitCursor);
        else
            chooser_.unsetCursor();
        QGuiApplication::sync();
    }
    void setKeyLimit(int limit) override { chooser_.Key->setLimit(limit); }
    void setKeyText(const QString& text) override { chooser_.Key->setText(text); }
    void showError(const QString& description, const QString& number, bool disableEnd) override {
        controls::frmError* dialog = controls::ShowError(description, number);
        if (disableEnd)
            dialog->Command2->setEnabled(false);
    }
    // The chooser is the work's context: should it be destroyed first, nothing more happens.
    void runBeside(std::function<void()> work, std::function<void()> done) override {
        platform::startBeside(&chooser_, std::move(work), std::move(done));
    }

private:
    frmFile& chooser_;
};

} // namespace

frmFile* frmFile::instance() {
    QPointer<frmFile>& chooser = instanceSlot();
    if (!chooser)
        chooser = new frmFile;
    return chooser;
}

frmFile* frmFile::current() {
    return instanceSlot();
}

frmFile::frmFile() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmFile"));
    // Before anything makes the accessible interface, which is then kept.
    controls::setWindowRole(this, QAccessible::Dialog);
    platform::showNoCaption(this);
    platform::keepOutOfTaskbar(this);
    platform::offerOnlyClose(this); // minimised, a window without a taskbar entry is lost
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(platform::uiFont(8.25));
    setFixedSize(platform::twipsRect(0, 0, 6855, 6240).size());

    titleBar =
        new controls::TitleBar(this, QStringLiteral("Зорвикс"), QRect(0, 0, 6855, 255), QPoint(240, 0));
    setAccessibleName(QStringLiteral("Выбор файла"));

    Text1 = place(new QLineEdit(QStringLiteral("Text1"), this), "Text1", 0, 0, 150, 285);
    Text1->hide();

    Title = place(new QGroupBox(QStringLiteral("Title"), this), "Title", 120, 360, 6615, 4215);
    File1 = place(new controls::FileList(Title), "File1", 120, 240, 3135, 2820);
    Drive1 = place(new controls::DriveBox(Title), "Drive1", 3360, 240, 3135, 315);
    Dir1 = place(new controls::FolderList(Title), "Dir1", 3360, 720, 3135, 2340);
    Cap = label(Title, "Cap", QStringLiteral("Имя файла:"), 120, 3240);
    fileName = place(new QLineEdit(Title), "fileName", 1080, 3240, 2175, 285);
    Label2 = label(Title, "Label2", QStringLiteral("Ключ:"), 3360, 3240);
    Key = place(new controls::LimitedLineEdit(Title), "Key", 3960, 3240, 2535, 285);
    Key->setLimit(kKeyLimit);
    Label3 = label(Title, "Label3", QStringLiteral("Полный:"), 120, 3720);
    FullPath = place(new QLineEdit(Title), "FullPath", 1080, 3720, 5415, 285);
    FullPath->setReadOnly(true);
    QPalette locked = FullPath->palette();
    locked.setColor(QPalette::Base, platform::color(0x00C0C0C0));
    FullPath->setPalette(locked);

    // A screen reader hears each box by its label and each list by what it lists.
    Cap->setBuddy(fileName);
    Label2->setBuddy(Key);
    Label3->setBuddy(FullPath);
    File1->setAccessibleName(QStringLiteral("Файлы"));
    Dir1->setAccessibleName(QStringLiteral("Папки"));
    Dir1->setAccessibleDescription(QStringLiteral("Двойной щелчок или Enter открывает папку"));
    // A drop-down list is named by its value here; a screen reader takes its name from the label
    // tied to it, which the layout has no room to show.
    auto* driveLabel = new QLabel(QStringLiteral("Диск"), Title);
    driveLabel->setObjectName(QStringLiteral("Drive1Label"));
    driveLabel->hide();
    driveLabel->setBuddy(Drive1);
    Drive1->setAccessibleName(driveLabel->text());

    Frame2 =
        place(new QGroupBox(QStringLiteral("Тип открываемого файла"), this), "Frame2", 120, 4680, 6615, 615);
    Option1 =
        place(new QRadioButton(QStringLiteral("Зашифрованный файл"), Frame2), "Option1", 120, 240, 2055, 255);
    Option2 =
        place(new QRadioButton(QStringLiteral("Текстовый файл"), Frame2), "Option2", 2400, 240, 1695, 255);
    Option1->setChecked(true);
    // Every control keeps its place; no caption is clipped or covered by the control after it.
    platform::fitCaptionBefore(Option1, Option2->x());
    platform::fitCaptionBefore(Option2, Frame2->width());
    platform::fitCaptionBefore(Cap, fileName->x());
    platform::fitCaptionBefore(Label2, Key->x());
    platform::fitCaptionBefore(Label3, FullPath->x());

    Frame1 = place(new QGroupBox(this), "Frame1", 120, 5400, 4335, 735);
    Command1 = button(Frame1, "Command1", QString(), 120, 240);
    Command2 = button(Frame1, "Command2", QStringLiteral("Отмена"), 2280, 240);
    Frame3 = place(new QGroupBox(this), "Frame3", 4560, 5400, 2175, 735);
    Command3 = button(Frame3, "Command3", QStringLiteral("Удалить файл"), 120, 240);
    Command3->setToolTip(
        QStringLiteral("Будте осторожны с этой кнопкой! Файл не в карзину, а просто KILL and DEAD"));

    connect(Text1, &QLineEdit::textChanged, this, &frmFile::onModeChanged);
    connect(Drive1, &controls::DriveBox::picked, this, &frmFile::onDrivePicked);
    connect(Dir1, &controls::FolderList::changed, File1, &controls::FileList::setPath);
    connect(File1, &controls::FileList::fileClicked, this, &frmFile::onFileClicked);
    connect(Key, &controls::LimitedLineEdit::changed, this, [this] { Key->setLimit(kKeyLimit); });
    connect(Option1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            File1->setPattern(QStringLiteral("*.kvr"));
            Key->setEnabled(true);
        }
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            File1->setPattern(QStringLiteral("*.txt"));
            Key->setEnabled(false);
        }
    });
    connect(Command1, &QPushButton::clicked, this, &frmFile::act);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(Command3, &QPushButton::clicked, this, &frmFile::deleteFile);
    controls::pressButtonsWithEnter(this);

    // Load handling: the lists start at the process's current folder and its drive.
    const QString folder = controls::nativeFolder(QDir::currentPath());
    Drive1->setDrive(platform::driveList().driveOf(folder));
    File1->setPattern(QStringLiteral("*.kvr"));
    Dir1->setPath(folder);
    File1->setPath(Dir1->path());
    FullPath->setText(Dir1->path());
}

frmFile::~frmFile() = default;

void frmFile::showChooser() {
    if (!placed_) {
        placed_ = true;
        platform::centreOnScreen(this);
    }
    show();
    raise();
    activateWindow();
}

void frmFile::chooseFile(const QString& path) {
    const QFileInfo file(path);
    const bool text = file.suffix().compare(u"txt", Qt::CaseInsensitive) == 0;
    (text ? Option2 : Option1)->setChecked(true);
    const QString folder = controls::nativeFolder(file.absolutePath());
    Drive1->setDrive(platform::driveList().driveOf(folder));
    const QString name = file.fileName();
    if (!Dir1->setPath(folder)) {
        // A folder the lists cannot show (its name is no UTF-8): the file is still the one given.
        fileName->setText(name);
        FullPath->setText(platform::joinPath(folder, name));
    } else if (const QList<QListWidgetItem*> listed = File1->findItems(name, Qt::MatchExactly);
               !listed.isEmpty()) {
        File1->setCurrentItem(listed.front());
    } else {
        onFileClicked(name); // a name the list does not show (another case, a hidden file, no UTF-8)
    }
    (Key->isEnabled() ? static_cast<QWidget*>(Key) : Command1)->setFocus();
}

// Closed, the chooser waits for the event loop to delete it; the next one asked for must be a
// fresh window, not this one about to vanish.
void frmFile::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && instanceSlot() == this)
        instanceSlot() = nullptr;
}

void frmFile::paintEvent(QPaintEvent*) {
    // The fixed dialog frame the window system does not draw for a window without a title bar.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmFile::onModeChanged(const QString& mode) {
    if (mode == u"1") {
        Title->setTitle(QStringLiteral("Открытие файла..."));
        setAccessibleName(Title->title());
        Command1->setText(kOpenCaption);
    } else if (mode == u"2") {
        Title->setTitle(QStringLiteral("Сохранение файла..."));
        setAccessibleName(Title->title());
        Command1->setText(kSaveCaption);
    }
}

void frmFile::onDrivePicked(const QString& root) {
    const QFileInfo drive(root);
    if (!drive.isDir() || !drive.isReadable()) {
        // A drive that is not ready: the lists keep showing the folder they showed.
        Drive1->setDrive(platform::driveList().driveOf(Dir1->path()));
        controls::ShowError(platform::standardDescription(platform::kDeviceUnavailable),
                            controls::errorNumberText(platform::kDeviceUnavailable));
        return;
    }
    Dir1->setPath(platform::driveList().currentFolderOf(root));
}

void frmFile::onFileClicked(const QString& name) {
    fileName->setText(name);
    FullPath->setText(platform::joinPath(File1->path(), name));
}

void frmFile::act() {
    // Not while an operation runs: a screen reader's press reaches the button all the same.
    if (platform::workingBeside())
        return;
    const bool open = Command1->text() == kOpenCaption;
    if (!open && Command1->text() != kSaveCaption)
        return;
    const ChooserFields fields{fileName->text(), Key->text(), FullPath->text(), Dir1->path()};
    if (!host_)
        host_ = std::make_unique<ChooserHost>(*this);
    NoteHost& host = *host_;
    const bool encrypted = Option1->isChecked();
    platform::guarded([&] {
        if (encrypted)
            open ? LoadEncryptedNote(fields, host) : SaveEncryptedNote(fields, host);
        else
            open ? LoadTextNote(fields, host) : SaveTextNote(fields, host);
    });
}

void frmFile::deleteFile() {
    if (platform::workingBeside())
        return;
    // Nothing that is not a file is ever deleted: with no file picked, FullPath names the folder.
    try {
        platform::deleteFile(platform::nativeName(FullPath->text()));
    } catch (const platform::RuntimeError& error) {
        controls::ShowError(platform::qtDescription(error), controls::errorNumberText(error.number()));
        return;
    }
    File1->refresh();
}

} // namespace notes
