#pragma once

// Writing bits least significant first, as the data and code-bit areas hold them (FORMAT.md).
// Internal to the codec.

#include "HuffmanCodec.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace huffman::detail {

// Where a writer stands: the byte that holds the next bit, and the bits of that byte so far.
struct BitCursor {
    std::uint8_t* out;
    std::uint64_t pending = 0; // bits not yet past out, the oldest at bit 0; zero above count
    unsigned count = 0;        // valid bits in pending; below 8

    // One past the last byte holding a bit.
    std::uint8_t* end() const { return out + (count != 0); }
};

inline void store64(std::uint8_t* p, std::uint64_t v) {
    static_assert(std::endian::native == std::endian::little, "the bit writer stores little-endian words");
    std::memcpy(p, &v, sizeof v);
}

// Bits of any length appended least significant first. Used for the code-bit area and for
// codes too long for the grouped writer below.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    explicit BitWriter(const BitCursor& at) : out_(at.out), pending_(at.pending), count_(at.count) {}
    BitCursor cursor() const { return {out_, pending_, count_}; }

    // n <= 56; bits zero at and above n.
    void put(std::uint64_t bits, unsigned n) {
        pending_ |= bits << count_;
        count_ += n;
        store64(out_, pending_);
        out_ += count_ >> 3;
        pending_ >>= count_ & ~7u;
        count_ &= 7;
    }

    void putCode(const Code& code) {
        constexpr unsigned kPiece = 32;
        for (unsigned at = 0; at < code.length; at += kPiece) {
            const unsigned n = code.length - at < kPiece ? code.length - at : kPiece;
            const std::uint64_t piece = (code.words[at / 64] >> (at % 64)) & ((std::uint64_t{1} << n) - 1);
            put(piece, n);
        }
    }

    // One past the last byte holding a bit; the partial byte was already stored by put().
    std::uint8_t* end() const { return out_ + (count_ != 0); }

private:
    std::uint8_t* out_;
    std::uint64_t pending_ = 0; // bits not yet past out_, the oldest at bit 0; zero above count_
    unsigned count_ = 0;        // valid bits in pending_; below 8 between calls
};

// Codes of at most 56 bits. A group's positions follow from its lengths alone, so its shifts
// do not wait on one another; eight codes go in one 64-bit store when they fit (the common
// case), else four, else one at a time.
class GroupWriter {
public:
    GroupWriter(const BitCursor& at, const std::uint64_t* bits, const std::uint8_t* lengths)
        : out_(at.out), pending_(at.pending), count_(at.count), bits_(bits), lengths_(lengths) {}
    BitCursor cursor() const { return {out_, pending_, count_}; }

    template <int G> bool tryGroup(const std::uint8_t* p) {
        unsigned at[G + 1];
        at[0] = count_;
        for (int j = 0; j < G; ++j)
            at[j + 1] = at[j] + lengths_[p[j]];
        if (at[G] > 63)
            return false;
        std::uint64_t word = pending_;
        for (int j = 0; j < G; ++j)
            word |= bits_[p[j]] << at[j];
        store64(out_, word);
        out_ += at[G] >> 3;
        pending_ = word >> (at[G] & ~7u);
        count_ = at[G] & 7;
        return true;
    }

    void put(std::uint8_t b) {
        pending_ |= bits_[b] << count_;
        count_ += lengths_[b];
        store64(out_, pending_);
        out_ += count_ >> 3;
        pending_ >>= count_ & ~7u;
        count_ &= 7;
    }

    void putHalf(const std::uint8_t* p) {
        if (!tryGroup<4>(p))
            for (int j = 0; j < 4; ++j)
                put(p[j]);
    }

    std::uint8_t* end() const { return out_ + (count_ != 0); }

private:
    std::uint8_t* out_;
    std::uint64_t pending_ = 0; // bits not yet past out_, the oldest at bit 0; zero above count_
    unsigned count_ = 0;        // valid bits in pending_; below 8 between calls
    const std::uint64_t* bits_;
    const std::uint8_t* lengths_;
};

} // namespace huffman::detail
