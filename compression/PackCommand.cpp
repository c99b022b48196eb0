#include "compression/PackCommand.h"

#include "compression/PackJob.h"
#include "platform/Files.h"

#include <cstdio>

namespace compression {

namespace {

void printLine(std::FILE* to, const char* caption, const std::optional<QString>& value) {
    std::fprintf(to, "%s %s\n", caption, qUtf8Printable(value.value_or(QString())));
}

} // namespace

// More threads than this are surely a typing error.
constexpr unsigned kMostThreads = 1024;

int runPackCommand(const QStringList& arguments) {
    const QString command = arguments.value(0);
    unsigned threads = 0; // every core
    QStringList paths;
    // What was wrong with the arguments, for the user; empty while nothing is.
    QString wrong;
    for (qsizetype i = 1; i < arguments.size() && wrong.isEmpty(); ++i) {
        const QString& argument = arguments[i];
        QString count;
        if (argument == u"--threads") {
            if (i + 1 == arguments.size()) {
                wrong = QStringLiteral("--threads needs a number after it");
                break;
            }
            count = arguments[++i];
        } else if (argument.startsWith(u"--threads=")) {
            count = argument.mid(10);
        } else {
            paths << argument;
            continue;
        }
        bool ok = false;
        threads = count.toUInt(&ok);
        if (!ok || threads == 0 || threads > kMostThreads)
            wrong =
                QStringLiteral("--threads '%1': the number of threads must be a whole number from 1 to %2")
                    .arg(count)
                    .arg(kMostThreads);
    }
    if (wrong.isEmpty() && paths.size() != 2) {
        const char* names = command == u"unpack" ? "PACKED and TARGET" : "SOURCE and PACKED";
        wrong = paths.size() < 2 ? QStringLiteral("%1 needs two files, %2; %3 given")
                                       .arg(command, QLatin1String(names))
                                       .arg(paths.size())
                                 : QStringLiteral("%1 takes two files, %2; '%3' is one too many")
                                       .arg(command, QLatin1String(names), paths[2]);
    }
    if (!wrong.isEmpty()) {
        std::fprintf(stderr, "zorvix: %s\nUsage: zorvix %s\n", qUtf8Printable(wrong),
                     command == u"unpack" ? "unpack [--threads N] PACKED TARGET"
                                          : "pack [--threads N] SOURCE PACKED");
        return 2;
    }
    const PackDirection direction = command == u"unpack" ? PackDirection::Unpack : PackDirection::Pack;
    const PackStreams streams{platform::isStandardStreamName(paths[0]),
                              platform::isStandardStreamName(paths[1])};
    // A name such as /dev/stdout or /dev/fd/3 is written through that descriptor, as "-" is.
    const std::optional<int> descriptor =
        streams.standardOutput ? std::optional<int>(1) : platform::ownDescriptorNamed(paths[1]);
    if (direction == PackDirection::Pack && descriptor == 1 && platform::OutputFile::standardOutputIsTerminal()) {
        std::fputs("zorvix: packed data is not written to a terminal; redirect standard output\n", stderr);
        return 1;
    }
    const PackOutcome outcome = runPackJob(direction, paths[0], paths[1], threads, streams);
    if (!outcome.succeeded()) {
        // The path byte for byte as it was given, so that a name that is no UTF-8 reads as typed.
        const QByteArray path =
            outcome.failedPath ? platform::nativeFileName(*outcome.failedPath) + ": " : QByteArray();
        std::fprintf(stderr, "zorvix: %s%s\n", path.constData(), qUtf8Printable(*outcome.failure));
        return 1;
    }
    // A descriptor that carries the data keeps nothing else.
    std::FILE* to = descriptor ? stderr : stdout;
    const PackStatistics& statistics = outcome.statistics;
    printLine(to, kSourceSizeCaption, statistics.sourceSize);
    printLine(to, kDestinationSizeCaption, statistics.destinationSize);
    printLine(to, kRatioCaption, statistics.ratio);
    printLine(to, kTimeSpentCaption, statistics.timeSpent);
    return 0;
}

} // namespace compression
