#include "compression/PackCommand.h"

#include "compression/PackJob.h"
#include "platform/Files.h"

#include <cstdio>
#include <optional>
#include <string>

namespace compression {

namespace {

// A missing value prints as the caption and a space, so the line itself is never dropped.
void printLine(std::FILE* to, const char* caption, const std::optional<std::string>& value) {
    std::fprintf(to, "%s %s\n", caption, value.value_or(std::string()).c_str());
}

} // namespace

int runPackCommand(const PackRequest& request) {
    const bool testing = request.kind == PackCommandKind::Test;
    const PackDirection direction =
        request.kind == PackCommandKind::Pack ? PackDirection::Pack : PackDirection::Unpack;
    PackStreams streams{platform::isStandardStreamName(request.input),
                        !testing && platform::isStandardStreamName(request.output)};
    streams.discardOutput = testing;
    // A name such as /dev/stdout or /dev/fd/3 is written through that descriptor, as "-" is.
    const std::optional<int> descriptor = testing ? std::nullopt
                                          : streams.standardOutput
                                              ? std::optional<int>(1)
                                              : platform::ownDescriptorNamed(request.output);
    if (direction == PackDirection::Pack && descriptor == 1 &&
        platform::OutputFile::standardOutputIsTerminal()) {
        std::fputs("zorvix: упакованные данные не выводятся на терминал; перенаправьте стандартный вывод\n",
                   stderr);
        return 1;
    }
    // As other packers do: a file is not replaced unless asked. Devices and FIFOs are written
    // into, as are our own descriptors, whatever they are open on.
    if (!testing && !descriptor && !request.force &&
        platform::entryKind(request.output) == platform::EntryKind::RegularFile) {
        std::fprintf(stderr, "zorvix: %s: файл уже существует; чтобы заменить его, укажите -f\n",
                     request.output.c_str());
        return 1;
    }
    const PackOutcome outcome =
        runPackJob(direction, request.input, request.output, request.threads, streams);
    if (!outcome.succeeded()) {
        // The path byte for byte as it was given, so that a name that is no UTF-8 reads as typed.
        const std::string path = outcome.failedPath ? *outcome.failedPath + ": " : std::string();
        std::fprintf(stderr, "zorvix: %s%s\n", path.c_str(), outcome.failure->c_str());
        return 1;
    }
    if (request.quiet)
        return 0;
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
