#pragma once

#include "notes/NoteText.h"

#include <QPlainTextEdit>
#include <QTextFormat>

#include <vector>

namespace notes {

// The editor's note box: what it copies and drags out, and what a screen reader reads of it, is
// the note's own text, without the soft breaks that hold a long line in pieces.
class NoteBox : public QPlainTextEdit {
    Q_OBJECT
public:
    NoteBox(const NoteText& note, QWidget* parent);
    const NoteText& note() const { return note_; }

    // The box's soft breaks carry a mark of their own, which the document keeps through undo and
    // redo and which text put in beside them does not take on: the format a soft break is
    // inserted with, the marking of those at these positions of the box (a step of no undo), and
    // whether the break at a position is one.
    static QTextCharFormat softBreakFormat();
    void markSoftBreaks(const std::vector<qsizetype>& positions);
    bool isSoftBreakAt(qsizetype position) const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    const NoteText& note_;
};

} // namespace notes
