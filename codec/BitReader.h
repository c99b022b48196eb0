#pragma once

// Reading the data bits: bit i of the area is bit i % 8 of byte i / 8, least significant first,
// so a little-endian 64-bit load at byte b holds bits 8b to 8b + 63 in order, the oldest at bit 0.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace huffman::detail {

inline std::uint64_t load64(const std::uint8_t* p) {
    static_assert(std::endian::native == std::endian::little, "the bit reader loads little-endian words");
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// 64 data bits from bit pos on (at least 57 of them real), zero past the end of the data.
inline std::uint64_t peek(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos) {
    const std::uint64_t at = pos >> 3;
    std::uint64_t w = 0;
    if (at + 8 <= bytes) {
        w = load64(data + at);
    } else {
        for (std::uint64_t i = 0; at + i < bytes; ++i)
            w |= std::uint64_t{data[at + i]} << (8 * i);
    }
    return w >> (pos & 7);
}

// The 63 bits from bit s on of the 16 bytes at p (s below 64), with a 1 above them: however far
// the word is then shifted on, its leading zeros count the bits it was shifted by.
inline std::uint64_t markedBits(const std::uint8_t* p, unsigned s) {
    return load64(p) >> s | (load64(p + 8) << 1) << (63 - s) | std::uint64_t{1} << 63;
}

// The stream's 63 bits from pos on, marked as above. 16 bytes must be readable at byte pos / 8.
inline std::uint64_t markedBits(const std::uint8_t* data, std::uint64_t pos) {
    return markedBits(data + (pos >> 3), static_cast<unsigned>(pos & 7));
}

// Bits a word from markedBits was shifted by.
inline unsigned markedShift(std::uint64_t w) {
    return static_cast<unsigned>(__builtin_clzll(w)); // w is never 0
}

// The fast loops' reader: a 64-bit buffer refilled without a branch, the next bits always at
// bit 0. After refill() at least 56 bits are valid, enough for four 13-bit lookups (or one code
// of up to 56 bits) with no check in between.
//
// The refill ORs the next 8 bytes in above the valid bits and then counts only the whole bytes
// that fitted: the bits above bitsleft are either zero or already the stream's own bits (the
// top byte of the previous load), so ORing the same bits in again changes nothing. in advances
// by those whole bytes, which makes bitsleft 56 to 63, that is bitsleft | 56.
//
// Invariant: the reader stands at data bit (in - data) * 8 - bitsleft; 8 bytes must be readable
// at in for each refill, which the loops check against the end of the data beforehand.
struct BitReader {
    // Points the reader at the byte that holds data bit pos; nothing is loaded yet.
    [[gnu::always_inline]] void seek(const std::uint8_t* data, std::uint64_t pos) { in = data + (pos >> 3); }

    // After seek(pos), with 8 bytes readable at in: 49 to 56 bits valid, no refill due.
    [[gnu::always_inline]] void load(std::uint64_t pos) {
        bitbuf = load64(in) >> (pos & 7);
        bitsleft = 56 - static_cast<unsigned>(pos & 7);
        in += 7;
    }

    // After seek(pos), where fewer than 8 bytes are left: nothing loaded, and position() still
    // gives pos.
    [[gnu::always_inline]] void loadNone(std::uint64_t pos) {
        in += 1;
        bitsleft = 8 - static_cast<unsigned>(pos & 7);
    }

    [[gnu::always_inline]] void refill() {
        bitbuf |= load64(in) << bitsleft;
        in += (63 - bitsleft) >> 3;
        bitsleft |= 56;
    }

    // Drops the n oldest bits (n at most bitsleft).
    [[gnu::always_inline]] void consume(unsigned n) {
        bitbuf >>= n;
        bitsleft -= n;
    }

    std::uint64_t position(const std::uint8_t* data) const {
        return static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
    }

    const std::uint8_t* in = nullptr; // the first byte not counted in bitsleft
    std::uint64_t bitbuf = 0;         // stream bits from the next unread one on, oldest at bit 0
    unsigned bitsleft = 0;            // valid bits in bitbuf; those above zero or the stream's own
};

} // namespace huffman::detail
