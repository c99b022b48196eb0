#include "notes/NoteCommand.h"

#include "notes/NoteFormats.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/RuntimeError.h"

#include <QStringDecoder>

#include <cstdio>
#include <new>

namespace notes {

namespace {

enum ExitStatus { kDone = 0, kFailure = 1, kUsage = 2, kWrongKey = 3 };

constexpr const char* kUsageText =
    "Usage: zorvix encrypt KEY OUTPUT   (the note is read from standard input, UTF-8)\n"
    "       zorvix decrypt KEY INPUT    (the note is written to standard output, UTF-8)\n"
    "OUTPUT or INPUT '-' is standard output or input.\n";

void printError(const QString& message) {
    std::fputs(("zorvix: " + message + u'\n').toUtf8().constData(), stderr);
}

// The path as it was given, byte for byte, so that a name that is no UTF-8 reads as typed.
int failure(const QString& path, int number) {
    const QByteArray line = "zorvix: " + platform::nativeFileName(path) + ": " +
                            platform::standardDescription(number).toUtf8() + '\n';
    std::fputs(line.constData(), stderr);
    return kFailure;
}

// The most UTF-8 a note of kMaxEncryptedNoteLength UTF-16 units can take: 3 bytes a unit.
constexpr qint64 kMaxNoteInputBytes = qint64(3) * kMaxEncryptedNoteLength;

int encrypt(const QString& keyText, const QString& output, const platform::NumberLocale& locale) {
    if ((platform::isStandardStreamName(output) || platform::ownDescriptorNamed(output) == 1) &&
        platform::OutputFile::standardOutputIsTerminal()) {
        printError(QStringLiteral("a note file is not written to a terminal; redirect standard output"));
        return kFailure;
    }
    std::optional<QByteArray> input;
    try {
        platform::InputFile in = platform::InputFile::standardInput();
        input = platform::readAll(in, kMaxNoteInputBytes);
    } catch (const platform::RuntimeError& error) {
        return failure(QStringLiteral("standard input"), error.number());
    }
    if (!input) // more than any note the file may hold, so refused before it is decoded
        return failure(QStringLiteral("standard input"), platform::kOverflow);
    // Kept character for character: a leading byte order mark is part of the note too. Stateless,
    // so that a character cut off at the end is an error rather than silently dropped.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    const QString note = utf8.decode(*input);
    if (utf8.hasError()) {
        printError(QStringLiteral("standard input is not UTF-8 text"));
        return kFailure;
    }
    try {
        if (note.size() > kMaxEncryptedNoteLength)
            throw platform::RuntimeError(platform::kOverflow);
        const QByteArray bytes = encodeEncryptedNote(note, keyText, locale);
        if (platform::isStandardStreamName(output)) {
            platform::OutputFile out = platform::OutputFile::standardOutput();
            out.write(bytes.constData(), bytes.size());
            out.commit();
        } else {
            platform::writeWholeFile(output, bytes);
        }
    } catch (const platform::RuntimeError& error) {
        return failure(output, error.number());
    }
    return kDone;
}

int decrypt(const QString& keyText, const QString& input, const platform::NumberLocale& locale) {
    DecodedNote note;
    try {
        QByteArray bytes;
        if (platform::isStandardStreamName(input)) {
            platform::InputFile in = platform::InputFile::standardInput();
            std::optional<QByteArray> all = platform::readAll(in, kMaxNoteFileBytes);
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
        printError(kWrongKeyMessage.toString());
        return kWrongKey;
    }
    const QByteArray bytes = note.text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) !=
            static_cast<std::size_t>(bytes.size()) ||
        std::fflush(stdout) != 0) {
        printError(QStringLiteral("cannot write standard output"));
        return kFailure;
    }
    return kDone;
}

} // namespace

int runNoteCommand(const QStringList& arguments) {
    const QString command = arguments.value(0);
    if (arguments.size() != 3 || (command != u"encrypt" && command != u"decrypt")) {
        const QString names =
            command == u"encrypt" ? QStringLiteral("KEY and OUTPUT") : QStringLiteral("KEY and INPUT");
        if (command == u"encrypt" || command == u"decrypt")
            printError(arguments.size() < 3
                           ? QStringLiteral("%1 needs two arguments, %2; %3 given")
                                 .arg(command, names)
                                 .arg(arguments.size() - 1)
                           : QStringLiteral("%1 takes two arguments, %2; '%3' is one too many")
                                 .arg(command, names, arguments[3]));
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    const QString& keyText = arguments[1];
    const platform::NumberLocale locale = platform::NumberLocale::system();
    if (!isUsableKey(keyText, locale)) {
        printError(QStringLiteral("KEY '%1': the key must be a number").arg(keyText));
        return kUsage;
    }
    try {
        return command == u"encrypt" ? encrypt(keyText, arguments[2], locale)
                                     : decrypt(keyText, arguments[2], locale);
    } catch (const std::bad_alloc&) {
        printError(platform::standardDescription(platform::kOutOfMemory));
        return kFailure;
    }
}

} // namespace notes
