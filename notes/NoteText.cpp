#include "notes/NoteText.h"

#include <algorithm>

namespace notes {

namespace {

constexpr char16_t kCrLf = 0;
constexpr char16_t kSoft = 1; // no character that becomes a break

// The characters of the system text that a break of this kind stands for.
qsizetype systemWidth(char16_t kind) {
    return kind == kCrLf ? 2 : kind == kSoft ? 0 : 1;
}

// Characters Qt's editor turns into a line break of its own when they are put in.
bool becomesBreak(QChar c) {
    if (c.unicode() > u'\r' && c.unicode() < QChar::LineSeparator)
        return false;
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator ||
           c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Finds the editor's breaks in order, each kind of separator with the toolkit's vectorised
// search, so that the long runs between them are not walked one character at a time.
class BreakFinder {
public:
    explicit BreakFinder(QStringView text) : text_(text) {}
    // The first break at or after from, or the text's size.
    qsizetype next(qsizetype from) {
        if (paragraph_ < from)
            paragraph_ = find(QChar::ParagraphSeparator, from);
        if (line_ < from)
            line_ = find(QChar::LineSeparator, from);
        return std::min(paragraph_, line_);
    }

private:
    qsizetype find(QChar separator, qsizetype from) const {
        const qsizetype at = text_.indexOf(separator, from);
        return at < 0 ? text_.size() : at;
    }

    QStringView text_;
    qsizetype paragraph_ = -1;
    qsizetype line_ = -1;
};

} // namespace

NoteText::Prepared NoteText::prepare(QStringView system) {
    Prepared prepared;
    const qsizetype size = system.size();
    // A soft break comes at most once in kSoftWordLength characters.
    prepared.shown.resize(size + size / kSoftWordLength + 1);
    QChar* out = prepared.shown.data();
    qsizetype written = 0;
    qsizetype lineLength = 0; // characters since the last break of either kind
    qsizetype wordLength = 0; // characters since the last blank or break
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = system[i];
        if (!becomesBreak(c)) {
            out[written++] = c;
            ++lineLength;
            wordLength = c.isSpace() ? 0 : wordLength + 1;
            const bool atBlank = wordLength == 0 && lineLength >= kSoftLineLength;
            // Never between the halves of a character outside the basic plane.
            if ((atBlank || wordLength >= kSoftWordLength) && !c.isHighSurrogate() && i + 1 < size &&
                !becomesBreak(system[i + 1])) {
                prepared.breaks.push_back(kSoft);
                prepared.softBreaks.push_back(written);
                out[written++] = QChar::ParagraphSeparator;
                lineLength = wordLength = 0;
            }
            continue;
        }
        lineLength = wordLength = 0;
        if (c == u'\r' && i + 1 < size && system[i + 1] == u'\n') {
            prepared.breaks.push_back(kCrLf);
            ++i;
        } else {
            prepared.breaks.push_back(c.unicode());
        }
        out[written++] = QChar::ParagraphSeparator;
    }
    prepared.shown.truncate(written);
    return prepared;
}

void NoteText::adopt(Prepared prepared) {
    changed();
    shown_ = std::move(prepared.shown);
    breaks_ = std::move(prepared.breaks);
    softBreaks_ = std::move(prepared.softBreaks);
}

QString NoteText::assign(const QString& system) {
    adopt(prepare(system));
    return shown_;
}

// Gives the index in breaks_ of the first break at or after shownPosition, which must lie between
// 0 and the length of shown_.
qsizetype NoteText::breaksBefore(qsizetype shownPosition) const {
    return std::count_if(shown_.cbegin(), shown_.cbegin() + shownPosition, isShownBreak);
}

void NoteText::replaceBreaks(qsizetype first, qsizetype gone, QStringView made, qsizetype at,
                             const SoftAt& softAt) {
    std::vector<char16_t> kinds;
    for (qsizetype i = 0; i < made.size(); ++i)
        if (isShownBreak(made[i]))
            kinds.push_back(softAt && made[i] == QChar::ParagraphSeparator && softAt(at + i) ? kSoft : kCrLf);
    breaks_.erase(breaks_.begin() + first, breaks_.begin() + first + gone);
    breaks_.insert(breaks_.begin() + first, kinds.cbegin(), kinds.cend());
}

bool NoteText::follow(const QString& shown, qsizetype position, qsizetype removed, qsizetype added,
                      const SoftAt& softAt) {
    const QStringView before(shown_);
    const QStringView after(shown);
    // The window [start, oldEnd) of the old text became [start, newEnd) of the new one.
    qsizetype start = std::clamp<qsizetype>(position, 0, std::min(before.size(), after.size()));
    qsizetype oldEnd = std::min(start + std::max<qsizetype>(removed, 0), before.size());
    qsizetype newEnd = std::min(start + std::max<qsizetype>(added, 0), after.size());
    const bool windowHolds = before.size() - oldEnd == after.size() - newEnd &&
                             before.left(start) == after.left(start) &&
                             before.mid(oldEnd) == after.mid(newEnd);
    if (!windowHolds) {
        start = 0;
        oldEnd = before.size();
        newEnd = after.size();
    }
    while (start < oldEnd && start < newEnd && before[start] == after[start])
        ++start;
    while (oldEnd > start && newEnd > start && before[oldEnd - 1] == after[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    if (start == oldEnd && start == newEnd)
        return false;

    const qsizetype first = breaksBefore(start);
    const auto gone = std::count_if(before.begin() + start, before.begin() + oldEnd, isShownBreak);
    replaceBreaks(first, gone, after.mid(start, newEnd - start), start, softAt);
    shown_ = shown;
    changed();
    return true;
}

std::optional<bool> NoteText::followChange(qsizetype position, qsizetype removed, QStringView added,
                                           qsizetype newSize, const SoftAt& softAt) {
    if (position < 0 || removed < 0 || position + removed > shown_.size() ||
        shown_.size() - removed + added.size() != newSize)
        return std::nullopt;
    qsizetype start = position;
    qsizetype oldEnd = position + removed;
    qsizetype from = 0;
    qsizetype to = added.size();
    while (start < oldEnd && from < to && shown_[start] == added[from]) {
        ++start;
        ++from;
    }
    while (oldEnd > start && to > from && shown_[oldEnd - 1] == added[to - 1]) {
        --oldEnd;
        --to;
    }
    if (start == oldEnd && from == to)
        return false;
    const QStringView made = added.mid(from, to - from);
    const qsizetype first = breaksBefore(start);
    const auto gone = std::count_if(shown_.cbegin() + start, shown_.cbegin() + oldEnd, isShownBreak);
    replaceBreaks(first, gone, made, start, softAt);
    shown_.replace(start, oldEnd - start, made.data(), made.size());
    changed();
    return true;
}

qsizetype NoteText::systemSize() const {
    const auto crLf = std::count(breaks_.cbegin(), breaks_.cend(), kCrLf);
    const auto soft = std::count(breaks_.cbegin(), breaks_.cend(), kSoft);
    return shown_.size() + crLf - soft;
}

QString NoteText::system() const {
    QString text(systemSize(), Qt::Uninitialized);
    QChar* out = text.data();
    const QChar* in = shown_.constData();
    const qsizetype size = shown_.size();
    std::size_t next = 0;
    BreakFinder finder(shown_);
    for (qsizetype i = 0; i < size;) {
        const qsizetype j = finder.next(i);
        out = std::copy(in + i, in + j, out);
        if (j == size)
            break;
        const char16_t kind = breaks_[next++];
        if (kind == kCrLf) {
            *out++ = u'\r';
            *out++ = u'\n';
        } else if (kind != kSoft) {
            *out++ = QChar(kind);
        }
        i = j + 1;
    }
    return text;
}

QString NoteText::plainShown(qsizetype from, qsizetype to) const {
    from = std::clamp<qsizetype>(from, 0, shown_.size());
    to = std::clamp<qsizetype>(to, from, shown_.size());
    QString text;
    text.reserve(to - from);
    auto next = static_cast<std::size_t>(breaksBefore(from));
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = shown_[i];
        if (!isShownBreak(c))
            text += c;
        else if (breaks_[next++] != kSoft)
            text += u'\n';
    }
    return text;
}

qsizetype NoteText::firstShown(qsizetype target, bool ending) const {
    const qsizetype size = shown_.size();
    BreakFinder finder(shown_);
    qsizetype systemPosition = 0;
    std::size_t next = 0;
    for (qsizetype i = 0; i < size;) {
        const qsizetype j = finder.next(i);
        // Each character of the run stands for one of the system text.
        if (target - systemPosition < j - i)
            return i + std::max<qsizetype>(target - systemPosition, 0);
        systemPosition += j - i;
        if (j == size)
            break;
        const qsizetype width = systemWidth(breaks_[next++]);
        if (ending ? systemPosition + width > target : systemPosition >= target)
            return j;
        systemPosition += width;
        i = j + 1;
    }
    return size;
}

NoteText::Range NoteText::shownRange(qsizetype from, qsizetype length) const {
    // A position inside a CR LF belongs to its break.
    if (length == 0)
        return {firstShown(from, false), 0};
    const qsizetype start = firstShown(from, true);
    const qsizetype end = firstShown(from + length, false);
    return {start, std::max<qsizetype>(end - start, 0)};
}

const std::vector<qsizetype>& NoteText::softBreaks() const {
    if (!softBreaks_) {
        std::vector<qsizetype> positions;
        // Most notes have none; a long note's text is then not walked at each change.
        if (std::find(breaks_.cbegin(), breaks_.cend(), kSoft) != breaks_.cend()) {
            BreakFinder finder(shown_);
            std::size_t next = 0;
            for (qsizetype i = finder.next(0); i < shown_.size(); i = finder.next(i + 1))
                if (breaks_[next++] == kSoft)
                    positions.push_back(i);
        }
        softBreaks_ = std::move(positions);
    }
    return *softBreaks_;
}

qsizetype NoteText::plainPosition(qsizetype shownPosition) const {
    const std::vector<qsizetype>& soft = softBreaks();
    shownPosition = std::clamp<qsizetype>(shownPosition, 0, shown_.size());
    return shownPosition - (std::lower_bound(soft.begin(), soft.end(), shownPosition) - soft.begin());
}

qsizetype NoteText::shownPosition(qsizetype plainPosition) const {
    const std::vector<qsizetype>& soft = softBreaks();
    plainPosition = std::clamp<qsizetype>(plainPosition, 0, plainSize());
    // The k-th soft break (from 0) has k soft breaks before it, so its plain position is its
    // editor position less k; those at or before plainPosition come before it in the editor.
    qsizetype before = 0;
    qsizetype count = qsizetype(soft.size());
    while (count > 0) {
        const qsizetype half = count / 2;
        if (soft[std::size_t(before + half)] - (before + half) <= plainPosition) {
            before += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return plainPosition + before;
}

bool NoteText::isSoftBreakAt(qsizetype shownPosition) const {
    const std::vector<qsizetype>& soft = softBreaks();
    return std::binary_search(soft.begin(), soft.end(), shownPosition);
}

} // namespace notes
