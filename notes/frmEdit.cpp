#include "notes/frmEdit.h"

#include "controls/FileDrop.h"
#include "controls/frmError.h"
#include "controls/PictureBox.h"
#include "controls/ResizeFrame.h"
#include "controls/TitleBar.h"
#include "controls/WindowRole.h"
#include "notes/frmFile.h"
#include "notes/NoteBox.h"
#include "platform/Beside.h"
#include "platform/RuntimeError.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSizeGrip>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace notes {

namespace {

constexpr int kMinimumWidthTwips = 3000;
constexpr int kMinimumHeightTwips = 1300;
// How long a window manager has to hide a window asked to minimise.
constexpr int kMinimiseAnswerMs = 500;
constexpr quint32 kButtonFace = 0x8000000F;
// The grip fits the margin that the note box leaves at the bottom right.
constexpr int kGripPixels = 11;
// A loaded note of up to kFeedAtOnce characters and kFeedAtOnceLines lines goes into the note
// box at once (a line costs the box about as much as a hundred characters); a longer one in
// parts of kFeedPart characters, for at most kFeedStepMs between the window's events.
constexpr qsizetype kFeedAtOnce = qsizetype(1) << 20;
constexpr qsizetype kFeedAtOnceLines = qsizetype(1) << 14;
constexpr qsizetype kFeedPart = 8192;
constexpr qint64 kFeedStepMs = 30;

controls::PictureBox* pictureBox(QWidget* parent, const char* name, int left, int top, int width,
                                 int height) {
    auto* box = new controls::PictureBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setBackground(platform::color(kButtonFace));
    platform::placeTwips(box, left, top, width, height);
    return box;
}

// A name that is not in the resources gives a null image, not an error.
QImage bitmap(const char* name) {
    return QImage(QStringLiteral(":/zorvix/") + QString::fromLatin1(name));
}

} // namespace

// A loaded note on its way into the note box.
struct frmEdit::Feed {
    NoteText::Prepared note;
    std::function<void()> then;
    qsizetype next = 0;   // the first character of note.shown not yet in the box
    std::size_t soft = 0; // the first of note.softBreaks not yet in the box
    bool sameText = true; // the box holds what it was given, character for character
    platform::InputHold hold;
};

frmEdit::~frmEdit() = default;

