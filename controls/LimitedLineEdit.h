#pragma once

#include <QLineEdit>

namespace controls {

// A single-line text box with the platform's length-limit rules, which differ from
// QLineEdit::maxLength: a text assigned by the program is cut to the limit, lowering the limit
// keeps the text already there, and an edit by the user that inserts something (typing,
// pasting, dropping) is refused when the result would be longer than the limit. Deleting is
// always allowed, so a text longer than the limit can be shortened. A limit of 0 means none.
//
// Listen to changed(), not to QLineEdit::textChanged: a refused edit is put back after Qt has
// already announced it through textChanged.
class LimitedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LimitedLineEdit(QWidget* parent = nullptr);

    int limit() const { return limit_; }
    void setLimit(int limit);

    // The program's assignment: cut to the limit. Hides QLineEdit::setText, which does not cut.
    void setText(const QString& text);

signals:
    // The text really changed, by an edit or by an assignment.
    void changed(const QString& text);

private:
    void onEdited(const QString& edited);
    void onTextChanged();
    void remember();

    int limit_ = 0;
    QString accepted_; // the text as the user last saw it accepted
    int cursor_ = 0;
    int selectionStart_ = -1;
    int selectionLength_ = 0;
};

} // namespace controls
