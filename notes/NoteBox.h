#pragma once

#include "notes/NoteText.h"

#include <QPlainTextEdit>

namespace notes {

// The editor's note box: what it copies and drags out, and what a screen reader reads of it, is
// the note's own text, without the soft breaks that hold a long line in pieces.
class NoteBox : public QPlainTextEdit {
    Q_OBJECT
public:
    NoteBox(const NoteText& note, QWidget* parent);
    const NoteText& note() const { return note_; }

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    const NoteText& note_;
};

} // namespace notes
