#include "controls/LimitedLineEdit.h"

#include <QSignalBlocker>

namespace controls {

namespace {

// after is before with one contiguous run of characters taken out.
bool isDeletion(QStringView before, QStringView after) {
    if (after.size() >= before.size())
        return false;
    qsizetype common = 0;
    while (common < after.size() && after[common] == before[common])
        ++common;
    return after.mid(common) == before.right(after.size() - common);
}

} // namespace

LimitedLineEdit::LimitedLineEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, &LimitedLineEdit::onEdited);
    connect(this, &QLineEdit::textChanged, this, &LimitedLineEdit::onTextChanged);
    connect(this, &QLineEdit::cursorPositionChanged, this, &LimitedLineEdit::remember);
    connect(this, &QLineEdit::selectionChanged, this, &LimitedLineEdit::remember);
}

void LimitedLineEdit::setLimit(int limit) {
    limit_ = limit > 0 ? limit : 0;
}

void LimitedLineEdit::setText(const QString& text) {
    QLineEdit::setText(limit_ > 0 ? text.left(limit_) : text);
}

void LimitedLineEdit::onEdited(const QString& edited) {
    if (limit_ == 0 || edited.size() <= limit_ || isDeletion(accepted_, edited))
        return;
    // Qt has already changed the text; put back what was there, as if the keystroke never came.
    {
        const QSignalBlocker blocker(this);
        QLineEdit::setText(accepted_);
        if (selectionStart_ >= 0 && selectionLength_ > 0)
            QLineEdit::setSelection(selectionStart_, selectionLength_);
        else
            setCursorPosition(cursor_);
    }
    remember();
}

void LimitedLineEdit::onTextChanged() {
    if (text() == accepted_)
        return;
    accepted_ = text();
    remember();
    emit changed(accepted_);
}

void LimitedLineEdit::remember() {
    // Mid-edit (before textChanged has caught up) the values already belong to the new text.
    if (text() != accepted_)
        return;
    cursor_ = cursorPosition();
    selectionStart_ = selectionStart();
    selectionLength_ = static_cast<int>(selectedText().size());
}

} // namespace controls
