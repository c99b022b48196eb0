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
            if ((atBlank || wordLength >= kSoftWordLength) && i + 1 < size && !becomesBreak(system[i + 1])) {
                prepared.breaks.push_back(kSoft);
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
}

QString NoteText::assign(const QString& system) {
    adopt(prepare(system));
    return shown_;
}

qsizetype NoteText::breaksBefore(qsizetype shownPosition) const {
    return std::count_if(shown_.cbegin(), shown_.cbegin() + shownPosition, isShownBreak);
}

bool NoteText::follow(const QString& shown, qsizetype position, qsizetype removed, qsizetype added) {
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
    const auto made = std::count_if(after.begin() + start, after.begin() + newEnd, isShownBreak);
    breaks_.erase(breaks_.begin() + first, breaks_.begin() + first + gone);
    breaks_.insert(breaks_.begin() + first, static_cast<std::size_t>(made), kCrLf);
    shown_ = shown;
    changed();
    return true;
}

QString NoteText::system() const {
    QString text;
    text.reserve(shown_.size() + static_cast<qsizetype>(breaks_.size()));
    std::size_t next = 0;
    for (const QChar c : shown_) {
        if (!isShownBreak(c)) {
            text += c;
            continue;
        }
        const char16_t kind = breaks_[next++];
        if (kind == kCrLf)
            text += QStringLiteral("\r\n");
        else if (kind != kSoft)
            text += QChar(kind);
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

NoteText::Range NoteText::shownRange(qsizetype from, qsizetype length) const {
    // Walk both texts together; a position inside a CR LF belongs to its break.
    qsizetype systemPosition = 0;
    if (length == 0) {
        std::size_t next = 0;
        for (qsizetype i = 0; i < shown_.size(); ++i) {
            if (from <= systemPosition)
                return {i, 0};
            systemPosition += isShownBreak(shown_[i]) ? systemWidth(breaks_[next++]) : 1;
        }
        return {shown_.size(), 0};
    }
    qsizetype start = -1;
    qsizetype end = shown_.size();
    std::size_t next = 0;
    for (qsizetype i = 0; i < shown_.size(); ++i) {
        const qsizetype width = isShownBreak(shown_[i]) ? systemWidth(breaks_[next++]) : 1;
        const qsizetype systemEnd = systemPosition + width;
        if (start < 0 && from < systemEnd)
            start = i;
        if (from + length <= systemPosition) {
            end = i;
            break;
        }
        systemPosition = systemEnd;
    }
    if (start < 0)
        start = shown_.size();
    return {start, std::max<qsizetype>(end - start, 0)};
}

const std::vector<qsizetype>& NoteText::softBreaks() const {
    if (!softBreaks_) {
        std::vector<qsizetype> positions;
        std::size_t next = 0;
        for (qsizetype i = 0; i < shown_.size(); ++i)
            if (isShownBreak(shown_[i]) && breaks_[next++] == kSoft)
                positions.push_back(i);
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
