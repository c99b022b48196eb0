#include "notes/NoteCommand.h"

#include "notes/NoteFormats.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/RuntimeError.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>
#include <new>

namespace notes {

namespace {

enum ExitStatus { kDone = 0, kFailure = 1, kUsage = 2, kWrongKey = 3 };

constexpr const char* kUsageText =
    "Usage: zorvix encrypt KEY OUTPUT   (the note is read from standard input, UTF-8)\n"
    "       zorvix decrypt KEY INPUT    (the note is written to standard output, UTF-8)\n";

void printError(const QString& message) {
    std::fputs(("zorvix: " + message + u'\n').toUtf8().constData(), stderr);
}

int failure(const QString& path, int number) {
    printError(path + QStringLiteral(": ") + platform::standardDescription(number));
    return kFailure;
}

std::optional<QByteArray> readStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

int encrypt(const QString& keyText, const QString& output, const platform::NumberLocale& locale) {
    const std::optional<QByteArray> input = readStandardInput();
    if (!input) {
        printError(QStringLiteral("cannot read standard input"));
        return kFailure;
    }
    // Kept character for character: a leading byte order mark is part of the note too.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString note = utf8.decode(*input);
    if (utf8.hasError()) {
        printError(QStringLiteral("standard input is not UTF-8 text"));
        return kFailure;
    }
    try {
        if (note.size() > kMaxEncryptedNoteLength)
            throw platform::RuntimeError(platform::kOverflow);
        platform::writeWholeFile(output, encodeEncryptedNote(note, keyText, locale));
    } catch (const platform::RuntimeError& error) {
        return failure(output, error.number());
    }
    return kDone;
}

int decrypt(const QString& keyText, const QString& input, const platform::NumberLocale& locale) {
    DecodedNote note;
    try {
        note = decodeEncryptedNote(platform::readWholeFile(input), keyText, locale);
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
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    const QString& keyText = arguments[1];
    const platform::NumberLocale locale = platform::NumberLocale::system();
    if (!isUsableKey(keyText, locale)) {
        printError(QStringLiteral("the key must be a number: ") + keyText);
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
