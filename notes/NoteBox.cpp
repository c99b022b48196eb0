/*
 * Fills copied and dragged data from the note for the selected range, not from the document on
 * display.
 */
#include "notes/NoteBox.h"

#include <QMimeData>

namespace notes {

// Only a reference is kept, so the note must outlive the box.
NoteBox::NoteBox(const NoteText& note, QWidget* parent) : QPlainTextEdit(parent), note_(note) {}

QMimeData* NoteBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(note_.plainShown(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

} // namespace notes
