#pragma once

// Runs clsHuffman::DecodeByte and the reference decoder on the same stream and says how they
// differ, if they do: the same unpacked bytes, or failures of the same kind with the buffer left
// as it was. Shared by the tests and the fuzz targets.

#include "HuffmanReference.h"

#include "compression/clsHuffman.h"
#include "compression/HuffmanFormat.h"

#include <string>
#include <vector>

namespace differential {

inline const char* name(reference::Outcome o) {
    switch (o) {
    case reference::Outcome::Unpacked: return "unpacked";
    case reference::Outcome::Unchanged: return "unchanged";
    case reference::Outcome::Identification: return "identification error";
    case reference::Outcome::Checksum: return "checksum error";
    case reference::Outcome::Malformed: return "malformed";
    }
    return "?";
}

// Empty when the two agree; the reference's outcome goes to *outcome when given.
inline std::string mismatch(const std::vector<std::uint8_t>& stream, reference::Outcome* outcome = nullptr) {
    const reference::Result want = reference::decode(stream);
    if (outcome)
        *outcome = want.outcome;
    std::vector<std::uint8_t> buffer = stream;
    reference::Outcome got;
    try {
        clsHuffman().DecodeByte(buffer, buffer.size());
        got = want.outcome == reference::Outcome::Unchanged && buffer == stream
                  ? reference::Outcome::Unchanged
                  : reference::Outcome::Unpacked;
    } catch (const HuffmanError& e) {
        if (e.number() != kHuffmanErrorNumber)
            return "wrong error number";
        if (buffer != stream)
            return "buffer changed by a failing decode";
        const std::string source = e.source();
        got = source == huffman::kIdentificationSource ? reference::Outcome::Identification
              : source == huffman::kChecksumSource     ? reference::Outcome::Checksum
                                                       : reference::Outcome::Malformed;
    }
    if (got != want.outcome)
        return std::string("codec: ") + name(got) + ", reference: " + name(want.outcome);
    if (got == reference::Outcome::Unpacked && buffer != want.bytes)
        return "different unpacked bytes (" + std::to_string(buffer.size()) + " against " +
               std::to_string(want.bytes.size()) + ")";
    return {};
}

} // namespace differential
