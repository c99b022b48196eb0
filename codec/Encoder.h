#pragma once

// The data-bit writers' loops and their tables. Internal to the codec.

#include "BitWriter.h"
#include "HuffmanCodec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace huffman::detail {

// Codes of at most 28 bits, two input bytes per lookup in tables of all byte pairs: half the
// lookups and additions of writeShortCodes, worth its 576 KiB of tables on large inputs only.
constexpr int kPairCodeLimit = 28;
constexpr std::size_t kPairTableMinInput = std::size_t{1} << 20;

// Eight codes of at most this many bits a byte on average go out as one word where they fit;
// longer ones as two words of two pairs each.
constexpr unsigned kFourPairsMaxBits4 = 23; // 5.75 bits, in quarters

// Index b0 | b1 << 8: both codes, b0's first, and their total length. Pairs with a value that
// has no code stay 0 and are never met. Built once per call and shared by every chunk.
struct PairTables {
    std::vector<std::uint64_t> bits;
    std::vector<std::uint8_t> lengths;
    bool fourToAWord = true;

    PairTables(const CodeTable& codes, bool fourToAWord) : fourToAWord(fourToAWord) {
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

// The data-bit writer for one code table, chosen once per call and shared by every chunk.
class CodeWriter {
public:
    // dataBits: the bits all of the input codes to, which say how long its codes are on average.
    CodeWriter(const CodeTable& codes, std::size_t inputSize, std::uint64_t dataBits) : codes_(codes) {
        bool allEight = true;
        for (int v = 0; v < kSymbols; ++v) {
            bits_[v] = codes[v].words[0];
            lengths_[v] = codes[v].length;
            longest_ = codes[v].length > longest_ ? codes[v].length : longest_;
            allEight = allEight && codes[v].length == 8;
            bytes_[v] = static_cast<std::uint8_t>(codes[v].words[0]);
        }
        if (allEight)
            kind_ = Kind::Bytes;
        else if (longest_ <= kPairCodeLimit && inputSize >= kPairTableMinInput)
            kind_ = Kind::Pairs;
        else if (longest_ <= 56)
            kind_ = Kind::Short;
        if (kind_ == Kind::Pairs)
            pairs_ = std::make_unique<PairTables>(codes, dataBits * 4 <=
                                                             std::uint64_t{inputSize} * kFourPairsMaxBits4);
    }

    // Appends the codes of data[0, size) at `at`. Up to 8 bytes past the end of the last bit
    // may be written (with zeros or with bits that later codes rewrite).
    BitCursor write(const BitCursor& at, const std::uint8_t* data, std::size_t size) const {
        switch (kind_) {
        case Kind::Bytes:
            if (at.count == 0) {
                // Every code is 8 bits: a substitution, byte for byte.
                for (std::size_t i = 0; i < size; ++i)
                    at.out[i] = bytes_[data[i]];
                return {at.out + size, 0, 0};
            }
            return writeShortCodes(at, data, size, bits_, lengths_);
        case Kind::Pairs: return writeCodePairs(at, data, size, codes_, *pairs_);
        case Kind::Short: return writeShortCodes(at, data, size, bits_, lengths_);
        case Kind::Long: break;
        }
        // Only streams built by hand get here: inputs below 2^31 bytes give codes under 47 bits.
        BitWriter writer(at);
        for (std::size_t i = 0; i < size; ++i)
            writer.putCode(codes_[data[i]]);
        return writer.cursor();
    }

private:
    enum class Kind { Bytes, Pairs, Short, Long };
    const CodeTable& codes_;
    Kind kind_ = Kind::Long;
    unsigned longest_ = 0;
    std::uint64_t bits_[kSymbols];
    std::uint8_t lengths_[kSymbols];
    std::uint8_t bytes_[kSymbols];
    std::unique_ptr<PairTables> pairs_;
};

// The layout of a coded stream.
struct Header {
    CodeTable codes;
    std::uint64_t dataBits = 0;
    std::uint64_t codeBits = 0;
    int k = 0;
    std::uint8_t checksum = 0;
    std::size_t codeStart = 0;
    std::size_t dataStart = 0;
    std::size_t total = 0;
};

// The code table and the sizes of every area from the counts of an input of size bytes; false
// when the stored form is due.
bool planStream(const Histogram& counts, std::size_t size, Header& h);

// The counts of the whole input from those of its chunks.
Histogram sumCounts(const std::vector<Histogram>& chunkCounts);

// Where each chunk's codes start in the data bits, and past the last chunk their total: a
// chunk's exact length is the sum of count × code length over its counts.
std::vector<std::uint64_t> chunkStartBits(const std::vector<Histogram>& chunkCounts, const CodeTable& codes);

// Everything but the data bits, h.dataStart bytes from s on.
void writeHead(const Header& h, std::size_t size, std::uint8_t* s);

constexpr std::size_t kSlack = 8; // bytes past the end for the bit writers' last 64-bit store

} // namespace huffman::detail
