#include "notes/NoteOperations.h"

#include "notes/NoteFormats.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"

#include <memory>
#include <new>
#include <optional>
#include <utility>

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

void report(NoteHost& host, int number) {
    // 75 is what the user sees when no file was picked, so it gets the words for that.
    if (number == platform::kPathFileAccessError) {
        host.showError(QStringLiteral("Файл не существует."), QString::number(number), true);
        return;
    }
    host.showError(platform::qtStandardDescription(number), u' ' + QString::number(number), false);
}

// The run-time error number of what work threw, 0 when it did not.
template <typename Work> int failureOf(Work&& work) {
    try {
        work();
        return 0;
    } catch (const platform::RuntimeError& error) {
        return error.number();
    } catch (const std::bad_alloc&) {
        return platform::kOutOfMemory;
    }
}

// Runs an operation that passed its input checks, with the busy pointer up from here until it
// ends: fileWork (the file's reading or writing, which touches no window) beside the windows,
// then finish with the windows, unless fileWork failed; finish puts the normal pointer back
// when it is done, which may be later. A failure of either is reported with the normal pointer
// back, and onFailure (if any) runs after the report.
template <typename FileWork, typename Finish, typename OnFailure>
void runReported(NoteHost& host, FileWork fileWork, Finish finish, OnFailure onFailure) {
    host.setBusy(true);
    auto failure = std::make_shared<int>(0);
    host.runBeside([failure, fileWork = std::move(fileWork)]() mutable { *failure = failureOf(fileWork); },
                   [&host, failure, finish = std::move(finish), onFailure = std::move(onFailure)]() mutable {
                       const auto normalPointer = [&host, busy = std::make_shared<bool>(true)] {
                           if (std::exchange(*busy, false))
                               host.setBusy(false);
                       };
                       if (*failure == 0)
                           *failure = failureOf([&] { finish(normalPointer); });
                       if (*failure != 0) {
                           normalPointer();
                           report(host, *failure);
                           onFailure();
                       }
                   });
}

} // namespace

namespace testing {
void setKeyLocale(const platform::NumberLocale* locale) {
    keyLocaleOverride() = locale ? std::optional(*locale) : std::nullopt;
}
} // namespace testing

QString targetPath(const QString& folder, const QString& name, QStringView extension) {
    QString fileName = name;
    fileName += extension;
    return platform::joinPath(folder, fileName);
}

void LoadEncryptedNote(const ChooserFields& fields, NoteHost& host) {
    const platform::NumberLocale locale = keyLocale();
    if (fields.name.isEmpty() || !isUsableKey(platform::utf16(fields.key), locale))
        return;
    struct Loaded {
        bool wrongKey = false;
        QString text;
    };
    auto note = std::make_shared<Loaded>();
    runReported(
        host,
        [note, path = platform::nativeName(fields.fullPath), key = fields.key, locale] {
            DecodedNote decoded = decodeEncryptedNote(platform::readWholeFile(path, kMaxNoteFileBytes),
                                                      platform::utf16(key), locale);
            note->wrongKey = decoded.wrongKey;
            note->text = platform::qtText(decoded.text);
        },
        [&host, note](auto normalPointer) {
            if (note->wrongKey) {
                // Raised first, or the assignment would be cut to the field's 5 characters.
                host.setKeyLimit(kWrongKeyLimit);
                host.setKeyText(platform::qtText(kWrongKeyMessage));
                normalPointer();
                return;
            }
            host.loadNoteText(std::exchange(note->text, QString()), [&host, normalPointer] {
                normalPointer();
                host.closeChooser();
            });
        },
        [] {});
}

void SaveEncryptedNote(const ChooserFields& fields, NoteHost& host) {
    const platform::NumberLocale locale = keyLocale();
    if (fields.name.isEmpty() || !isUsableKey(platform::utf16(fields.key), locale))
        return;
    if (std::size_t(host.noteLength()) > kMaxEncryptedNoteLength) {
        report(host, platform::kOverflow);
        return;
    }
    const QString note = host.noteText();
    runReported(
        host,
        [note, key = fields.key, locale,
         target = targetPath(fields.folder, fields.name, kEncryptedExtension)] {
            platform::writeWholeFile(
                platform::nativeName(target),
                encodeEncryptedNote(platform::utf16(note), platform::utf16(key), locale));
        },
        [&host](auto normalPointer) {
            normalPointer();
            host.closeChooser();
        },
        [] {});
}

void LoadTextNote(const ChooserFields& fields, NoteHost& host) {
    if (fields.name.isEmpty())
        return;
    auto note = std::make_shared<QString>();
    runReported(
        host,
        [note, path = platform::nativeName(fields.fullPath)] {
            *note = platform::qtText(decodeTextNote(platform::readWholeFile(path, kMaxTextNoteFileBytes)));
        },
        [&host, note](auto normalPointer) {
            host.loadNoteText(std::exchange(*note, QString()), [&host, normalPointer] {
                normalPointer();
                host.closeChooser();
            });
        },
        [&host] { host.closeChooser(); });
}

void SaveTextNote(const ChooserFields& fields, NoteHost& host) {
    if (fields.name.isEmpty())
        return;
    runReported(
        host,
        [note = host.noteReader(), target = targetPath(fields.folder, fields.name, kTextExtension)] {
            platform::writeWholeFile(platform::nativeName(target), encodeTextNote(platform::utf16(note())));
        },
        [&host](auto normalPointer) {
            normalPointer();
            host.closeChooser();
        },
        [] {});
}

} // namespace notes
