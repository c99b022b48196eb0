#pragma once

// Runs clsHuffman::DecodeByte and the reference decoder on the same stream and says how they
// differ, if they do: the same unpacked bytes, or failures of the same kind with the buffer left
// as it was. Shared by the tests and the fuzz targets.

#include "HuffmanReference.h"

#include "codec/clsHuffman.h"
#include "codec/HuffmanCodec.h"
#include "codec/HuffmanFormat.h"

#include <algorithm>
#include <optional>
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

// Empty when the two agree; the reference's outcome goes to *outcome when given. threads as
// for clsHuffman.
inline std::string mismatch(const std::vector<std::uint8_t>& stream, reference::Outcome* outcome = nullptr,
                            unsigned threads = 0) {
    const reference::Result want = reference::decode(stream);
    if (outcome)
        *outcome = want.outcome;
    ByteBuffer buffer(stream.begin(), stream.end());
    const auto same = [&] { return std::equal(buffer.begin(), buffer.end(), stream.begin(), stream.end()); };
    reference::Outcome got;
    try {
        clsHuffman(threads).DecodeByte(buffer, buffer.size());
        got = want.outcome == reference::Outcome::Unchanged && same() ? reference::Outcome::Unchanged
                                                                      : reference::Outcome::Unpacked;
    } catch (const HuffmanError& e) {
        if (e.number() != kHuffmanErrorNumber)
            return "wrong error number";
        if (!same())
            return "buffer changed by a failing decode";
        const std::string source = e.source();
        got = source == huffman::kIdentificationSource ? reference::Outcome::Identification
              : source == huffman::kChecksumSource     ? reference::Outcome::Checksum
                                                       : reference::Outcome::Malformed;
    }
    if (got != want.outcome)
        return std::string("codec: ") + name(got) + ", reference: " + name(want.outcome);
    if (got == reference::Outcome::Unpacked &&
        !std::equal(buffer.begin(), buffer.end(), want.bytes.begin(), want.bytes.end()))
        return "different unpacked bytes (" + std::to_string(buffer.size()) + " against " +
               std::to_string(want.bytes.size()) + ")";
    return {};
}

// The decoder on several threads, or in lanes on one, against the plain single-chain one, on a
// coded-form stream: the same bytes, or the same failure (source and description). Empty when
// they agree.
inline std::string parallelMismatch(const std::vector<std::uint8_t>& stream, huffman::Parallelism how) {
    struct Result {
        std::optional<ByteBuffer> bytes;
        std::string failure;
    };
    auto run = [&](huffman::Parallelism h) {
        Result r;
        try {
            r.bytes = huffman::decodeCoded(stream.data(), stream.size(), h);
        } catch (const HuffmanError& e) {
            r.failure = e.source() + ": " + e.description();
        }
        return r;
    };
    const Result one = run({1, 0, false});
    const Result many = run(how);
    if (one.failure != many.failure)
        return "one thread: \"" + one.failure + "\", " + std::to_string(how.threads) + " threads: \"" +
               many.failure + "\"";
    if (one.bytes.has_value() != many.bytes.has_value())
        return "one thread and several disagree on N = 0";
    if (one.bytes && *one.bytes != *many.bytes)
        return "different unpacked bytes on " + std::to_string(how.threads) + " threads, units of " +
               std::to_string(how.unit) + " bits";
    return {};
}

// The encoder on several threads against the single-thread one: the same bytes.
inline bool parallelEncodeAgrees(const std::vector<std::uint8_t>& input, huffman::Parallelism how) {
    const auto one = huffman::encodeCoded(input.data(), input.size(), {1, 0});
    const auto many = huffman::encodeCoded(input.data(), input.size(), how);
    return one.has_value() == many.has_value() && (!one || *one == *many);
}

} // namespace differential
