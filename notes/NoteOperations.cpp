#include "notes/NoteOperations.h"

#include "notes/NoteFormats.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/RuntimeError.h"

#include <new>
#include <optional>

namespace notes {

namespace {

// A text box holds a text note whole; past this size it is no longer usable, and reading stops.
constexpr qint64 kMaxTextNoteFileBytes = qint64(256) << 20;

std::optional<platform::NumberLocale>& keyLocaleOverride() {
    static std::optional<platform::NumberLocale> locale;
    return locale;
}

// Read at every call: the user may change the number format while the program runs.
platform::NumberLocale keyLocale() {
    const std::optional<platform::NumberLocale>& locale = keyLocaleOverride();
    return locale ? *locale : platform::NumberLocale::system();
}

// The busy pointer for the work of one operation; back to normal however the work ends.
class BusyPointer {
public:
    explicit BusyPointer(NoteHost& host) : host_(host) { host_.setBusy(true); }
    ~BusyPointer() { end(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    void end() {
        if (on_) {
            on_ = false;
            host_.setBusy(false);
        }
    }

private:
    NoteHost& host_;
    bool on_ = true;
};

void report(NoteHost& host, int number) {
    // 75 is what the user sees when no file was picked, so it gets the words for that.
    if (number == platform::kPathFileAccessError) {
        host.showError(QStringLiteral("Файл не существует."), QString::number(number), true);
        return;
    }
    host.showError(platform::standardDescription(number), u' ' + QString::number(number), false);
}

// Runs the work of an operation that passed its input checks; a failure is reported and
// onFailure (if any) runs after the report.
template <typename Work, typename OnFailure>
void runReported(NoteHost& host, Work work, OnFailure onFailure) {
    BusyPointer busy(host);
    int failure = 0;
    try {
        work(busy);
        return;
    } catch (const platform::RuntimeError& error) {
        failure = error.number();
    } catch (const std::bad_alloc&) {
        failure = platform::kOutOfMemory;
    }
    busy.end();
    report(host, failure);
    onFailure();
}

} // namespace

namespace testing {
void setKeyLocale(const platform::NumberLocale* locale) {
    keyLocaleOverride() = locale ? std::optional(*locale) : std::nullopt;
}
} // namespace testing

void LoadEncryptedNote(const ChooserFields& fields, NoteHost& host) {
    const platform::NumberLocale locale = keyLocale();
    if (fields.name.isEmpty() || !isUsableKey(fields.key, locale))
        return;
    runReported(
        host,
        [&](BusyPointer& busy) {
            const QByteArray bytes = platform::readWholeFile(fields.fullPath, kMaxNoteFileBytes);
            const DecodedNote note = decodeEncryptedNote(bytes, fields.key, locale);
            if (note.wrongKey) {
                // Raised first, or the assignment would be cut to the field's 5 characters.
                host.setKeyLimit(kWrongKeyLimit);
                host.setKeyText(kWrongKeyMessage.toString());
                busy.end();
                return;
            }
            host.replaceNoteText(note.text);
            busy.end();
            host.closeChooser();
        },
        [] {});
}

void SaveEncryptedNote(const ChooserFields& fields, NoteHost& host) {
    const platform::NumberLocale locale = keyLocale();
    if (fields.name.isEmpty() || !isUsableKey(fields.key, locale))
        return;
    const QString note = host.noteText();
    if (note.size() > kMaxEncryptedNoteLength) {
        report(host, platform::kOverflow);
        return;
    }
    runReported(
        host,
        [&](BusyPointer& busy) {
            const QByteArray bytes = encodeEncryptedNote(note, fields.key, locale);
            platform::writeWholeFile(targetPath(fields.folder, fields.name, kEncryptedExtension), bytes);
            busy.end();
            host.closeChooser();
        },
        [] {});
}

void LoadTextNote(const ChooserFields& fields, NoteHost& host) {
    if (fields.name.isEmpty())
        return;
    runReported(
        host,
        [&](BusyPointer& busy) {
            const QByteArray bytes = platform::readWholeFile(fields.fullPath, kMaxTextNoteFileBytes);
            host.replaceNoteText(decodeTextNote(bytes));
            busy.end();
            host.closeChooser();
        },
        [&] { host.closeChooser(); });
}

void SaveTextNote(const ChooserFields& fields, NoteHost& host) {
    if (fields.name.isEmpty())
        return;
    runReported(
        host,
        [&](BusyPointer& busy) {
            const QByteArray bytes = encodeTextNote(host.noteText());
            platform::writeWholeFile(targetPath(fields.folder, fields.name, kTextExtension), bytes);
            busy.end();
            host.closeChooser();
        },
        [] {});
}

} // namespace notes