// Creates the controls first, then the keyboard order and the signal connections that use them.
// The controls have this window as parent, which deletes them with itself.
frmEdit::frmEdit(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmEdit"));
    // Before anything makes the accessible interface, which is then kept.
    controls::setWindowRole(this, QAccessible::Window);
    setWindowIcon(QIcon(QStringLiteral(":/zorvix/icon.png")));
    setFont(platform::uiFont(8.25));
    move(platform::twipsToPixels(1095), platform::twipsToPixels(1230));
    // The window is still hidden, and Qt holds back the resize event of a hidden widget until it
    // is shown. layOut, which needs the controls created below, therefore does not run yet.
    platform::setClientSizeTwips(this, 8010, 4590);
    // Window systems that let the user drag a frame stop at the smallest size; the resize
    // handling snaps back wherever one does not.
    setMinimumSize(platform::twipsRect(0, 0, kMinimumWidthTwips, kMinimumHeightTwips).size());

    titleBar =
        new controls::TitleBar(this, QStringLiteral("Зорвикс"), QRect(-120, 0, 8055, 255), QPoint(120, 30));
    connect(titleBar, &controls::TitleBar::doubleClicked, this, &frmEdit::toggleMaximised);
    titleBar->image1()->setAccessibleDescription(
        QStringLiteral("Перетащите мышью, чтобы переместить окно; двойной щелчок разворачивает его"));

    // The left positions of Image5 and Image2 are temporary: layOut moves both to the right edge
    // of the window.
    Image5 = pictureBox(this, "Image5", 6960, 0, 240, 210);
    Image2 = pictureBox(this, "Image2", 7680, 0, 240, 210);
    Image4 = pictureBox(this, "Image4", 5040, 0, 240, 210);
    Image3 = pictureBox(this, "Image3", 5400, 0, 240, 210);
    Image7 = pictureBox(this, "Image7", 3000, 3480, 240, 210);
    Image6 = pictureBox(this, "Image6", 3000, 3480, 240, 210);
    // These four are never shown. They store the normal and pressed faces that Image2 and Image5
    // copy while the mouse button goes down and up.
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
        QStringLiteral("Скрывает редактор и возвращает в главное меню; заметка остаётся (Alt+F4)"));
    Image5->describeAsButton(QStringLiteral("Свернуть"), QStringLiteral("Сворачивает окно редактора"));
    Picture2->describeAsButton(QStringLiteral("Создать"), QStringLiteral("Очищает заметку (Ctrl+N)"));
    Picture3->describeAsButton(
        QStringLiteral("Открыть"),
        QStringLiteral("Открывает окно выбора файла, чтобы загрузить заметку (Ctrl+O)"));
    Picture1->describeAsButton(
        QStringLiteral("Сохранить"),
        QStringLiteral("Открывает окно выбора файла, чтобы сохранить заметку (Ctrl+S)"));
    Picture4->describeAsButton(QStringLiteral("Найти"),
                               QStringLiteral("Показывает строку поиска в заметке (Ctrl+F; F3 ищет дальше)"));

    ts = new QLineEdit(this);
    ts->setObjectName(QStringLiteral("ts"));
    ts->setAccessibleName(QStringLiteral("Текст для поиска"));
    ts->setAccessibleDescription(QStringLiteral("Enter или F3 ищет дальше, Escape скрывает строку поиска"));
    platform::placeTwips(ts, 2640, 390, 2295, 345);
    Command1 = new QPushButton(QStringLiteral("Искать"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    platform::placeTwips(Command1, 5040, 360, 1335, 375);
    Command2 = new QPushButton(QStringLiteral("Скрыть"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    platform::placeTwips(Command2, 6600, 360, 1335, 375);
    // Hidden explicitly, or the row would appear together with the window when that is first
    // shown.
    setSearchRowVisible(false);

    txtNote = new NoteBox(note_, this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setAccessibleName(QStringLiteral("Заметка"));
    txtNote->setAccessibleDescription(
        QStringLiteral("Tab вставляет табуляцию; Ctrl+Tab и Shift+Tab переходят к кнопкам"));
    // The filter sees key presses before the text box does, so eventFilter can take the keys that
    // leave the note.
    txtNote->installEventFilter(this);
    txtNote->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    platform::placeTwips(txtNote, 0, 840, 7935, 3735);

    // The resizable frame of a window the window system draws no frame for.
    sizeGrip = new QSizeGrip(this);
    sizeGrip->setObjectName(QStringLiteral("sizeGrip"));
    frame = new controls::ResizeFrame(this);
    platform::showNoCaption(this);
    setAccessibleName(QStringLiteral("Редактор заметок"));
    // Needs the controls above to exist, since it chains them in tab order and gives one the
    // focus.
    setUpKeyboard();

    connect(Image2, &controls::PictureBox::mousePressed, this,
            [this] { Image2->setPicture(Image3->picture()); });
    connect(Image2, &controls::PictureBox::mouseReleased, this,
            [this] { Image2->setPicture(Image4->picture()); });
    // The same two steps as closeEvent; a change to one belongs in the other.
    connect(Image2, &controls::PictureBox::clicked, this, [this] {
        hide();
        emit mainWindowRequested();
    });
    connect(Image5, &controls::PictureBox::mousePressed, this,
            [this] { Image5->setPicture(Image6->picture()); });
    connect(Image5, &controls::PictureBox::mouseReleased, this,
            [this] { Image5->setPicture(Image7->picture()); });
    connect(Image5, &controls::PictureBox::clicked, this, &frmEdit::minimise);

    // Clears the note at once, without asking.
    connect(Picture2, &controls::PictureBox::clicked, this, [this] { replaceNoteText(QString()); });
    // The string is the chooser's mode: "1" loads a note, "2" saves one.
    connect(Picture3, &controls::PictureBox::clicked, this, [this] { openChooser(QStringLiteral("1")); });
    connect(Picture1, &controls::PictureBox::clicked, this, [this] { openChooser(QStringLiteral("2")); });
    connect(Picture4, &controls::PictureBox::clicked, this, [this] { setSearchRowVisible(true); });
    connect(Command2, &QPushButton::clicked, this, [this] { setSearchRowVisible(false); });
    connect(Command1, &QPushButton::clicked, this, &frmEdit::search);
    connect(ts, &QLineEdit::returnPressed, this, &frmEdit::search);
    // A new search text starts again from the top of the note; searchStart_ counts from 1.
    connect(ts, &QLineEdit::textChanged, this, [this] { searchStart_ = 1; });
    // Connected to the document, which setPlainText keeps, so one connection lasts as long as the
    // editor.
    connect(txtNote->document(), &QTextDocument::contentsChange, this, &frmEdit::onNoteChange);

    load();

    // A dropped file whose name passes isNoteFileName takes the same way in as openNoteFile.
    controls::acceptFileDrops(this, isNoteFileName, [this](const QString& path) { openNoteFile(path); });
}

// The picture buttons take the focus in the order they are drawn, from the top left; the note
// keeps Tab for itself and is left with Ctrl+Tab or Shift+Tab.
void frmEdit::setUpKeyboard() {
    const QList<QWidget*> order = {Picture2, Picture3, Picture1, Picture4, ts,
                                   Command1, Command2, Image5,   Image2,   txtNote};
    for (controls::PictureBox* box : {Picture2, Picture3, Picture1, Picture4, Image5, Image2})
        box->setKeyboardActivation(true);
    for (QPushButton* button : {Command1, Command2})
        button->setAutoDefault(true); // Enter presses it, as Space does
    // Pairs must be linked from first to last, because setTabOrder moves the second widget to just
    // behind the first.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    txtNote->setFocus();

    auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // The shortcuts click the pictures instead of repeating their actions, so mouse and keyboard
    // run the same code.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { Picture2->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { Picture3->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Picture1->click(); });
    // Ctrl+F shows the search row and puts the focus in its box; F3 searches on once it is shown.
    auto showSearch = [this] {
        Picture4->click();
        ts->setFocus(Qt::ShortcutFocusReason);
        ts->selectAll();
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), showSearch);
    // showSearch is captured by value because this lambda runs long after setUpKeyboard has
    // returned and its locals are gone.
    shortcut(QKeySequence(Qt::Key_F3), [this, showSearch] {
        if (ts->isVisible())
            search();
        else
            showSearch();
    });
    shortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (!ts->isVisible())
            return;
        // Read before the row is hidden, since hiding a focused widget takes its focus away. If
        // the focus was elsewhere, it stays there.
        const bool inRow = ts->hasFocus() || Command1->hasFocus() || Command2->hasFocus();
        setSearchRowVisible(false);
        if (inRow)
            txtNote->setFocus(Qt::ShortcutFocusReason);
    });
}

bool frmEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtNote && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool control = key->modifiers().testFlag(Qt::ControlModifier);
        // Ctrl+Tab and F6 go forward, or back with Shift. Returning true keeps the key from the
        // text box; a plain Tab falls through and is typed into the note.
        if ((key->key() == Qt::Key_Tab && control) || key->key() == Qt::Key_F6) {
            focusNextPrevChild(!key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
        // Qt reports Shift+Tab as Key_Backtab, so it needs its own test.
        if (key->key() == Qt::Key_Backtab) {
            focusNextPrevChild(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Closed by the window system (Alt+F4, the taskbar, a window menu), the editor does what its
// close picture does; it never goes without bringing the main menu back.
void frmEdit::closeEvent(QCloseEvent* event) {
    // Ignoring the event stops Qt from closing the window itself; it is only hidden, and its note
    // and search position remain.
    event->ignore();
    hide();
    emit mainWindowRequested();
}

// Loads the images of the four tool pictures; it has nothing to do with loading a note.
void frmEdit::load() {
    Picture1->setPicture(bitmap("12.png"));
    Picture2->setPicture(bitmap("1200.png"));
    Picture3->setPicture(bitmap("11.png"));
    Picture4->setPicture(bitmap("12000.png"));
}

// There are two ways to be maximised: maximised_ is set when toggleMaximised enlarges the window
// itself, isMaximized() when the window system did it.
bool frmEdit::maximised() const {
    return maximised_ || isMaximized();
}

// Undoes whichever kind of maximising is in force, the window system's first, and otherwise
// enlarges the window to the screen's available area.
void frmEdit::toggleMaximised() {
    if (isMaximized()) {
        showNormal();
    } else if (maximised_) {
        maximised_ = false;
        setGeometry(normalGeometry_);
    } else {
        // Must be saved before setGeometry below, or the way back to the old size and place is
        // lost.
        normalGeometry_ = geometry();
        maximised_ = true;
        if (const QScreen* shown = screen())
            setGeometry(shown->availableGeometry());
    }
    titleBar->setMaximised(maximised_);
    // Needed here because setting the geometry by hand sends no WindowStateChange, which is what
    // makes changeEvent call showFrame.
    showFrame();
}

// A maximised window is not resized by its edges.
void frmEdit::showFrame() {
    frame->setEnabled(!maximised());
    sizeGrip->setVisible(!maximised());
}

// Covers state changes that come from the window system and do not pass through toggleMaximised.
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
        // Clears just the minimised bit, so a maximised window stays maximised. With this as the
        // timer's context, the check is dropped if the window is destroyed first.
        if (isMinimized() && !hiddenByTheSystem())
            setWindowState(windowState() & ~Qt::WindowMinimized);
    });
}

// A window without a native handle has not been put on screen yet and counts as hidden.
bool frmEdit::hiddenByTheSystem() const {
    return !windowHandle() || !windowHandle()->isExposed();
}

// Emptying a document costs the note box about as much for each line as filling it did, so a
// document of many lines is swapped for a new one. The old one, away from the note box, is
// destroyed on a later turn of the window's events, where its lines alone cost a fraction of that
// (78 ms for 200 MB of short lines); not on a thread of its own, as a document's fonts and
// formats belong to the window's thread.
void frmEdit::emptyNoteBox() {
    QTextDocument* old = txtNote->document();
    if (old->blockCount() <= kFeedAtOnceLines) {
        assigning_ = true;
        txtNote->setPlainText(QString());
        assigning_ = false;
        return;
    }
    auto* fresh = new QTextDocument(txtNote);
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    fresh->setDefaultFont(old->defaultFont());
    fresh->setDefaultTextOption(old->defaultTextOption());
    fresh->setDocumentMargin(old->documentMargin());
    disconnect(old, nullptr, this, nullptr);
    old->setParent(nullptr); // else the note box deletes it here
    txtNote->setDocument(fresh);
    connect(fresh, &QTextDocument::contentsChange, this, &frmEdit::onNoteChange);
    old->disconnect();
    old->documentLayout()->disconnect();
    old->deleteLater();
}

void frmEdit::replaceNoteText(const QString& note) {
    ++assignments_;
    const std::unique_ptr<Feed> overtaken = std::move(feed_);
    const QString shown = note_.assign(note);
    emptyNoteBox();
    assigning_ = true;
    txtNote->setPlainText(shown);
    static_cast<NoteBox*>(txtNote)->markSoftBreaks(note_.softBreaks());
    assigning_ = false;
    // Should the editor hold anything else than it was given, the model follows the editor.
    note_.follow(txtNote->document()->toRawText(), 0, note_.shown().size(),
                 txtNote->document()->characterCount(), softBreakAt());
    searchStart_ = 1;
    if (overtaken) {
        txtNote->document()->setUndoRedoEnabled(true);
        overtaken->then();
    }
}

void frmEdit::loadNoteText(const QString& note, std::function<void()> then) {
    if (note.size() <= kFeedAtOnce && note.count(u'\n') + note.count(u'\r') <= kFeedAtOnceLines) {
        replaceNoteText(note);
        then();
        return;
    }
    const quint64 assignment = ++assignments_;
    auto prepared = std::make_shared<NoteText::Prepared>();
    platform::startBeside(
        this, [note, prepared] { *prepared = NoteText::prepare(note); },
        [this, assignment, prepared, then = std::move(then)]() mutable {
            if (assignment != assignments_)
                return then();
            if (feed_)
                std::exchange(feed_, nullptr)->then();
            feed_ = std::make_unique<Feed>();
            feed_->note = std::move(*prepared);
            feed_->then = std::move(then);
            emptyNoteBox();
            txtNote->document()->setUndoRedoEnabled(false);
            feedStep();
        });
}

void frmEdit::feedStep() {
    if (!feed_)
        return;
    Feed& feed = *feed_;
    QElapsedTimer step;
    step.start();
    const QStringView text(feed.note.shown);
    QTextDocument* document = txtNote->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    const int from = cursor.position();
    const qsizetype first = feed.next;
    assigning_ = true;
    cursor.beginEditBlock();
    const std::vector<qsizetype>& soft = feed.note.softBreaks;
    while (feed.next < text.size() && step.elapsed() < kFeedStepMs) {
        qsizetype length = std::min(kFeedPart, text.size() - feed.next);
        if (feed.next + length < text.size() && text[feed.next + length - 1].isHighSurrogate())
            --length;
        const qsizetype end = feed.next + length;
        for (; feed.soft < soft.size() && soft[feed.soft] < end; ++feed.soft) {
            const qsizetype at = soft[feed.soft];
            cursor.insertText(text.mid(feed.next, at - feed.next).toString());
            cursor.insertBlock(cursor.blockFormat(), NoteBox::softBreakFormat());
            feed.next = at + 1;
        }
        cursor.insertText(text.mid(feed.next, end - feed.next).toString());
        feed.next = end;
    }
    cursor.endEditBlock();
    assigning_ = false;
    if (first == 0)
        txtNote->setTextCursor(QTextCursor(document)); // at the note's start, as after one assignment
    QTextCursor added(document);
    added.setPosition(from);
    added.setPosition(cursor.position(), QTextCursor::KeepAnchor);
    if (added.selectedText() != text.mid(first, feed.next - first))
        feed.sameText = false;
    if (feed.next < text.size()) {
        QTimer::singleShot(0, this, &frmEdit::feedStep);
        return;
    }
    endFeed();
}

void frmEdit::endFeed() {
    const std::unique_ptr<Feed> feed = std::move(feed_);
    QTextDocument* document = txtNote->document();
    const bool sameText = feed->sameText;
    note_.adopt(std::move(feed->note));
    if (!sameText)
        note_.follow(document->toRawText(), 0, note_.shown().size(), document->characterCount(),
                     softBreakAt());
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    searchStart_ = 1;
    feed->then();
}

NoteText::SoftAt frmEdit::softBreakAt() const {
    return [box = static_cast<const NoteBox*>(txtNote)](qsizetype position) {
        return box->isSoftBreakAt(position);
    };
}

void frmEdit::onNoteChange(int position, int removed, int added) {
    if (assigning_)
        return;
    // Only the changed part is read from the editor: a long note is not copied at each key.
    QTextDocument* document = txtNote->document();
    const int size = document->characterCount() - 1;
    QTextCursor change(document);
    change.setPosition(std::clamp(position, 0, size));
    change.setPosition(std::clamp(position + added, change.position(), size), QTextCursor::KeepAnchor);
    std::optional<bool> changed =
        note_.followChange(change.anchor(), removed, change.selectedText(), size, softBreakAt());
    if (!changed)
        changed = note_.follow(document->toRawText(), position, removed, added, softBreakAt());
    if (*changed)
        searchStart_ = 1;
}

// Leaves searchStart_ alone, so a row hidden and shown again searches on from where it was.
void frmEdit::setSearchRowVisible(bool visible) {
    ts->setVisible(visible);
    Command1->setVisible(visible);
    Command2->setVisible(visible);
}

// The chooser is one shared window, so it is told its editor and mode each time before it is
// shown.
void frmEdit::openChooser(const QString& mode) {
    frmFile* chooser = frmFile::instance();
    chooser->setEditor(this);
    chooser->Text1->setText(mode);
    chooser->showChooser();
}

// Looks at the name alone, not at the file. The suffix is what follows the last dot: "a.txt.KVR"
// counts as kvr, and a name without a dot is refused.
bool isNoteFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(u"kvr", Qt::CaseInsensitive) == 0 ||
           suffix.compare(u"txt", Qt::CaseInsensitive) == 0;
}

// The chooser is tied to this editor and put in load mode before it is given the path.
void frmEdit::openNoteFile(const QString& path) {
    openChooser(QStringLiteral("1"));
    frmFile::instance()->chooseFile(path);
}

namespace {

// A note up to this many characters is searched at once; a longer one beside the window.
constexpr qsizetype kSearchAtOnce = qsizetype(1) << 22;

struct Found {
    qsizetype at; // in the note, from 0
    NoteText::Range range;
};

std::optional<Found> findInNote(const NoteText& note, const QString& wanted, qsizetype from) {
    const QString text = note.system();
    if (text.isEmpty() || from >= text.size())
        return std::nullopt;
    const qsizetype found = wanted.isEmpty() ? from : text.indexOf(wanted, from, Qt::CaseSensitive);
    if (found < 0)
        return std::nullopt;
    return Found{found, note.shownRange(found, wanted.size())};
}

} // namespace

void frmEdit::search() {
    const QString wanted = ts->text();
    const qsizetype from = searchStart_ - 1;
    const auto select = [this, wanted](const std::optional<Found>& found) {
        if (!found)
            return;
        txtNote->setFocus();
        QTextCursor cursor(txtNote->document());
        cursor.setPosition(static_cast<int>(found->range.start));
        cursor.setPosition(static_cast<int>(found->range.start + found->range.length),
                           QTextCursor::KeepAnchor);
        txtNote->setTextCursor(cursor);
        searchStart_ = found->at + 1 + wanted.size();
    };
    if (note_.shown().size() <= kSearchAtOnce)
        return select(findInNote(note_, wanted, from));
    // Meanwhile no window takes input, so the note is still the one searched.
    platform::runBeside(
        this, [note = note_, wanted, from] { return findInNote(note, wanted, from); }, select);
}

void frmEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void frmEdit::arrange() {
    // Minimised means hidden: a window Qt marks minimised while it is still shown is laid out.
    if (isMinimized() && hiddenByTheSystem())
        return;
    // layOut throws when the note box would get a negative size. The window is then widened to its
    // minimum, and that resize brings a new layout. If the width is already the minimum nothing
    // more is done, so the two cannot call each other endlessly.
    try {
        layOut();
    } catch (const platform::RuntimeError& error) {
        if (error.number() == platform::kInvalidPropertyValue) {
            const int minimumWidth = platform::twipsToPixels(kMinimumWidthTwips);
            if (width() != minimumWidth)
                resize(minimumWidth, height());
            return;
        }
        // Other run-time errors are shown to the user and do not leave the event handler.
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
    // Image2 is 240 twips wide, so it ends 160 short of the right edge; Image5 ends at 460,
    // leaving a gap of 60 between them.
    Image2->move(platform::twipsToPixels(outerTwips - 400), Image2->y());
    Image5->move(platform::twipsToPixels(outerTwips - 700), Image5->y());

    const int minimumWidth = platform::twipsToPixels(kMinimumWidthTwips);
    const int minimumHeight = platform::twipsToPixels(kMinimumHeightTwips);
    // The minimum applies to the outer width, while resize takes the inner one, so the frame's
    // share is taken off. With a minimum of 200, an outer width of 190 and an inner one of 180, it
    // asks for 200 + 180 - 190 = 190.
    if (outerWidth < minimumWidth)
        resize(minimumWidth + width() - outerWidth, height());
    if (frameGeometry().height() < minimumHeight)
        resize(width(), minimumHeight + height() - frameGeometry().height());

    // width() and height() are read afresh, as the resizes above may have changed them.
    const int noteWidth = platform::twipsToPixels(platform::pixelsToTwips(width()) - 250);
    const int noteHeight = platform::twipsToPixels(platform::pixelsToTwips(height()) - 1000);
    // Tested before the box is touched, so a size that is too small leaves the note box as it was;
    // arrange catches the error.
    if (noteWidth < 0 || noteHeight < 0)
        throw platform::RuntimeError(platform::kInvalidPropertyValue);
    txtNote->resize(noteWidth, noteHeight);

    // Placed from the inner size, in pixels, so the grip sits exactly in the bottom right corner.
    sizeGrip->setGeometry(width() - kGripPixels, height() - kGripPixels, kGripPixels, kGripPixels);
    // The frame's top edge runs under the close and minimise pictures, which take their clicks.
    for (QWidget* control :
         {static_cast<QWidget*>(sizeGrip), static_cast<QWidget*>(Image2), static_cast<QWidget*>(Image5)})
        control->raise();
}

} // namespace notes
