#include "compression/PackCommand.h"

#include "compression/PackJob.h"
#include "platform/Files.h"

#include <cstdio>

namespace compression {

namespace {

void printLine(const char* caption, const std::optional<QString>& value) {
    std::printf("%s %s\n", caption, qUtf8Printable(value.value_or(QString())));
}

} // namespace

int runPackCommand(const QStringList& arguments) {
    const QString command = arguments.value(0);
    if (arguments.size() != 3) {
        std::fprintf(stderr, "Usage: zorvix %s\n",
                     command == u"unpack" ? "unpack PACKED TARGET" : "pack SOURCE PACKED");
        return 2;
    }
    const PackDirection direction = command == u"unpack" ? PackDirection::Unpack : PackDirection::Pack;
    const PackOutcome outcome = runPackJob(direction, arguments[1], arguments[2]);
    if (!outcome.succeeded()) {
        // The path byte for byte as it was given, so that a name that is no UTF-8 reads as typed.
        const QByteArray path =
            outcome.failedPath ? platform::nativeFileName(*outcome.failedPath) + ": " : QByteArray();
        std::fprintf(stderr, "zorvix: %s%s\n", path.constData(), qUtf8Printable(*outcome.failure));
        return 1;
    }
    const PackStatistics& statistics = outcome.statistics;
    printLine(kSourceSizeCaption, statistics.sourceSize);
    printLine(kDestinationSizeCaption, statistics.destinationSize);
    printLine(kRatioCaption, statistics.ratio);
    printLine(kTimeSpentCaption, statistics.timeSpent);
    return 0;
}

} // namespace compression
