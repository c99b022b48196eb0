#include "notes/frmEdit.h"

#include "controls/FileDrop.h"
#include "controls/frmError.h"
#include "controls/PictureBox.h"
#include "controls/ResizeFrame.h"
#include "controls/TitleBar.h"
#include "notes/frmFile.h"
#include "platform/RuntimeError.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

namespace notes {

namespace {

constexpr int kMinimumWidthTwips = 3000;
constexpr int kMinimumHeightTwips = 1300;
// How long a window manager has to hide a window asked to minimise.
constexpr int kMinimiseAnswerMs = 500;
constexpr quint32 kButtonFace = 0x8000000F;
// The grip fits the margin that the note box leaves at the bottom right.
constexpr int kGripPixels = 11;

controls::PictureBox* pictureBox(QWidget* parent, const char* name, int left, int top, int width,
                                 int height) {
    auto* box = new controls::PictureBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setBackground(platform::color(kButtonFace));
    platform::placeTwips(box, left, top, width, height);
    return box;
}

QImage bitmap(const char* name) {
    return QImage(QStringLiteral(":/zorvix/") + QString::fromLatin1(name));
}

} // namespace

frmEdit::frmEdit(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmEdit"));
    setWindowIcon(QIcon(QStringLiteral(":/zorvix/icon.png")));
    setFont(platform::uiFont(8.25));
    move(platform::twipsToPixels(1095), platform::twipsToPixels(1230));
    platform::setClientSizeTwips(this, 8010, 4590);
    // Window systems that let the user drag a frame stop at the smallest size; the resize
    // handling snaps back wherever one does not.
    setMinimumSize(platform::twipsRect(0, 0, kMinimumWidthTwips, kMinimumHeightTwips).size());

    titleBar =
        new controls::TitleBar(this, QStringLiteral("Зорвикс"), QRect(-120, 0, 8055, 255), QPoint(120, 30));
    connect(titleBar, &controls::TitleBar::doubleClicked, this, &frmEdit::toggleMaximised);
    titleBar->image1()->setAccessibleDescription(
        QStringLiteral("Перетащите мышью, чтобы переместить окно; двойной щелчок разворачивает его"));

    Image5 = pictureBox(this, "Image5", 6960, 0, 240, 210);
    Image2 = pictureBox(this, "Image2", 7680, 0, 240, 210);
    Image4 = pictureBox(this, "Image4", 5040, 0, 240, 210);
    Image3 = pictureBox(this, "Image3", 5400, 0, 240, 210);
    Image7 = pictureBox(this, "Image7", 3000, 3480, 240, 210);
    Image6 = pictureBox(this, "Image6", 3000, 3480, 240, 210);
    for (controls::PictureBox* face : {Image4, Image3, Image7, Image6})
        face->hide();
    Image2->setPicture(bitmap("close.png"));
    Image4->setPicture(bitmap("close.png"));
    Image3->setPicture(bitmap("close-pressed.png"));
    Image5->setPicture(bitmap("minimise.png"));
    Image7->setPicture(bitmap("minimise.png"));
    Image6->setPicture(bitmap("minimise-pressed.png"));

    Picture2 = pictureBox(this, "Picture2", 120, 360, 255, 255);
    Picture2->setToolTip(QStringLiteral("Создать новый..."));
    Picture3 = pictureBox(this, "Picture3", 480, 360, 255, 255);
    Picture3->setToolTip(QStringLiteral("Открыть старый..."));
    Picture1 = pictureBox(this, "Picture1", 840, 360, 285, 255);
    Picture1->setToolTip(QStringLiteral("Сохранить..."));
    Picture4 = pictureBox(this, "Picture4", 1200, 360, 255, 255);
    Image2->describeAsButton(
        QStringLiteral("Закрыть"),
        QStringLiteral("Скрывает редактор и возвращает в главное меню; заметка остаётся"));
    Image5->describeAsButton(QStringLiteral("Свернуть"), QStringLiteral("Сворачивает окно редактора"));
    Picture2->describeAsButton(QStringLiteral("Создать"), QStringLiteral("Очищает заметку"));
    Picture3->describeAsButton(QStringLiteral("Открыть"),
                               QStringLiteral("Открывает окно выбора файла, чтобы загрузить заметку"));
    Picture1->describeAsButton(QStringLiteral("Сохранить"),
                               QStringLiteral("Открывает окно выбора файла, чтобы сохранить заметку"));
    Picture4->describeAsButton(QStringLiteral("Найти"), QStringLiteral("Показывает строку поиска в заметке"));

    ts = new QLineEdit(this);
    ts->setObjectName(QStringLiteral("ts"));
    platform::placeTwips(ts, 2640, 390, 2295, 345);
    Command1 = new QPushButton(QStringLiteral("Искать"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    platform::placeTwips(Command1, 5040, 360, 1335, 375);
    Command2 = new QPushButton(QStringLiteral("Скрыть"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    platform::placeTwips(Command2, 6600, 360, 1335, 375);
    setSearchRowVisible(false);

    txtNote = new QPlainTextEdit(this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    platform::placeTwips(txtNote, 0, 840, 7935, 3735);

    // The resizable frame of a window the window system draws no frame for.
    sizeGrip = new QSizeGrip(this);
    sizeGrip->setObjectName(QStringLiteral("sizeGrip"));
    frame = new controls::ResizeFrame(this);
    platform::showNoCaption(this);

    connect(Image2, &controls::PictureBox::mousePressed, this,
            [this] { Image2->setPicture(Image3->picture()); });
    connect(Image2, &controls::PictureBox::mouseReleased, this,
            [this] { Image2->setPicture(Image4->picture()); });
    connect(Image2, &controls::PictureBox::clicked, this, [this] {
        hide();
        emit mainWindowRequested();
    });
    connect(Image5, &controls::PictureBox::mousePressed, this,
            [this] { Image5->setPicture(Image6->picture()); });
    connect(Image5, &controls::PictureBox::mouseReleased, this,
            [this] { Image5->setPicture(Image7->picture()); });
    connect(Image5, &controls::PictureBox::clicked, this, &frmEdit::minimise);

    connect(Picture2, &controls::PictureBox::clicked, this, [this] { replaceNoteText(QString()); });
    connect(Picture3, &controls::PictureBox::clicked, this, [this] { openChooser(QStringLiteral("1")); });
    connect(Picture1, &controls::PictureBox::clicked, this, [this] { openChooser(QStringLiteral("2")); });
    connect(Picture4, &controls::PictureBox::clicked, this, [this] { setSearchRowVisible(true); });
    connect(Command2, &QPushButton::clicked, this, [this] { setSearchRowVisible(false); });
    connect(Command1, &QPushButton::clicked, this, &frmEdit::search);
    connect(ts, &QLineEdit::textChanged, this, [this] { searchStart_ = 1; });
    connect(txtNote->document(), &QTextDocument::contentsChange, this, &frmEdit::onNoteChange);

    load();

    controls::acceptFileDrops(this, isNoteFileName, [this](const QString& path) { openNoteFile(path); });
}

void frmEdit::load() {
    Picture1->setPicture(bitmap("12.png"));
    Picture2->setPicture(bitmap("1200.png"));
    Picture3->setPicture(bitmap("11.png"));
    Picture4->setPicture(bitmap("12000.png"));
}

bool frmEdit::maximised() const {
    return maximised_ || isMaximized();
}

void frmEdit::toggleMaximised() {
    if (isMaximized()) {
        showNormal();
    } else if (maximised_) {
        maximised_ = false;
        setGeometry(normalGeometry_);
    } else {
        normalGeometry_ = geometry();
        maximised_ = true;
        if (const QScreen* shown = screen())
            setGeometry(shown->availableGeometry());
    }
    titleBar->setMaximised(maximised_);
    showFrame();
}

// A maximised window is not resized by its edges.
void frmEdit::showFrame() {
    frame->setEnabled(!maximised());
    sizeGrip->setVisible(!maximised());
}

void frmEdit::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        showFrame();
}

void frmEdit::minimise() {
    if (!platform::canMinimise())
        return;
    showMinimized();
    // A window manager may ignore the request (tiling ones do): a window still shown a moment
    // later is not minimised, whatever Qt noted.
    QTimer::singleShot(kMinimiseAnswerMs, this, [this] {
        if (isMinimized() && !hiddenByTheSystem())
            setWindowState(windowState() & ~Qt::WindowMinimized);
    });
}

bool frmEdit::hiddenByTheSystem() const {
    return !windowHandle() || !windowHandle()->isExposed();
}

void frmEdit::replaceNoteText(const QString& note) {
    const QString shown = note_.assign(note);
    assigning_ = true;
    txtNote->setPlainText(shown);
    assigning_ = false;
    // Should the editor hold anything else than it was given, the model follows the editor.
    note_.follow(txtNote->document()->toRawText(), 0, note_.shown().size(),
                 txtNote->document()->characterCount());
    searchStart_ = 1;
}

void frmEdit::onNoteChange(int position, int removed, int added) {
    if (assigning_)
        return;
    if (note_.follow(txtNote->document()->toRawText(), position, removed, added))
        searchStart_ = 1;
}

void frmEdit::setSearchRowVisible(bool visible) {
    ts->setVisible(visible);
    Command1->setVisible(visible);
    Command2->setVisible(visible);
}

void frmEdit::openChooser(const QString& mode) {
    frmFile* chooser = frmFile::instance();
    chooser->setEditor(this);
    chooser->Text1->setText(mode);
    chooser->showChooser();
}

bool isNoteFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(u"kvr", Qt::CaseInsensitive) == 0 ||
           suffix.compare(u"txt", Qt::CaseInsensitive) == 0;
}

void frmEdit::openNoteFile(const QString& path) {
    openChooser(QStringLiteral("1"));
    frmFile::instance()->chooseFile(path);
}

void frmEdit::search() {
    const QString note = note_.system();
    const QString wanted = ts->text();
    const qsizetype from = searchStart_ - 1;
    if (note.isEmpty() || from >= note.size())
        return;
    const qsizetype found = wanted.isEmpty() ? from : note.indexOf(wanted, from, Qt::CaseSensitive);
    if (found < 0)
        return;
    const NoteText::Range range = note_.shownRange(found, wanted.size());
    txtNote->setFocus();
    QTextCursor cursor(txtNote->document());
    cursor.setPosition(static_cast<int>(range.start));
    cursor.setPosition(static_cast<int>(range.start + range.length), QTextCursor::KeepAnchor);
    txtNote->setTextCursor(cursor);
    searchStart_ = found + 1 + wanted.size();
}

void frmEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void frmEdit::arrange() {
    // Minimised means hidden: a window Qt marks minimised while it is still shown is laid out.
    if (isMinimized() && hiddenByTheSystem())
        return;
    try {
        layOut();
    } catch (const platform::RuntimeError& error) {
        if (error.number() == platform::kInvalidPropertyValue) {
            const int minimumWidth = platform::twipsToPixels(kMinimumWidthTwips);
            if (width() != minimumWidth)
                resize(minimumWidth, height());
            return;
        }
        controls::ShowError(platform::standardDescription(error.number()),
                            controls::errorNumberText(error.number()));
    }
}

void frmEdit::layOut() {
    titleBar->paintBand();
    const int outerWidth = frameGeometry().width();
    const double outerTwips = platform::pixelsToTwips(outerWidth);
    QWidget* strip = titleBar->image1();
    strip->setGeometry(strip->x(), strip->y(), outerWidth, strip->height());
    Image2->move(platform::twipsToPixels(outerTwips - 400), Image2->y());
    Image5->move(platform::twipsToPixels(outerTwips - 700), Image5->y());

    const int minimumWidth = platform::twipsToPixels(kMinimumWidthTwips);
    const int minimumHeight = platform::twipsToPixels(kMinimumHeightTwips);
    if (outerWidth < minimumWidth)
        resize(minimumWidth + width() - outerWidth, height());
    if (frameGeometry().height() < minimumHeight)
        resize(width(), minimumHeight + height() - frameGeometry().height());

    const int noteWidth = platform::twipsToPixels(platform::pixelsToTwips(width()) - 250);
    const int noteHeight = platform::twipsToPixels(platform::pixelsToTwips(height()) - 1000);
    if (noteWidth < 0 || noteHeight < 0)
        throw platform::RuntimeError(platform::kInvalidPropertyValue);
    txtNote->resize(noteWidth, noteHeight);

    sizeGrip->setGeometry(width() - kGripPixels, height() - kGripPixels, kGripPixels, kGripPixels);
    // The frame's top edge runs under the close and minimise pictures, which take their clicks.
    for (QWidget* control :
         {static_cast<QWidget*>(sizeGrip), static_cast<QWidget*>(Image2), static_cast<QWidget*>(Image5)})
        control->raise();
}

} // namespace notes
