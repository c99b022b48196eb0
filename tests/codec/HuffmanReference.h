#pragma once

// A second implementation of the packed stream, written step by step from the format's rules
// with no regard for speed: the tree built node by node, bits gathered one at a time with the
// bit weights, the decoder walking the rebuilt tree bit by bit. The fast codec is checked
// against it on generated and fuzzed streams.

#include <cstdint>
#include <vector>

namespace reference {

std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& input);

enum class Outcome {
    Unpacked,       // bytes holds the unpacked data
    Unchanged,      // a coded stream with N = 0: the buffer stays as it was
    Identification, // the identification error
    Checksum,       // the checksum error
    Malformed,      // any other failure
};

struct Result {
    Outcome outcome;
    std::vector<std::uint8_t> bytes;
};

// checkChecksum false skips the last step, so that generators can make streams that pass it.
Result decode(const std::vector<std::uint8_t>& stream, bool checkChecksum = true);

} // namespace reference
