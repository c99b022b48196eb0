/*
 * Keeps the note box's screen layout out of what leaves the box: the accessible object and the
 * copied data both give the text of the NoteText, while the document on screen also holds soft
 * breaks. Offsets therefore come in two kinds, those of the note, which the accessibility methods
 * take and return, and those of the box's document, which QTextCursor needs; plain() and shown()
 * convert between them. The box itself only marks its soft breaks in the document and recognises
 * them again. The first NoteBox built registers the factory through which Qt obtains the
 * accessible object.
 */
#include "notes/NoteBox.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace notes {

namespace {

// What a screen reader reads of the note box: the note's text, without the soft breaks that hold
// a long line in pieces, at the note's own positions.
class NoteBoxAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    NoteBoxAccessible(NoteBox* box, const NoteText& note)
        : QAccessibleWidget(box, QAccessible::EditableText), note_(note) {}

    // Each interface is a separate base at its own address inside the object, so the cast to that
    // base has to come before the pointer turns into void*; returning plain this would hand out
    // the wrong address.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.selectableText = true;
        // Read from the box at each call, so a change of its read-only setting shows at once;
        // editable is its opposite, and the two can't disagree.
        state.readOnly = box()->isReadOnly();
        state.editable = !state.readOnly;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        // The value is the whole note built by the offset-based text(), which leaves the soft
        // breaks out; names and descriptions still come from the base class.
        if (kind == QAccessible::Value)
            return text(0, characterCount());
        return QAccessibleWidget::text(kind);
    }

    // Selection and cursor.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = box()->textCursor();
        // A text cursor has one selection at most, so index 0 is the only one that exists; another
        // index, or no selection, leaves both offsets at 0.
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = plain(cursor.selectionStart());
        *endOffset = plain(cursor.selectionEnd());
    }
    int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex != 0)
            return;
        // textCursor() returns a copy, so a change to it has no effect on the box until
        // setTextCursor() puts it back.
        QTextCursor cursor = box()->textCursor();
        cursor.clearSelection();
        box()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = box()->textCursor();
        // The first call sets the anchor and the second moves the caret, so the caret ends at
        // endOffset even when that is the smaller: offsets 10 and 4 leave it at 4, while
        // selection() reports 4 to 10.
        cursor.setPosition(shown(startOffset));
        cursor.setPosition(shown(endOffset), QTextCursor::KeepAnchor);
        box()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return plain(box()->textCursor().position()); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(shown(position));
        box()->setTextCursor(cursor);
    }

    // Text.
    QString text(int startOffset, int endOffset) const override {
        return note_.plainShown(shown(startOffset), shown(endOffset));
    }
    int characterCount() const override { return int(note_.plainSize()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        const auto [start, end] = around(offset, boundary);
        *startOffset = start;
        *endOffset = end;
        return text(start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        // The piece before ends where this one starts, so the character at - 1 lies in it. In "ab
        // cd", the word piece at offset 3 is [3, 5); asking again at offset 2 gives [2, 3), the
        // blank between the words.
        const int at = around(offset, boundary).first;
        if (at <= 0) {
            *startOffset = *endOffset = 0;
            return QString();
        }
        return textAtOffset(at - 1, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        const int after = around(offset, boundary).second;
        // A piece that reaches the end of the note has none after it: the answer is an empty range
        // at the end, not the last piece once more.
        if (after >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return QString();
        }
        return textAtOffset(after, boundary, startOffset, endOffset);
    }

    // Geometry.
    QRect characterRect(int offset) const override {
        QTextCursor cursor(box()->document());
        cursor.setPosition(shown(offset));
        QRect rect = box()->cursorRect(cursor);
        const QString character = text(offset, offset + 1);
        // cursorRect() has the width of a caret, not of a character, so the width comes from the
        // font; the minimum of 1 keeps a rectangle for a character without width and for the end
        // of the note.
        rect.setWidth(std::max(1, box()->fontMetrics().horizontalAdvance(character)));
        return QRect(box()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = box()->viewport()->mapFromGlobal(point);
        // cursorForPosition() finds the nearest position even for a point outside the text area,
        // so such points are turned away first.
        if (!box()->viewport()->rect().contains(at))
            return -1;
        return plain(box()->cursorForPosition(at).position());
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // Shown from its start, the caret left where it is.
        QTextCursor cursor(box()->document());
        cursor.setPosition(shown(endIndex));
        QTextBlock block = cursor.block();
        box()->document()->documentLayout()->blockBoundingRect(block);
        cursor.setPosition(shown(startIndex));
        block = cursor.block();
        const QTextLine line = block.layout()->lineForTextPosition(cursor.positionInBlock());
        // The vertical scroll bar of a QPlainTextEdit counts lines, not pixels: a block whose
        // first line is 12, with the offset in its third row, gives 12 + 2 = 14.
        box()->verticalScrollBar()->setValue(block.firstLineNumber() +
                                             (line.isValid() ? line.lineNumber() : 0));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return QString();
    }

    // Editing.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        // Read-only restrains the user's input, not a QTextCursor on the document, so the check
        // has to stand here; deleteText() and insertText() depend on it as well.
        if (box()->isReadOnly())
            return;
        QTextCursor cursor(box()->document());
        cursor.setPosition(shown(startOffset));
        // insertText() on a cursor replaces what it has selected, so equal offsets make a pure
        // insertion and an empty text a pure deletion, in one undo step.
        cursor.setPosition(shown(endOffset), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

private:
    // The cast holds because the constructor takes nothing but a NoteBox.
    NoteBox* box() const { return static_cast<NoteBox*>(widget()); }
    int plain(qsizetype shownPosition) const { return int(note_.plainPosition(shownPosition)); }
    int shown(int plainPosition) const { return int(note_.shownPosition(plainPosition)); }

    // The piece of text of that kind around offset, as [start, end) of the note's positions.
    std::pair<int, int> around(int offset, QAccessible::TextBoundaryType boundary) const {
        const int count = characterCount();
        // Callers may pass an offset outside the note; after the clamp, an offset equal to count
        // gives an empty piece for a character, since both ends are then count.
        offset = std::clamp(offset, 0, count);
        switch (boundary) {
        case QAccessible::CharBoundary: return {offset, std::min(offset + 1, count)};
        case QAccessible::LineBoundary: return row(offset);
        case QAccessible::ParagraphBoundary: return line(offset);
        case QAccessible::NoBoundary: return {0, count};
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: break;
        }
        // Words and sentences are found in the text near offset, not in the whole note.
        constexpr int kNear = 4096;
        // With offset 10000 in a note of 12000, the window is 5904 to 12000 and the finder starts
        // at 4096 within it. A word or sentence that goes beyond the window is cut at its edge.
        const int from = std::max(0, offset - kNear);
        const int to = std::min(count, offset + kNear);
        const QString near = text(from, to);
        QTextBoundaryFinder finder(boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                         : QTextBoundaryFinder::Sentence,
                                   near);
        finder.setPosition(offset - from);
        // toPreviousBoundary() moves the finder, which is why the position is set again before the
        // search for the end. Both searches give -1 when they find nothing, and the edge of the
        // window then stands in.
        int start = finder.isAtBoundary() ? offset - from : int(finder.toPreviousBoundary());
        finder.setPosition(offset - from);
        int end = int(finder.toNextBoundary());
        if (start < 0)
            start = 0;
        if (end < 0)
            end = int(near.size());
        return {from + start, from + end};
    }

    // The row the user sees offset in, with the line break that ends it, if one of the note does.
    std::pair<int, int> row(int offset) const {
        QTextCursor cursor(box()->document());
        cursor.setPosition(shown(offset));
        const QTextBlock block = cursor.block();
        box()->document()->documentLayout()->blockBoundingRect(block); // lays the block out
        const QTextLayout* layout = block.layout();
        const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
        if (!line.isValid())
            return {offset, offset};
        const qsizetype start = block.position() + line.textStart();
        qsizetype end = start + line.textLength();
        // Only the last row of a block is followed by a break; the rows above it end by wrapping.
        // A one-row block of 5 characters at position 20 ends at 25, and a break of the note there
        // makes it 26, while a soft break leaves it at 25.
        const bool lastRow = line.lineNumber() == layout->lineCount() - 1;
        if (lastRow && block.next().isValid() && !note_.isSoftBreakAt(end))
            ++end;
        return {plain(start), plain(end)};
    }

    // The note's line around offset: from after one of its line breaks to after the next.
    std::pair<int, int> line(int offset) const {
        QTextBlock block = box()->document()->findBlock(shown(offset));
        // A long line of the note may fill several blocks, so the search goes back and then
        // forward for as long as the break between two neighbours is a soft one.
        QTextBlock first = block;
        while (first.previous().isValid() && note_.isSoftBreakAt(first.position() - 1))
            first = first.previous();
        QTextBlock last = block;
        while (last.next().isValid() && note_.isSoftBreakAt(last.position() + last.length() - 1))
            last = last.next();
        // A block's length counts a separator even for the last block, which has none in the text.
        // A last block of 4 characters at 30 has length 5 and ends at 34; with a block after it,
        // the end would be 35, the break included.
        const qsizetype end = last.position() + last.length() - (last.next().isValid() ? 0 : 1);
        return {plain(first.position()), plain(end)};
    }

    // Only referred to, so the NoteText given to the box has to outlive this object too.
    const NoteText& note_;
};

// An object type no text object has: the text cursor leaves it out of the format it gives text
// inserted after the mark, Enter and pasted line breaks included.
constexpr int kSoftBreakMark = QTextFormat::UserObject + 0x5b;

QAccessibleInterface* accessibleNoteBox(const QString& className, QObject* object) {
    // The name is compared with the one moc recorded, namespace included. A null result tells Qt
    // that this factory has nothing for the object, so others can be tried.
    if (className == QLatin1String(NoteBox::staticMetaObject.className()))
        if (auto* box = qobject_cast<NoteBox*>(object))
            return new NoteBoxAccessible(box, box->note());
    return nullptr;
}

} // namespace

NoteBox::NoteBox(const NoteText& note, QWidget* parent) : QPlainTextEdit(parent), note_(note) {
    // A static local is initialised once, however many boxes are built, so the factory is not
    // registered twice.
    static const bool installed = (QAccessible::installFactory(accessibleNoteBox), true);
    Q_UNUSED(installed);
}

QTextCharFormat NoteBox::softBreakFormat() {
    QTextCharFormat format;
    format.setObjectType(kSoftBreakMark);
    return format;
}

void NoteBox::markSoftBreaks(const std::vector<qsizetype>& positions) {
    if (positions.empty())
        return;
    QTextDocument* notes = document();
    const bool undo = notes->isUndoRedoEnabled();
    const bool modified = notes->isModified();
    // With undo off, the formatting adds no undo step. QTextDocument also drops its undo history
    // at this moment, so after a call no earlier step can be undone.
    notes->setUndoRedoEnabled(false);
    QTextCursor cursor(notes);
    // One edit block: the layout hears of one change, not of one for each piece laid out anew.
    cursor.beginEditBlock();
    for (const qsizetype position : positions) {
        // A break at position p is followed by a block that starts at p + 1, and the mark goes on
        // that block.
        cursor.setPosition(int(position + 1));
        cursor.setBlockCharFormat(softBreakFormat()); // the format of the break before the block
    }
    cursor.endEditBlock();
    notes->setUndoRedoEnabled(undo);
    // The format change sets the modified flag, so the earlier state is put back last; a note the
    // user hasn't touched stays unmodified.
    notes->setModified(modified);
}

bool NoteBox::isSoftBreakAt(qsizetype position) const {
    // findBlock() returns the block that contains a position, not one that starts there, hence the
    // comparison: for 79 to be a soft break, a block must begin at exactly 80 and carry the mark.
    const QTextBlock next = document()->findBlock(int(position + 1));
    return next.isValid() && next.position() == position + 1 &&
           next.charFormat().objectType() == kSoftBreakMark;
}

// The selection's ends are already positions of the box, so they go to plainShown() without
// conversion. The data holds plain text only, and whoever calls this owns it.
QMimeData* NoteBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(note_.plainShown(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

} // namespace notes
