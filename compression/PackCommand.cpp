#include "compression/PackCommand.h"

#include "compression/PackJob.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace compression {

namespace {

void printLine(std::FILE* to, const char* caption, const std::optional<std::string>& value) {
    std::fprintf(to, "%s %s\n", caption, value.value_or(std::string()).c_str());
}

// A whole number as the C locale reads one: blanks around, an optional plus sign, digits.
std::optional<unsigned> wholeNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    unsigned long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return unsigned(value);
}

} // namespace

// More threads than this are surely a typing error.
constexpr unsigned kMostThreads = 1024;

int runPackCommand(const std::vector<std::string>& arguments) {
    const std::string command = arguments.empty() ? std::string() : arguments[0];
    unsigned threads = 0; // every core
    std::vector<std::string> paths;
    // What was wrong with the arguments, for the user; empty while nothing is.
    std::string wrong;
    for (std::size_t i = 1; i < arguments.size() && wrong.empty(); ++i) {
        const std::string& argument = arguments[i];
        std::string count;
        if (argument == "--threads") {
            if (i + 1 == arguments.size()) {
                wrong = "--threads needs a number after it";
                break;
            }
            count = arguments[++i];
        } else if (argument.compare(0, 10, "--threads=") == 0) {
            count = argument.substr(10);
        } else {
            paths.push_back(argument);
            continue;
        }
        const std::optional<unsigned> number = wholeNumber(count);
        threads = number.value_or(0);
        if (!number || threads == 0 || threads > kMostThreads)
            wrong = "--threads '" + platform::printableName(count) +
                    "': the number of threads must be a whole number from 1 to " +
                    std::to_string(kMostThreads);
    }
    if (wrong.empty() && paths.size() != 2) {
        const char* names = command == "unpack" ? "PACKED and TARGET" : "SOURCE and PACKED";
        wrong = paths.size() < 2
                    ? command + " needs two files, " + names + "; " + std::to_string(paths.size()) + " given"
                    : command + " takes two files, " + names + "; '" + platform::printableName(paths[2]) +
                          "' is one too many";
    }
    if (!wrong.empty()) {
        std::fprintf(stderr, "zorvix: %s\nUsage: zorvix %s\n", wrong.c_str(),
                     command == "unpack" ? "unpack [--threads N] PACKED TARGET"
                                         : "pack [--threads N] SOURCE PACKED");
        return 2;
    }
    const PackDirection direction = command == "unpack" ? PackDirection::Unpack : PackDirection::Pack;
    const PackStreams streams{platform::isStandardStreamName(paths[0]),
                              platform::isStandardStreamName(paths[1])};
    // A name such as /dev/stdout or /dev/fd/3 is written through that descriptor, as "-" is.
    const std::optional<int> descriptor =
        streams.standardOutput ? std::optional<int>(1) : platform::ownDescriptorNamed(paths[1]);
    if (direction == PackDirection::Pack && descriptor == 1 &&
        platform::OutputFile::standardOutputIsTerminal()) {
        std::fputs("zorvix: packed data is not written to a terminal; redirect standard output\n", stderr);
        return 1;
    }
    const PackOutcome outcome = runPackJob(direction, paths[0], paths[1], threads, streams);
    if (!outcome.succeeded()) {
        // The path byte for byte as it was given, so that a name that is no UTF-8 reads as typed.
        const std::string path = outcome.failedPath ? *outcome.failedPath + ": " : std::string();
        std::fprintf(stderr, "zorvix: %s%s\n", path.c_str(), outcome.failure->c_str());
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
