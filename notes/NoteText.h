#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace notes {

// The note kept twice: as the system sees it, where a line break is CR LF and counts as two
// characters, and as Qt's editor holds it, where every line break is one character. Each break
// remembers the characters it stood for in the system text (CR LF, or a lone CR or LF of a
// loaded note), so that a note loaded and saved again without edits is written back exactly.
// Breaks the user makes are CR LF.
//
// The editor lays out a line whole, at a cost that grows with its length (with the square of a
// word's length), so a loaded line that runs long is held in pieces: a soft break, which stands
// for no character of the system text, ends a piece once the line has reached kSoftLineLength
// characters and a blank comes, or once kSoftWordLength characters have come without a blank.
class NoteText {
public:
    // A note made ready for the editor; any thread can make one.
    struct Prepared {
        QString shown; // every break is QChar::ParagraphSeparator
        std::vector<char16_t> breaks;
        std::vector<qsizetype> softBreaks; // their positions in shown
    };
    static Prepared prepare(QStringView system);
    // Replaces the whole note with one the editor now holds as prepared.shown.
    void adopt(Prepared prepared);

    // Replaces the whole note. Returns the text to give the editor.
    QString assign(const QString& system);

    // Whether the break the editor now holds at this position is a soft one. The editor's undo
    // puts back the soft breaks it took, and a break that comes back is the one that went;
    // without this every break that comes is one the user made.
    using SoftAt = std::function<bool(qsizetype shownPosition)>;

    // The editor now holds shown (QTextDocument::toRawText()); Qt said the change is at position
    // with removed and added characters, which may be too wide but not too narrow. Returns
    // whether the text differs from before.
    bool follow(const QString& shown, qsizetype position, qsizetype removed, qsizetype added,
                const SoftAt& softAt = {});
    // The same from the editor's text of the change alone: the editor now holds newSize
    // characters, and added stands at position where removed characters were. Returns nothing
    // when that does not fit the text as it was (then follow the whole text).
    std::optional<bool> followChange(qsizetype position, qsizetype removed, QStringView added,
                                     qsizetype newSize, const SoftAt& softAt = {});

    QString system() const;
    qsizetype systemSize() const;
    const QString& shown() const { return shown_; }
    // The editor's characters from..to (0-based, to excluded) as plain text: a break is '\n',
    // a soft break nothing.
    QString plainShown(qsizetype from, qsizetype to) const;

    static constexpr qsizetype kSoftLineLength = 16384;
    static constexpr qsizetype kSoftWordLength = 4096;

    // The editor's positions of the system text's characters from..from+length (0-based).
    struct Range {
        qsizetype start;
        qsizetype length;
    };
    Range shownRange(qsizetype from, qsizetype length) const;

    static bool isShownBreak(QChar c) { return c == QChar::ParagraphSeparator || c == QChar::LineSeparator; }

    // The text as the user reads it: plainShown of the whole, the note's own line breaks as '\n'
    // and no soft breaks. Its positions are the editor's without the soft breaks before them;
    // an editor position just after a soft break maps to the same place as the one before it,
    // and back to the one after it (where the next piece begins).
    qsizetype plainSize() const { return shown_.size() - qsizetype(softBreaks().size()); }
    qsizetype plainPosition(qsizetype shownPosition) const;
    qsizetype shownPosition(qsizetype plainPosition) const;
    // Whether the break at this editor position is a soft one.
    bool isSoftBreakAt(qsizetype shownPosition) const;
    // The editor's positions of the soft breaks, in order; made when first asked for after a change.
    const std::vector<qsizetype>& softBreaks() const;

private:
    qsizetype breaksBefore(qsizetype shownPosition) const;
    // Puts the breaks of made, which now stands at shown position at, in place of gone breaks
    // from the first-th on.
    void replaceBreaks(qsizetype first, qsizetype gone, QStringView made, qsizetype at, const SoftAt& softAt);
    // The first editor position whose character starts at target or later in the system text
    // (ending: whose character ends past target), or the size of the editor's text.
    qsizetype firstShown(qsizetype target, bool ending) const;
    void changed() { softBreaks_.reset(); }

    QString shown_;
    // One entry per break of shown_, in order: 0 for CR LF, 1 for a soft break, else the one
    // character it stands for.
    std::vector<char16_t> breaks_;
    mutable std::optional<std::vector<qsizetype>> softBreaks_;
};

} // namespace notes
