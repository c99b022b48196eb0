#pragma once

// The data-bit writers' loops and their tables. Internal to the codec.

#include "BitWriter.h"
#include "HuffmanCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace huffman::detail {

// Codes of at most 28 bits, two input bytes per lookup in tables of all byte pairs: half the
// lookups and additions of writeShortCodes, worth its 576 KiB of tables on large inputs only.
constexpr int kPairCodeLimit = 28;
constexpr std::size_t kPairTableMinInput = std::size_t{1} << 20;

// Index b0 | b1 << 8: both codes, b0's first, and their total length. Pairs with a value that
// has no code stay 0 and are never met. Built once per call and shared by every chunk.
struct PairTables {
    std::vector<std::uint64_t> bits;
    std::vector<std::uint8_t> lengths;

    explicit PairTables(const CodeTable& codes) {
        constexpr std::size_t kPairs = std::size_t{1} << 16;
        bits.assign(kPairs, 0);
        lengths.assign(kPairs, 0);
        for (int b1 = 0; b1 < kSymbols; ++b1) {
            if (codes[b1].length == 0)
                continue;
            for (int b0 = 0; b0 < kSymbols; ++b0) {
                if (codes[b0].length == 0)
                    continue;
                const auto at = static_cast<std::size_t>(b0 | b1 << 8);
                bits[at] = codes[b0].words[0] | codes[b1].words[0] << codes[b0].length;
                lengths[at] = static_cast<std::uint8_t>(codes[b0].length + codes[b1].length);
            }
        }
    }
};

// Codes of at most 56 bits, appended at `at`; the cursor after them is returned. Up to 8 bytes
// past the last bit may be written. The baseline or the BMI2 variant runs, as useBmi2() says.
BitCursor writeShortCodes(const BitCursor& at, const std::uint8_t* data, std::size_t size,
                          const std::uint64_t* bits, const std::uint8_t* lengths);
// The same for codes of at most kPairCodeLimit bits, two input bytes per lookup.
BitCursor writeCodePairs(const BitCursor& at, const std::uint8_t* data, std::size_t size,
                         const CodeTable& codes, const PairTables& pairs);

} // namespace huffman::detail
