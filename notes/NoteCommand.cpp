/*
 * Carries out the encrypt and decrypt commands and turns their outcome into an exit status. The
 * key is checked before a file is opened; encrypt then takes UTF-8 text from standard input to a
 * note file, and decrypt takes a note file to UTF-8 on standard output. Messages go to standard
 * error, so they never mix with note data sent to standard output. In both directions the input is
 * read and converted whole before output begins.
 */
#include "notes/NoteCommand.h"

#include "notes/NoteFormats.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

#include <cstdio>
#include <new>
#include <string>

namespace notes {

namespace {

// kUsage comes from the key check in runNoteCommand() and kWrongKey from decrypt() alone, so a
// caller can tell a malformed key from one that doesn't fit the file.
enum ExitStatus { kDone = 0, kFailure = 1, kUsage = 2, kWrongKey = 3 };

void printError(const std::string& message) {
    std::fputs(("zorvix: " + message + '\n').c_str(), stderr);
}

// The path as it was given, byte for byte, so that a name that is no UTF-8 reads as typed.
int failure(const std::string& path, int number) {
    const std::string line = "zorvix: " + path + ": " + platform::standardDescription(number) + '\n';
    std::fputs(line.c_str(), stderr);
    return kFailure;
}

// The most UTF-8 a note of kMaxEncryptedNoteLength UTF-16 units can take: 3 bytes a unit.
constexpr std::int64_t kMaxNoteInputBytes = std::int64_t(3) * kMaxEncryptedNoteLength;

int encrypt(const std::u16string& keyText, const std::string& output, bool force,
            const platform::NumberLocale& locale) {
    const bool stream = platform::isStandardStreamName(output);
    // The terminal can be reached by "-" and also by a path that names descriptor 1, so both are
    // brought to a descriptor number before the check.
    const std::optional<int> descriptor =
        stream ? std::optional<int>(1) : platform::ownDescriptorNamed(output);
    if (descriptor == 1 && platform::OutputFile::standardOutputIsTerminal()) {
        printError("файл заметки не выводится на терминал; перенаправьте стандартный вывод");
        return kFailure;
    }
    // Asked before standard input is read, so a refusal doesn't come after the user has supplied
    // the text. Only regular files need -f; other kinds of entry and the process's own descriptors
    // pass.
    if (!descriptor && !force && platform::entryKind(output) == platform::EntryKind::RegularFile) {
        printError(output + ": файл уже существует; чтобы заменить его, укажите -f");
        return kFailure;
    }
    std::optional<std::string> input;
    try {
        platform::InputFile in = platform::InputFile::standardInput();
        input = platform::readAll(in, kMaxNoteInputBytes);
    } catch (const platform::RuntimeError& error) {
        return failure("стандартный ввод", error.number());
    }
    if (!input) // more than any note the file may hold, so refused before it is decoded
        return failure("стандартный ввод", platform::kOverflow);
    // Kept character for character: a leading byte order mark is part of the note too; a
    // character cut off at the end is an error rather than silently dropped.
    const std::optional<std::u16string> note = platform::utf16FromUtf8(*input);
    if (!note) {
        printError("стандартный ввод: текст не в кодировке UTF-8");
        return kFailure;
    }
    // Output is opened only after the encoding has succeeded, so a note that is too long or a key
    // out of range leaves an existing file as it was.
    try {
        // The byte limit above is only a coarse one: 40000 ASCII bytes are under its 98301 but
        // make 40000 units, more than the 32767 allowed.
        if (note->size() > kMaxEncryptedNoteLength)
            throw platform::RuntimeError(platform::kOverflow);
        const std::string bytes = encodeEncryptedNote(*note, keyText, locale);
        if (platform::isStandardStreamName(output)) {
            platform::OutputFile out = platform::OutputFile::standardOutput();
            out.write(bytes.data(), std::int64_t(bytes.size()));
            out.commit();
        } else {
            platform::writeWholeFile(output, bytes);
        }
    } catch (const platform::RuntimeError& error) {
        return failure(output, error.number());
    }
    return kDone;
}

int decrypt(const std::u16string& keyText, const std::string& input, const platform::NumberLocale& locale) {
    DecodedNote note;
    try {
        std::string bytes;
        if (platform::isStandardStreamName(input)) {
            platform::InputFile in = platform::InputFile::standardInput();
            std::optional<std::string> all = platform::readAll(in, kMaxNoteFileBytes);
            // Standard input past the limit gives no value rather than an exception; throwing here
            // sends it through the same report as other failures.
            if (!all)
                throw platform::RuntimeError(platform::kOverflow);
            bytes = std::move(*all);
        } else {
            bytes = platform::readWholeFile(input, kMaxNoteFileBytes);
        }
        note = decodeEncryptedNote(bytes, keyText, locale);
    } catch (const platform::RuntimeError& error) {
        return failure(input, error.number());
    }
    if (note.wrongKey) {
        printError(platform::utf8FromUtf16(kWrongKeyMessage));
        return kWrongKey;
    }
    const std::string bytes = platform::utf8FromUtf16(note.text);
    // fwrite() may only fill the buffer, so a full disk can first show in fflush(), and both are
    // checked. An empty note writes 0 of 0 bytes and counts as success.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        printError("не удалось записать стандартный вывод");
        return kFailure;
    }
    return kDone;
}

} // namespace

int runNoteCommand(const NoteRequest& request) {
    const std::u16string keyText = platform::utf16FromNative(request.key);
    const platform::NumberLocale locale = platform::NumberLocale::system();
    // This tests that the key is numeric, not its range: a number beyond 32 bits is found only
    // when the key is converted, and then ends as kFailure, not kUsage.
    if (!isUsableKey(keyText, locale)) {
        printError("КЛЮЧ '" + platform::printableName(request.key) + "': ключ должен быть числом");
        std::fprintf(stderr, "Использование: zorvix %s\n",
                     request.encrypt ? "encrypt [-f] КЛЮЧ ВЫХОД" : "decrypt КЛЮЧ ВХОД");
        return kUsage;
    }
    try {
        // The two functions catch RuntimeError only, so running out of memory in either arrives
        // here.
        return request.encrypt ? encrypt(keyText, request.file, request.force, locale)
                               : decrypt(keyText, request.file, locale);
    } catch (const std::bad_alloc&) {
        printError(platform::standardDescription(platform::kOutOfMemory));
        return kFailure;
    }
}

} // namespace notes
