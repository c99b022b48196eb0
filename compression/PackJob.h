#pragma once

// The work behind the pack and unpack windows and the pack/unpack commands: read the whole
// input, run the codec on it, work out the four statistics, write the whole output. The windows
// add their labels and message boxes, the command line prints. No widget in here.

#include "platform/Files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace compression {

enum class PackDirection { Pack, Unpack };

// Captions of the four statistics, as the windows' labels and the command's lines read.
inline constexpr char kSourceSizeCaption[] = "Source size:";
inline constexpr char kDestinationSizeCaption[] = "Destination size:";
inline constexpr char kRatioCaption[] = "Ratio:";
inline constexpr char kTimeSpentCaption[] = "Time spent:";

// The texts of the four statistics; each is set once the step that makes it has run, so after a
// failure only the earlier ones are there.
struct PackStatistics {
    std::optional<std::string> sourceSize;      // "3 bytes"
    std::optional<std::string> destinationSize; // "19 bytes"
    std::optional<std::string> ratio;           // "633%"
    std::optional<std::string> timeSpent;       // "0,25 s"
};

struct PackOutcome {
    PackStatistics statistics;
    std::optional<std::string> failure;    // the description of what went wrong; none on success
    std::optional<std::string> failedPath; // the file the failure is about, where there is one
    bool succeeded() const { return !failure.has_value(); }
};

// Where a command line's "-" sends the job instead of a file. The path stays the name that
// messages give.
struct PackStreams {
    bool standardInput = false;  // read the process's standard input to its end
    bool standardOutput = false; // write the process's standard output as it is
    bool discardOutput = false;  // write nothing anywhere: the job only checks its input
};

// Packs or unpacks inputPath into outputPath (native names, platform/Files.h) with a fresh
// clsHuffman on `threads` threads (0: every core; the result is the same for every count). The
// texts of the outcome are UTF-8, the time's decimal separator the user's. The output is written
// through a temporary file that replaces outputPath only once it is complete, so a failure
// leaves whatever was at outputPath as it was, also when both paths are the same. An empty
// input and a source of 2^31 bytes or more (which the stream cannot describe) are refused
// before anything is reserved or written. Never throws: every failure is in the outcome, with
// the file system's or the codec's own description.
PackOutcome runPackJob(PackDirection direction, const std::string& inputPath, const std::string& outputPath,
                       unsigned threads = 0, PackStreams streams = {});

// The same for an input already open, read on from where it stands, as it is now (a regular
// file's size is the one it reported when it was opened).
PackOutcome runPackJob(PackDirection direction, platform::InputFile input, const std::string& inputPath,
                       const std::string& outputPath, unsigned threads = 0);

// "3 bytes": plain decimal, no grouping.
std::string sizeText(std::int64_t bytes);

// Seconds in single precision: at most 7 significant digits, plain decimal form without an
// exponent, trailing zeros dropped ("0,25", "12345680", "0,0000125").
std::string secondsText(float seconds, std::string_view decimalPoint);

// The ratio from two size texts: the number each starts with, destination / source * 100 in
// floating point, rounded down, followed by "%".
std::string ratioText(std::string_view destinationSize, std::string_view sourceSize);

} // namespace compression
