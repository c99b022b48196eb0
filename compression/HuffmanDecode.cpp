#include "HuffmanCodec.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

// The decoder reproduces a literal walk of the rebuilt tree: from the root, one data bit at a
// time, a -1 link is an error, a node with a symbol (a leaf or, in a stream built by hand, an
// inner node) yields it and the walk restarts at the root, and it stops at N symbols. The lookup
// tables below are that walk precomputed for every pattern of the next kLookupBits bits.

namespace huffman {

namespace {

constexpr unsigned kLookupBits = 12;
// Longest code a decode that may start anywhere handles: one 64-bit load at any bit holds it.
constexpr unsigned kMaxSteppedCode = 56;
// A speculative decode marks every code start of its first kSyncWindowBits bits, then leaves a
// checkpoint every kCheckpointBits bits, for the decode before it to fall into step with.
constexpr std::uint64_t kSyncWindowBits = 4096;
constexpr std::uint64_t kCheckpointBits = 2048;
// Runs interleaved on one thread.
constexpr int kLanes = 4;
constexpr std::uint32_t kLookupSize = 1u << kLookupBits;
constexpr std::uint64_t kLookupMask = kLookupSize - 1;

// A table entry, 32 bits:
//   bits 0-5    bits consumed (the low bits, so that a shift by the entry consumes them)
//   bits 6-7    number of symbols, 1 to 3; 0 marks one of the two special entries below
//   bits 8-31   the symbols, the first in bits 8-15; unused symbol bytes are zero
// Special entries:
//   bit 31 set    the walk meets a -1 link at the consumed bit (an error if that bit exists)
//   bit 31 clear  no symbol within kLookupBits bits; bits 8-23 hold the node reached
constexpr unsigned kCountShift = 6;
constexpr std::uint32_t kCountMask = 3u << kCountShift;
constexpr unsigned kSymbolShift = 8;
constexpr std::uint32_t kErrorFlag = 1u << 31;

constexpr std::uint32_t symbolEntry(unsigned symbols, unsigned length, unsigned count) {
    return symbols << kSymbolShift | count << kCountShift | length;
}
constexpr unsigned entryLength(std::uint32_t e) {
    return e & 63u;
}
constexpr unsigned entryCount(std::uint32_t e) {
    return (e >> kCountShift) & 3u;
}

inline std::uint64_t load64(const std::uint8_t* p) {
    static_assert(std::endian::native == std::endian::little, "the bit reader loads little-endian words");
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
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

inline void store32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

[[noreturn]] void corrupt(const char* description) {
    fail(kDecodeSource, description);
}

class Decoder {
public:
    // Inserts the code of every value with a length, in ascending order, reading the code bits
    // from codes (checked by the caller to hold them all); throws when the pool runs out.
    Decoder(const std::uint8_t* codes, const std::uint8_t* lengths);

    int shortestCode() const { return shortest_; }

    // Builds the lookup tables; before any decoding.
    void buildTables();

    // Fills out[0, n) with the symbols whose codes start at data bit `start` on, reading the
    // data bits data[0, bytes), and returns the XOR of out[0, n). Writes nothing outside
    // out[0, n).
    std::uint8_t decode(const std::uint8_t* data, std::size_t bytes, std::uint64_t start, std::uint8_t* out,
                        std::size_t n) const;

    // A complete tree whose symbols all sit on leaves, no deeper than kMaxSteppedCode: every
    // bit pattern decodes, so a decode may start anywhere and still land in step.
    bool normal() const { return normal_; }
    // The greatest common divisor of the code lengths: every code boundary is a multiple of it.
    unsigned lengthGcd() const { return gcd_; }
    // Every code 8 bits long: each data byte is one symbol, substitution_[byte].
    bool bytewise() const { return bytewise_; }
    const std::uint8_t* substitution() const { return substitution_; }

    // One symbol of a normal code at data bit pos: its length, or 0 when its code runs past bits.
    unsigned stepLength(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos) const;
    // As many symbols as one lookup decides (1 to 3) when their codes end at most kLookupBits
    // bits on and within bits, else one; their number goes to symbols.
    unsigned stepMulti(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                       unsigned& symbols) const;

    // Symbols of a normal code whose codes start in [pos, stop) when a code starts at pos;
    // pos ends at the first code start at or past stop, or where a code would run past the
    // data. A checkpoint (position, symbols before it) is recorded every kCheckpointBits bits.
    std::uint64_t countTo(const std::uint8_t* data, std::size_t bytes, std::uint64_t& pos, std::uint64_t stop,
                          std::vector<std::pair<std::uint64_t, std::uint64_t>>& checkpoints) const;

    // Several independent runs on one thread, interleaved lookup by lookup so that their chains
    // of dependent table lookups overlap. Normal codes only; a run with nothing to do is fine.
    struct DecodeRun {
        std::uint64_t start = 0; // a true code start
        std::uint8_t* out = nullptr;
        std::size_t n = 0;    // symbols to write to out; their codes lie within the data
        std::uint8_t sum = 0; // result: the XOR of out[0, n)
    };
    struct CountRun {
        std::uint64_t pos = 0; // as for countTo
        std::uint64_t stop = 0;
        std::uint64_t count = 0; // result
        std::vector<std::pair<std::uint64_t, std::uint64_t>>* checkpoints = nullptr;
    };
    void decodeRuns(const std::uint8_t* data, std::size_t bytes, DecodeRun* runs) const;

    // Symbols of the codes that start in [pos, stop), written from out on, at most up to end;
    // pos and out advance. decodeSpans does kLanes spans interleaved as far as all have room
    // and leaves the rest to finishSpan, which returns false when a code runs past the data.
    struct Span {
        std::uint64_t pos = 0;
        std::uint64_t stop = 0;
        std::uint8_t* out = nullptr;
        std::uint8_t* end = nullptr;
    };
    void decodeSpans(const std::uint8_t* data, std::size_t bytes, Span* spans) const;
    bool finishSpan(const std::uint8_t* data, std::size_t bytes, Span& span) const;
    // One span on one chain as fast as decode, then finishSpan for its last bits.
    bool decodeSpan(const std::uint8_t* data, std::size_t bytes, Span& span) const;
    // One symbol of a normal code at pos, into symbol: its length, or 0 past the data.
    unsigned checkedSymbol(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                           std::uint8_t& symbol) const {
        const unsigned length = stepSymbol(data, bytes, pos, symbol);
        return pos + length <= std::uint64_t{bytes} * 8 ? length : 0;
    }
    void countRuns(const std::uint8_t* data, std::size_t bytes, CountRun* runs) const;

private:
    [[gnu::always_inline]] inline void decodeRunsBody(const std::uint8_t* data, std::size_t bytes,
                                                      DecodeRun* runs) const;
    [[gnu::always_inline]] inline void countRunsBody(const std::uint8_t* data, std::size_t bytes,
                                                     CountRun* runs) const;
    [[gnu::always_inline]] inline void decodeSpansBody(const std::uint8_t* data, std::size_t bytes,
                                                       Span* spans) const;
    void decodeSpansBaseline(const std::uint8_t* data, std::size_t bytes, Span* spans) const;
    [[gnu::always_inline]] inline bool decodeSpanBody(const std::uint8_t* data, std::size_t bytes,
                                                      Span& span) const;
    bool decodeSpanBaseline(const std::uint8_t* data, std::size_t bytes, Span& span) const;
#if defined(ZORVIX_HUFFMAN_BMI2)
    ZORVIX_HUFFMAN_TARGET_BMI2 void decodeSpansBmi2(const std::uint8_t* data, std::size_t bytes,
                                                    Span* spans) const;
    ZORVIX_HUFFMAN_TARGET_BMI2 bool decodeSpanBmi2(const std::uint8_t* data, std::size_t bytes,
                                                   Span& span) const;
#endif
    void decodeRunsBaseline(const std::uint8_t* data, std::size_t bytes, DecodeRun* runs) const;
    void countRunsBaseline(const std::uint8_t* data, std::size_t bytes, CountRun* runs) const;
#if defined(ZORVIX_HUFFMAN_BMI2)
    ZORVIX_HUFFMAN_TARGET_BMI2 void decodeRunsBmi2(const std::uint8_t* data, std::size_t bytes,
                                                   DecodeRun* runs) const;
    ZORVIX_HUFFMAN_TARGET_BMI2 void countRunsBmi2(const std::uint8_t* data, std::size_t bytes,
                                                  CountRun* runs) const;
#endif
    // The symbol of a normal code's code longer than one lookup, the bits w on, whose entry e
    // gives the node reached; its length goes to length.
    std::uint8_t longCode(std::uint64_t w, std::uint32_t e, unsigned& length) const {
        int node = static_cast<int>((e >> kSymbolShift) & 0xFFFF);
        length = kLookupBits;
        while (symbol_[node] < 0) {
            node = (w >> length) & 1u ? one_[node] : zero_[node];
            ++length;
        }
        return static_cast<std::uint8_t>(symbol_[node]);
    }
    // One symbol of a normal code at pos: its length, and the symbol.
    unsigned stepSymbol(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                        std::uint8_t& symbol) const;

    [[gnu::always_inline]] inline std::uint8_t decodeBody(const std::uint8_t* data, std::size_t bytes,
                                                          std::uint64_t start, std::uint8_t* out,
                                                          std::size_t n) const;
    std::uint8_t decodeBaseline(const std::uint8_t* data, std::size_t bytes, std::uint64_t start,
                                std::uint8_t* out, std::size_t n) const;
#if defined(ZORVIX_HUFFMAN_BMI2)
    ZORVIX_HUFFMAN_TARGET_BMI2 std::uint8_t decodeBmi2(const std::uint8_t* data, std::size_t bytes,
                                                       std::uint64_t start, std::uint8_t* out,
                                                       std::size_t n) const;
#endif
    void fillSingle(int node, unsigned depth, std::uint32_t path);
    void classify();
    std::uint8_t walkFrom(int node, const std::uint8_t* data, std::uint64_t bits, std::uint64_t& pos) const;
    std::uint8_t special(std::uint32_t e, const std::uint8_t* data, std::uint64_t bits,
                         std::uint64_t& pos) const;

    std::int16_t zero_[kNodePoolSize];
    std::int16_t one_[kNodePoolSize];
    std::int16_t symbol_[kNodePoolSize];
    int shortest_ = 0; // shortest code length, 0 when no value has a code
    int used_ = 1;     // nodes in use, node 0 the root
    bool normal_ = false;
    bool bytewise_ = false;
    unsigned gcd_ = 1;
    std::uint8_t substitution_[kSymbols] = {};
    std::uint32_t single_[kLookupSize]; // one symbol per entry: the exact, bit-checked path
    std::uint32_t multi_[kLookupSize];  // up to three symbols per entry: the fast path
};

Decoder::Decoder(const std::uint8_t* codes, const std::uint8_t* lengths) {
    zero_[0] = one_[0] = symbol_[0] = -1;
    int nextFree = 1;
    std::uint64_t bit = 0; // position in the code-bit area
    for (int v = 0; v < kSymbols; ++v) {
        const int length = lengths[v];
        if (length == 0)
            continue;
        int node = 0;
        for (int i = 0; i < length; ++i, ++bit) {
            const bool one = (codes[bit >> 3] >> (bit & 7)) & 1u;
            std::int16_t& link = one ? one_[node] : zero_[node];
            if (link == -1) {
                if (nextFree == kNodePoolSize)
                    corrupt(kTreeTooLargeDescription);
                zero_[nextFree] = one_[nextFree] = symbol_[nextFree] = -1;
                link = static_cast<std::int16_t>(nextFree++);
            }
            node = link;
        }
        symbol_[node] = static_cast<std::int16_t>(v);
        if (shortest_ == 0 || length < shortest_)
            shortest_ = length;
    }
    used_ = nextFree;
    classify();
}

void Decoder::classify() {
    // Every node either a leaf with a symbol or an inner node with both children.
    for (int i = 0; i < used_; ++i) {
        const bool leaf = zero_[i] == -1 && one_[i] == -1;
        if (leaf != (symbol_[i] >= 0) || (!leaf && (zero_[i] == -1 || one_[i] == -1)))
            return;
    }
    if (symbol_[0] >= 0)
        return;
    unsigned longest = 0;
    unsigned g = 0;
    bool allEight = true;
    struct Visit {
        int node;
        unsigned depth;
    };
    Visit stack[kNodePoolSize];
    int top = 0;
    stack[top++] = {0, 0};
    while (top > 0) {
        const Visit at = stack[--top];
        if (symbol_[at.node] >= 0) {
            longest = std::max(longest, at.depth);
            g = std::gcd(g, at.depth);
            allEight = allEight && at.depth == 8;
            continue;
        }
        stack[top++] = {zero_[at.node], at.depth + 1};
        stack[top++] = {one_[at.node], at.depth + 1};
    }
    if (longest > kMaxSteppedCode)
        return;
    normal_ = true;
    gcd_ = g;
    bytewise_ = allEight;
    if (bytewise_) {
        for (unsigned b = 0; b < 256; ++b) {
            int node = 0;
            for (unsigned i = 0; i < 8; ++i)
                node = (b >> i) & 1u ? one_[node] : zero_[node];
            substitution_[b] = static_cast<std::uint8_t>(symbol_[node]);
        }
    }
}

// Every pattern whose low `depth` bits are `path` starts with the walk to `node`.
void Decoder::fillSingle(int node, unsigned depth, std::uint32_t path) {
    const std::uint32_t step = 1u << depth;
    if (symbol_[node] >= 0) {
        const std::uint32_t e = symbolEntry(static_cast<unsigned>(symbol_[node]), depth, 1);
        for (std::uint32_t i = path; i < kLookupSize; i += step)
            single_[i] = e;
        return;
    }
    if (depth == kLookupBits) {
        single_[path] = static_cast<std::uint32_t>(node) << kSymbolShift | kLookupBits;
        return;
    }
    for (std::uint32_t b = 0; b < 2; ++b) {
        const int child = b ? one_[node] : zero_[node];
        const std::uint32_t childPath = path | b << depth;
        if (child == -1) {
            const std::uint32_t e = kErrorFlag | (depth + 1);
            for (std::uint32_t i = childPath; i < kLookupSize; i += step << 1)
                single_[i] = e;
        } else {
            fillSingle(child, depth + 1, childPath);
        }
    }
}

void Decoder::buildTables() {
    fillSingle(0, 0, 0);
    for (std::uint32_t i = 0; i < kLookupSize; ++i) {
        std::uint32_t e = single_[i];
        if ((e & kCountMask) == 0) {
            multi_[i] = e;
            continue;
        }
        unsigned symbols = e >> kSymbolShift;
        unsigned used = entryLength(e);
        unsigned count = 1;
        // The bits above kLookupBits - used are not part of the pattern: a further symbol
        // counts only if it is decided by the bits that are.
        while (count < 3 && used < kLookupBits) {
            const std::uint32_t next = single_[i >> used];
            if ((next & kCountMask) == 0 || used + entryLength(next) > kLookupBits)
                break;
            symbols |= (next >> kSymbolShift) << (8 * count);
            used += entryLength(next);
            ++count;
        }
        multi_[i] = symbolEntry(symbols, used, count);
    }
}

// Continues the walk bit by bit from node at data bit pos; codes this long are rare.
std::uint8_t Decoder::walkFrom(int node, const std::uint8_t* data, std::uint64_t bits,
                               std::uint64_t& pos) const {
    for (;;) {
        if (pos >= bits)
            corrupt(kDataTooShortDescription);
        const bool one = (data[pos >> 3] >> (pos & 7)) & 1u;
        ++pos;
        node = one ? one_[node] : zero_[node];
        if (node == -1)
            corrupt(kNoSuchCodeDescription);
        if (symbol_[node] >= 0)
            return static_cast<std::uint8_t>(symbol_[node]);
    }
}

// A special entry met at data bit pos: throws, or decodes the long code and advances pos.
std::uint8_t Decoder::special(std::uint32_t e, const std::uint8_t* data, std::uint64_t bits,
                              std::uint64_t& pos) const {
    if (pos + entryLength(e) > bits)
        corrupt(kDataTooShortDescription);
    if (e & kErrorFlag)
        corrupt(kNoSuchCodeDescription);
    pos += kLookupBits;
    return walkFrom(static_cast<int>((e >> kSymbolShift) & 0xFFFF), data, bits, pos);
}

inline std::uint8_t Decoder::decodeBody(const std::uint8_t* data, std::size_t bytes, std::uint64_t start,
                                        std::uint8_t* out, std::size_t n) const {
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    const std::uint8_t* const inEnd = data + bytes;
    std::uint8_t* const outEnd = out + n;
    const std::uint32_t* const table = multi_;
    std::uint32_t checksum = 0; // XOR of the symbol words stored; its four bytes XOR to the checksum

    // Fast loop: every bit in bitbuf was loaded from the stream, so no entry needs a bounds
    // check, and 16 bytes of room remain for one refill's four lookups, whose 4-byte stores
    // then end at least 3 bytes before outEnd.
    const std::uint8_t* in = data + (start >> 3);
    std::uint64_t bitbuf = 0;  // stream bits from the next unread one on, oldest at bit 0
    unsigned bitsleft = 0;     // valid bits in bitbuf; those above are zero or already the stream's
    std::uint64_t pos = start; // data bits consumed, once out of the fast loop
    std::uint32_t e;
    if (inEnd - in >= 8) {
        bitbuf = load64(in) >> (pos & 7);
        bitsleft = 56 - static_cast<unsigned>(pos & 7);
        in += 7;
    } else {
        // Straight to the last bytes; in and bitsleft still tell where start is.
        in += 1;
        bitsleft = 8 - static_cast<unsigned>(pos & 7);
    }
    for (;;) {
        if (inEnd - in < 8 || outEnd - out < 16) {
            pos = static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
            break;
        }
        bitbuf |= load64(in) << bitsleft;
        in += (63 - bitsleft) >> 3;
        bitsleft |= 56;
#define ZORVIX_LOOKUP()                                                                                      \
    e = table[bitbuf & kLookupMask];                                                                         \
    if ((e & kCountMask) == 0)                                                                               \
        goto special_entry;                                                                                  \
    store32(out, e >> kSymbolShift);                                                                         \
    checksum ^= e;                                                                                           \
    out += entryCount(e);                                                                                    \
    bitbuf >>= entryLength(e);                                                                               \
    bitsleft -= entryLength(e);
        ZORVIX_LOOKUP()
        ZORVIX_LOOKUP()
        ZORVIX_LOOKUP()
        ZORVIX_LOOKUP()
#undef ZORVIX_LOOKUP
        continue;
    special_entry : {
        pos = static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
        const std::uint8_t symbol = special(e, data, bits, pos);
        *out++ = symbol;
        checksum ^= std::uint32_t{symbol} << kSymbolShift;
        in = data + (pos >> 3);
        if (inEnd - in < 8)
            break;
        bitbuf = load64(in) >> (pos & 7);
        bitsleft = 56 - static_cast<unsigned>(pos & 7);
        in += 7;
    }
    }

    // The last bytes, one symbol at a time, checking every bit against the end of the data.
    while (out < outEnd) {
        const std::uint64_t at = pos >> 3;
        std::uint32_t window = 0;
        for (unsigned i = 0; i < 3 && at + i < bytes; ++i)
            window |= std::uint32_t{data[at + i]} << (8 * i);
        e = single_[(window >> (pos & 7)) & kLookupMask];
        std::uint8_t symbol;
        if ((e & kCountMask) == 0) {
            symbol = special(e, data, bits, pos);
        } else {
            if (pos + entryLength(e) > bits)
                corrupt(kDataTooShortDescription);
            symbol = static_cast<std::uint8_t>(e >> kSymbolShift);
            pos += entryLength(e);
        }
        *out++ = symbol;
        checksum ^= std::uint32_t{symbol} << kSymbolShift;
    }
    checksum >>= kSymbolShift;
    return static_cast<std::uint8_t>(checksum ^ checksum >> 8 ^ checksum >> 16);
}

std::uint8_t Decoder::decode(const std::uint8_t* data, std::size_t bytes, std::uint64_t start,
                             std::uint8_t* out, std::size_t n) const {
    if (bytewise_ && start % 8 == 0 && bytes - start / 8 >= n) {
        const std::uint8_t* in = data + start / 8;
        std::uint8_t x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = substitution_[in[i]];
            x ^= out[i];
        }
        return x;
    }
#if defined(ZORVIX_HUFFMAN_BMI2)
    if (useBmi2())
        return decodeBmi2(data, bytes, start, out, n);
#endif
    return decodeBaseline(data, bytes, start, out, n);
}

std::uint8_t Decoder::decodeBaseline(const std::uint8_t* data, std::size_t bytes, std::uint64_t start,
                                     std::uint8_t* out, std::size_t n) const {
    return decodeBody(data, bytes, start, out, n);
}

#if defined(ZORVIX_HUFFMAN_BMI2)
ZORVIX_HUFFMAN_TARGET_BMI2 std::uint8_t Decoder::decodeBmi2(const std::uint8_t* data, std::size_t bytes,
                                                            std::uint64_t start, std::uint8_t* out,
                                                            std::size_t n) const {
    return decodeBody(data, bytes, start, out, n);
}
#endif

unsigned Decoder::stepLength(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos) const {
    const std::uint64_t w = peek(data, bytes, pos);
    const std::uint32_t e = single_[w & kLookupMask];
    unsigned length;
    if ((e & kCountMask) != 0)
        length = entryLength(e);
    else
        longCode(w, e, length);
    return pos + length <= std::uint64_t{bytes} * 8 ? length : 0;
}

unsigned Decoder::stepMulti(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                            unsigned& symbols) const {
    const std::uint32_t e = multi_[peek(data, bytes, pos) & kLookupMask];
    if ((e & kCountMask) != 0 && pos + entryLength(e) <= std::uint64_t{bytes} * 8) {
        symbols = entryCount(e);
        return entryLength(e);
    }
    symbols = 1;
    return stepLength(data, bytes, pos);
}

std::uint64_t Decoder::countTo(const std::uint8_t* data, std::size_t bytes, std::uint64_t& pos,
                               std::uint64_t stop,
                               std::vector<std::pair<std::uint64_t, std::uint64_t>>& checkpoints) const {
    std::uint64_t count = 0;
    std::uint64_t nextCheckpoint = pos + kCheckpointBits;
    const std::uint8_t* const inEnd = data + bytes;
    const std::uint8_t* in = data + (pos >> 3);
    // The fast loop of decodeBody without the stores, while four lookups stay before stop.
    if (pos < stop && inEnd - in >= 8) {
        std::uint64_t bitbuf = load64(in) >> (pos & 7);
        unsigned bitsleft = 56 - static_cast<unsigned>(pos & 7);
        in += 7;
        for (;;) {
            const std::uint64_t at = static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
            if (at + 4 * kLookupBits > stop || inEnd - in < 8) {
                pos = at;
                break;
            }
            if (at >= nextCheckpoint) {
                checkpoints.emplace_back(at, count);
                nextCheckpoint = at + kCheckpointBits;
            }
            bitbuf |= load64(in) << bitsleft;
            in += (63 - bitsleft) >> 3;
            bitsleft |= 56;
            std::uint32_t e;
#define ZORVIX_COUNT()                                                                                       \
    e = multi_[bitbuf & kLookupMask];                                                                        \
    if ((e & kCountMask) == 0)                                                                               \
        goto long_code;                                                                                      \
    count += entryCount(e);                                                                                  \
    bitbuf >>= entryLength(e);                                                                               \
    bitsleft -= entryLength(e);
            ZORVIX_COUNT()
            ZORVIX_COUNT()
            ZORVIX_COUNT()
            ZORVIX_COUNT()
#undef ZORVIX_COUNT
            continue;
        long_code : {
            pos = static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
            const unsigned length = stepLength(data, bytes, pos);
            if (length == 0)
                return count;
            pos += length;
            ++count;
            in = data + (pos >> 3);
            if (inEnd - in < 8)
                break;
            bitbuf = load64(in) >> (pos & 7);
            bitsleft = 56 - static_cast<unsigned>(pos & 7);
            in += 7;
        }
        }
    }
    // Near stop, lookups that cannot reach past it, then single symbols.
    while (pos < stop) {
        unsigned symbols = 1;
        const unsigned length =
            pos + kLookupBits <= stop ? stepMulti(data, bytes, pos, symbols) : stepLength(data, bytes, pos);
        if (length == 0)
            return count;
        pos += length;
        count += symbols;
    }
    return count;
}

unsigned Decoder::stepSymbol(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                             std::uint8_t& symbol) const {
    const std::uint64_t w = peek(data, bytes, pos);
    const std::uint32_t e = single_[w & kLookupMask];
    if ((e & kCountMask) != 0) {
        symbol = static_cast<std::uint8_t>(e >> kSymbolShift);
        return entryLength(e);
    }
    unsigned length;
    symbol = longCode(w, e, length);
    return length;
}

// XOR of p[0, n), eight bytes at a time.
std::uint8_t xorBytes(const std::uint8_t* p, std::size_t n) {
    std::uint64_t x = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        x ^= load64(p + i);
    for (; i < n; ++i)
        x ^= p[i];
    x ^= x >> 32;
    x ^= x >> 16;
    x ^= x >> 8;
    return static_cast<std::uint8_t>(x);
}

// One round robin of the lanes (w0-w3 loaded at pos0-pos3, then four lookups a lane into
// out0-out3), shared by the interleaved decodes; macros keep each lane's state a named local.
#define ZORVIX_LOAD_LANES()                                                                                  \
    std::uint64_t w0 = load64(data + (pos0 >> 3)) >> (pos0 & 7);                                             \
    std::uint64_t w1 = load64(data + (pos1 >> 3)) >> (pos1 & 7);                                             \
    std::uint64_t w2 = load64(data + (pos2 >> 3)) >> (pos2 & 7);                                             \
    std::uint64_t w3 = load64(data + (pos3 >> 3)) >> (pos3 & 7);
#define ZORVIX_DECODE_LANE(L)                                                                                \
    {                                                                                                        \
        const std::uint32_t e = table[w##L & kLookupMask];                                                   \
        if ((e & kCountMask) != 0) [[likely]] {                                                              \
            store32(out##L, e >> kSymbolShift);                                                              \
            out##L += entryCount(e);                                                                         \
            w##L >>= entryLength(e);                                                                         \
            pos##L += entryLength(e);                                                                        \
        } else {                                                                                             \
            std::uint8_t symbol;                                                                             \
            pos##L += stepSymbol(data, bytes, pos##L, symbol);                                               \
            *out##L++ = symbol;                                                                              \
            w##L = peek(data, bytes, pos##L);                                                                \
        }                                                                                                    \
    }
#define ZORVIX_DECODE_ROUND()                                                                                \
    ZORVIX_DECODE_LANE(0) ZORVIX_DECODE_LANE(1) ZORVIX_DECODE_LANE(2) ZORVIX_DECODE_LANE(3)
#define ZORVIX_DECODE_LANES()                                                                                \
    ZORVIX_LOAD_LANES()                                                                                      \
    ZORVIX_DECODE_ROUND()                                                                                    \
    ZORVIX_DECODE_ROUND()                                                                                    \
    ZORVIX_DECODE_ROUND()                                                                                    \
    ZORVIX_DECODE_ROUND()

// Each round reloads every run's next 57 or more bits at its position and makes four lookups
// per run, at most 48 bits and 12 symbols, so no bits run out and no store (4 bytes at out)
// reaches the last 3 bytes of the run's output before the run finishes on its own. The runs'
// state is spelled out lane by lane so that it stays in registers; the checksum is taken
// over the output afterwards.
inline void Decoder::decodeRunsBody(const std::uint8_t* data, std::size_t bytes, DecodeRun* runs) const {
    static_assert(kLanes == 4, "the lanes are spelled out below");
    const std::uint32_t* const table = multi_;
    std::uint64_t pos0 = runs[0].start, pos1 = runs[1].start, pos2 = runs[2].start, pos3 = runs[3].start;
    std::uint8_t* out0 = runs[0].out;
    std::uint8_t* out1 = runs[1].out;
    std::uint8_t* out2 = runs[2].out;
    std::uint8_t* out3 = runs[3].out;
    std::uint8_t* const end0 = runs[0].out + runs[0].n;
    std::uint8_t* const end1 = runs[1].out + runs[1].n;
    std::uint8_t* const end2 = runs[2].out + runs[2].n;
    std::uint8_t* const end3 = runs[3].out + runs[3].n;
    const std::uint64_t lastLoad = bytes >= 8 ? (std::uint64_t{bytes} - 8) * 8 : 0;
    auto room = [&](std::uint64_t pos, const std::uint8_t* out, const std::uint8_t* end) {
        return bytes >= 8 && pos <= lastLoad && end - out >= 16;
    };
    while (room(pos0, out0, end0) && room(pos1, out1, end1) && room(pos2, out2, end2) &&
           room(pos3, out3, end3)) {
        ZORVIX_DECODE_LANES()
    }
    const std::uint64_t pos[kLanes] = {pos0, pos1, pos2, pos3};
    std::uint8_t* const out[kLanes] = {out0, out1, out2, out3};
    for (int l = 0; l < kLanes; ++l) {
        decodeBody(data, bytes, pos[l], out[l], static_cast<std::size_t>(runs[l].out + runs[l].n - out[l]));
        runs[l].sum = xorBytes(runs[l].out, runs[l].n);
    }
}

inline void Decoder::countRunsBody(const std::uint8_t* data, std::size_t bytes, CountRun* runs) const {
    static_assert(kLanes == 4, "the lanes are spelled out below");
    const std::uint32_t* const table = multi_;
    std::uint64_t pos0 = runs[0].pos, pos1 = runs[1].pos, pos2 = runs[2].pos, pos3 = runs[3].pos;
    std::uint64_t count0 = 0, count1 = 0, count2 = 0, count3 = 0;
    std::uint64_t next[kLanes];
    for (int l = 0; l < kLanes; ++l)
        next[l] = runs[l].pos + kCheckpointBits;
    const std::uint64_t lastLoad = bytes >= 8 ? (std::uint64_t{bytes} - 8) * 8 : 0;
    auto room = [&](std::uint64_t pos, const CountRun& run) {
        return bytes >= 8 && pos <= lastLoad && pos + 4 * kLookupBits <= run.stop;
    };
    auto checkpoint = [&](int l, std::uint64_t pos, std::uint64_t count) {
        if (pos >= next[l]) {
            runs[l].checkpoints->emplace_back(pos, count);
            next[l] = pos + kCheckpointBits;
        }
    };
    bool ranOut = false;
    while (!ranOut && room(pos0, runs[0]) && room(pos1, runs[1]) && room(pos2, runs[2]) &&
           room(pos3, runs[3])) {
        checkpoint(0, pos0, count0);
        checkpoint(1, pos1, count1);
        checkpoint(2, pos2, count2);
        checkpoint(3, pos3, count3);
        ZORVIX_LOAD_LANES()
        // A code running past the data ends the round robin; countTo below ends that run.
#define ZORVIX_LANE(L)                                                                                       \
    if (!ranOut) {                                                                                           \
        const std::uint32_t e = table[w##L & kLookupMask];                                                   \
        if ((e & kCountMask) != 0) [[likely]] {                                                              \
            count##L += entryCount(e);                                                                       \
            w##L >>= entryLength(e);                                                                         \
            pos##L += entryLength(e);                                                                        \
        } else {                                                                                             \
            const unsigned length = stepLength(data, bytes, pos##L);                                         \
            ranOut = length == 0;                                                                            \
            pos##L += length;                                                                                \
            count##L += !ranOut;                                                                             \
            w##L = peek(data, bytes, pos##L);                                                                \
        }                                                                                                    \
    }
#define ZORVIX_ROUND() ZORVIX_LANE(0) ZORVIX_LANE(1) ZORVIX_LANE(2) ZORVIX_LANE(3)
        ZORVIX_ROUND()
        ZORVIX_ROUND()
        ZORVIX_ROUND()
        ZORVIX_ROUND()
#undef ZORVIX_ROUND
#undef ZORVIX_LANE
    }
    const std::uint64_t pos[kLanes] = {pos0, pos1, pos2, pos3};
    const std::uint64_t count[kLanes] = {count0, count1, count2, count3};
    for (int l = 0; l < kLanes; ++l) {
        std::uint64_t at = pos[l];
        const std::size_t first = runs[l].checkpoints->size();
        const std::uint64_t rest = countTo(data, bytes, at, runs[l].stop, *runs[l].checkpoints);
        for (std::size_t i = first; i < runs[l].checkpoints->size(); ++i)
            (*runs[l].checkpoints)[i].second += count[l];
        runs[l].pos = at;
        runs[l].count = count[l] + rest;
    }
}

void Decoder::decodeRunsBaseline(const std::uint8_t* data, std::size_t bytes, DecodeRun* runs) const {
    decodeRunsBody(data, bytes, runs);
}

void Decoder::countRunsBaseline(const std::uint8_t* data, std::size_t bytes, CountRun* runs) const {
    countRunsBody(data, bytes, runs);
}

#if defined(ZORVIX_HUFFMAN_BMI2)
ZORVIX_HUFFMAN_TARGET_BMI2 void Decoder::decodeRunsBmi2(const std::uint8_t* data, std::size_t bytes,
                                                        DecodeRun* runs) const {
    decodeRunsBody(data, bytes, runs);
}

ZORVIX_HUFFMAN_TARGET_BMI2 void Decoder::countRunsBmi2(const std::uint8_t* data, std::size_t bytes,
                                                       CountRun* runs) const {
    countRunsBody(data, bytes, runs);
}
#endif

void Decoder::decodeRuns(const std::uint8_t* data, std::size_t bytes, DecodeRun* runs) const {
#if defined(ZORVIX_HUFFMAN_BMI2)
    if (useBmi2())
        return decodeRunsBmi2(data, bytes, runs);
#endif
    decodeRunsBaseline(data, bytes, runs);
}

void Decoder::countRuns(const std::uint8_t* data, std::size_t bytes, CountRun* runs) const {
#if defined(ZORVIX_HUFFMAN_BMI2)
    if (useBmi2())
        return countRunsBmi2(data, bytes, runs);
#endif
    countRunsBaseline(data, bytes, runs);
}

// As decodeRunsBody, bounded by each span's stop bit as well as by its room for output.
inline void Decoder::decodeSpansBody(const std::uint8_t* data, std::size_t bytes, Span* spans) const {
    static_assert(kLanes == 4, "the lanes are spelled out below");
    const std::uint32_t* const table = multi_;
    std::uint64_t pos0 = spans[0].pos, pos1 = spans[1].pos, pos2 = spans[2].pos, pos3 = spans[3].pos;
    std::uint8_t* out0 = spans[0].out;
    std::uint8_t* out1 = spans[1].out;
    std::uint8_t* out2 = spans[2].out;
    std::uint8_t* out3 = spans[3].out;
    // A round's four lookups of one lane start before stop but may each be a long code that
    // runs on past it: all of them must lie within the data, which the round does not check.
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    constexpr std::uint64_t kRoundBits = 4 * kMaxSteppedCode;
    auto room = [&](std::uint64_t pos, const std::uint8_t* out, const Span& span) {
        return bits >= kRoundBits && pos <= bits - kRoundBits && pos + 4 * kLookupBits <= span.stop &&
               span.end - out >= 16;
    };
    while (room(pos0, out0, spans[0]) && room(pos1, out1, spans[1]) && room(pos2, out2, spans[2]) &&
           room(pos3, out3, spans[3])) {
        ZORVIX_DECODE_LANES()
    }
    spans[0].pos = pos0;
    spans[1].pos = pos1;
    spans[2].pos = pos2;
    spans[3].pos = pos3;
    spans[0].out = out0;
    spans[1].out = out1;
    spans[2].out = out2;
    spans[3].out = out3;
}

#undef ZORVIX_DECODE_LANES
#undef ZORVIX_DECODE_ROUND
#undef ZORVIX_DECODE_LANE
#undef ZORVIX_LOAD_LANES

void Decoder::decodeSpansBaseline(const std::uint8_t* data, std::size_t bytes, Span* spans) const {
    decodeSpansBody(data, bytes, spans);
}

#if defined(ZORVIX_HUFFMAN_BMI2)
ZORVIX_HUFFMAN_TARGET_BMI2 void Decoder::decodeSpansBmi2(const std::uint8_t* data, std::size_t bytes,
                                                         Span* spans) const {
    decodeSpansBody(data, bytes, spans);
}
#endif

void Decoder::decodeSpans(const std::uint8_t* data, std::size_t bytes, Span* spans) const {
#if defined(ZORVIX_HUFFMAN_BMI2)
    if (useBmi2())
        return decodeSpansBmi2(data, bytes, spans);
#endif
    decodeSpansBaseline(data, bytes, spans);
}

bool Decoder::finishSpan(const std::uint8_t* data, std::size_t bytes, Span& span) const {
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    while (span.pos < span.stop && span.out < span.end) {
        // A lookup whose codes all start before stop and whose 4-byte store fits, else one code.
        if (span.pos + kLookupBits <= span.stop && span.end - span.out >= 4) {
            const std::uint32_t e = multi_[peek(data, bytes, span.pos) & kLookupMask];
            if ((e & kCountMask) != 0 && span.pos + entryLength(e) <= bits) {
                store32(span.out, e >> kSymbolShift);
                span.out += entryCount(e);
                span.pos += entryLength(e);
                continue;
            }
        }
        std::uint8_t symbol;
        const unsigned length = checkedSymbol(data, bytes, span.pos, symbol);
        if (length == 0)
            return false;
        span.pos += length;
        *span.out++ = symbol;
    }
    return true;
}

// The fast loop of decodeBody, bounded by the span's stop bit instead of a symbol count.
inline bool Decoder::decodeSpanBody(const std::uint8_t* data, std::size_t bytes, Span& span) const {
    const std::uint8_t* const inEnd = data + bytes;
    const std::uint32_t* const table = multi_;
    const std::uint64_t stop = span.stop;
    std::uint8_t* const end = span.end;
    std::uint8_t* out = span.out;
    std::uint64_t pos = span.pos;
    const std::uint8_t* in = data + (pos >> 3);
    if (pos < stop && inEnd - in >= 8) {
        std::uint64_t bitbuf = load64(in) >> (pos & 7);
        unsigned bitsleft = 56 - static_cast<unsigned>(pos & 7);
        in += 7;
        for (;;) {
            const std::uint64_t at = static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
            if (at + 4 * kLookupBits > stop || inEnd - in < 8 || end - out < 16) {
                pos = at;
                break;
            }
            bitbuf |= load64(in) << bitsleft;
            in += (63 - bitsleft) >> 3;
            bitsleft |= 56;
            std::uint32_t e;
#define ZORVIX_LOOKUP()                                                                                      \
    e = table[bitbuf & kLookupMask];                                                                         \
    if ((e & kCountMask) == 0)                                                                               \
        goto long_code;                                                                                      \
    store32(out, e >> kSymbolShift);                                                                         \
    out += entryCount(e);                                                                                    \
    bitbuf >>= entryLength(e);                                                                               \
    bitsleft -= entryLength(e);
            ZORVIX_LOOKUP()
            ZORVIX_LOOKUP()
            ZORVIX_LOOKUP()
            ZORVIX_LOOKUP()
#undef ZORVIX_LOOKUP
            continue;
        long_code : {
            pos = static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
            std::uint8_t symbol;
            const unsigned length = checkedSymbol(data, bytes, pos, symbol);
            if (length == 0) {
                span.pos = pos;
                span.out = out;
                return false;
            }
            pos += length;
            *out++ = symbol;
            in = data + (pos >> 3);
            if (inEnd - in < 8)
                break;
            bitbuf = load64(in) >> (pos & 7);
            bitsleft = 56 - static_cast<unsigned>(pos & 7);
            in += 7;
        }
        }
    }
    span.pos = pos;
    span.out = out;
    return finishSpan(data, bytes, span);
}

bool Decoder::decodeSpanBaseline(const std::uint8_t* data, std::size_t bytes, Span& span) const {
    return decodeSpanBody(data, bytes, span);
}

#if defined(ZORVIX_HUFFMAN_BMI2)
ZORVIX_HUFFMAN_TARGET_BMI2 bool Decoder::decodeSpanBmi2(const std::uint8_t* data, std::size_t bytes,
                                                        Span& span) const {
    return decodeSpanBody(data, bytes, span);
}
#endif

bool Decoder::decodeSpan(const std::uint8_t* data, std::size_t bytes, Span& span) const {
#if defined(ZORVIX_HUFFMAN_BMI2)
    if (useBmi2())
        return decodeSpanBmi2(data, bytes, span);
#endif
    return decodeSpanBaseline(data, bytes, span);
}

// One thread, four lanes, one pass: of every four consecutive spans the first starts at a true
// code start and is decoded straight into the output; the other three are decoded as if a code
// started at their beginning into small local buffers, their code starts over the first
// kSpanMarkBits noted. The true decode is then carried one code at a time into the next span
// until it meets a noted start: from there the local symbols are the true ones and are copied.
// A span not met within its noted bits is decoded from the true decode instead, on one chain.
// Where spans are not met (a long periodic run keeps a decode out of phase for megabytes) the
// lanes' work is lost, so after such a round the next rounds' bits go to the single chain, twice
// as many each time up to kMaxPlainRounds, until a round of lanes meets all its spans again.
// False when a code runs past the data: the caller then decodes on one chain and reports what
// that finds. Decodes from bit 0 into out until n symbols or until too little data is left for
// a round of spans; pos and done say where it stopped.
constexpr std::uint64_t kSpanBits = std::uint64_t{1} << 17;
constexpr std::uint64_t kSpanMarkBits = 256;
constexpr std::uint64_t kMaxPlainRounds = 64;

bool decodeLanesOneThread(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint8_t* out,
                          std::size_t n, std::uint64_t spanBits, std::uint64_t& pos, std::size_t& done) {
    const std::uint64_t markBits = std::min(kSpanMarkBits, spanBits / 2);
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    const std::uint64_t roundBits = kLanes * spanBits;
    pos = 0;
    done = 0;
    if (bits < roundBits + spanBits)
        return true;
    const std::uint64_t g = d.lengthGcd();
    const std::size_t capacity =
        static_cast<std::size_t>((spanBits + 64) / static_cast<unsigned>(d.shortestCode())) + 64;
    std::vector<std::uint8_t> local[kLanes - 1];
    struct Mark {
        std::uint64_t pos;
        std::size_t index;
    };
    std::vector<Mark> marks[kLanes - 1];
    for (auto& buffer : local)
        buffer.resize(capacity);
    std::uint64_t plainRounds = 0; // rounds' worth of bits for the single chain, before the next lanes
    std::uint64_t backOff = 1;
    while (done < n && pos + roundBits + spanBits <= bits) {
        if (plainRounds > 0) {
            Decoder::Span plain{pos, std::min(pos + plainRounds * roundBits, bits - spanBits), out + done,
                                out + n};
            if (!d.decodeSpan(data, bytes, plain))
                return false;
            done = static_cast<std::size_t>(plain.out - out);
            pos = plain.pos;
            plainRounds = 0;
            continue;
        }
        std::uint64_t start[kLanes + 1];
        start[0] = pos;
        for (int k = 1; k <= kLanes; ++k)
            start[k] = (pos + static_cast<std::uint64_t>(k) * spanBits) / g * g;
        Decoder::Span spans[kLanes];
        spans[0] = {start[0], start[1], out + done, out + n};
        for (int k = 1; k < kLanes; ++k) {
            std::vector<Mark>& m = marks[k - 1];
            m.clear();
            std::uint64_t at = start[k];
            std::size_t index = 0;
            while (at < start[k] + markBits) {
                std::uint8_t symbol;
                const unsigned length = d.checkedSymbol(data, bytes, at, symbol);
                if (length == 0)
                    return false;
                m.push_back({at, index});
                local[k - 1][index++] = symbol;
                at += length;
            }
            spans[k] = {at, start[k + 1], local[k - 1].data() + index, local[k - 1].data() + capacity};
        }
        d.decodeSpans(data, bytes, spans);
        for (Decoder::Span& span : spans)
            if (!d.decodeSpan(data, bytes, span))
                return false;
        done = static_cast<std::size_t>(spans[0].out - out);
        std::uint64_t p = spans[0].pos;
        bool missed = false;
        for (int k = 1; k < kLanes && done < n; ++k) {
            const std::vector<Mark>& m = marks[k - 1];
            std::size_t j = 0;
            for (;;) {
                while (j < m.size() && m[j].pos < p)
                    ++j;
                if (j < m.size() && m[j].pos == p) {
                    // In step: the span's own symbols from here on are the true ones.
                    const std::uint8_t* from = local[k - 1].data() + m[j].index;
                    const auto count =
                        std::min<std::size_t>(static_cast<std::size_t>(spans[k].out - from), n - done);
                    std::memcpy(out + done, from, count);
                    done += count;
                    p = spans[k].pos;
                    break;
                }
                if (j == m.size()) {
                    missed = true;
                    Decoder::Span rest{p, start[k + 1], out + done, out + n};
                    if (!d.decodeSpan(data, bytes, rest))
                        return false;
                    done = static_cast<std::size_t>(rest.out - out);
                    p = rest.pos;
                    break;
                }
                if (done == n)
                    break;
                std::uint8_t symbol;
                const unsigned length = d.checkedSymbol(data, bytes, p, symbol);
                if (length == 0)
                    return false;
                out[done++] = symbol;
                p += length;
            }
        }
        pos = p;
        if (missed) {
            plainRounds = backOff;
            backOff = std::min(backOff * 2, kMaxPlainRounds);
        } else {
            backOff = 1;
        }
    }
    return true;
}

// Below this many data bytes one thread unpacks faster than several can start.
constexpr std::size_t kParallelMinData = std::size_t{1} << 19;
constexpr unsigned kParallelMinThreads = 3;
// Below this one thread decodes on one chain.
constexpr std::size_t kLanesMinData = std::size_t{1} << 16;
constexpr std::size_t kSegmentsPerThread = 16;
constexpr std::uint64_t kMinSegmentBits = std::uint64_t{1} << 16;

// One stretch of the data bits, decoded as if a code started at its beginning.
struct Segment {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;   // the next segment's begin
    std::uint64_t exit = 0;  // the first code start at or past end; below end if a code ran past the data
    std::uint64_t count = 0; // codes that start in [begin, end)
    std::vector<std::uint64_t> marks; // bit i: a code starts at begin + i, within the sync window
    std::vector<std::pair<std::uint64_t, std::uint64_t>> checkpoints; // (code start, codes before it)

    std::uint64_t windowEnd() const { return std::min(begin + kSyncWindowBits, end); }
    bool marked(std::uint64_t p) const {
        const std::uint64_t d = p - begin;
        return (marks[d / 64] >> (d % 64)) & 1u;
    }
    std::uint64_t marksBefore(std::uint64_t p) const {
        const std::uint64_t d = p - begin;
        std::uint64_t n = 0;
        for (std::uint64_t w = 0; w < d / 64; ++w)
            n += static_cast<std::uint64_t>(std::popcount(marks[w]));
        if (d % 64 != 0)
            n += static_cast<std::uint64_t>(
                std::popcount(marks[d / 64] & ((std::uint64_t{1} << (d % 64)) - 1)));
        return n;
    }
};

// Marks the code starts of the sync window one code at a time; false when a code runs past the
// data there (the segment's exit then says where).
bool mark(const Decoder& d, const std::uint8_t* data, std::size_t bytes, Segment& g, std::uint64_t& pos) {
    pos = g.begin;
    const std::uint64_t window = g.windowEnd();
    g.marks.assign((window - g.begin + 63) / 64, 0);
    while (pos < window) {
        const unsigned length = d.stepLength(data, bytes, pos);
        if (length == 0) {
            g.exit = pos;
            return false;
        }
        const std::uint64_t at = pos - g.begin;
        g.marks[at / 64] |= std::uint64_t{1} << (at % 64);
        pos += length;
        ++g.count;
    }
    return true;
}

// Scans up to kLanes segments, the rest of each after its window counted interleaved.
void scan(const Decoder& d, const std::uint8_t* data, std::size_t bytes, Segment* group, std::size_t size) {
    Decoder::CountRun runs[kLanes];
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spare[kLanes];
    bool counting[kLanes] = {};
    int real = -1;
    for (std::size_t l = 0; l < size; ++l) {
        counting[l] = mark(d, data, bytes, group[l], runs[l].pos);
        if (counting[l]) {
            runs[l].stop = group[l].end;
            runs[l].checkpoints = &group[l].checkpoints;
            real = static_cast<int>(l);
        }
    }
    if (real < 0)
        return;
    // Lanes without a segment of their own repeat one that has, into spare checkpoints.
    for (int l = 0; l < kLanes; ++l) {
        if (static_cast<std::size_t>(l) < size && counting[l])
            continue;
        runs[l] = runs[real];
        runs[l].checkpoints = &spare[l];
    }
    d.countRuns(data, bytes, runs);
    for (std::size_t l = 0; l < size; ++l) {
        if (!counting[l])
            continue;
        for (std::size_t i = 0; i < group[l].checkpoints.size(); ++i)
            group[l].checkpoints[i].second += group[l].count;
        group[l].count += runs[l].count;
        group[l].exit = runs[l].pos;
    }
}

// What the decode of one segment, carried on past its end, says about the segments after it,
// should that decode be the true one: their true first code starts and code counts.
struct Verdict {
    struct Truth {
        std::size_t segment;
        std::uint64_t start;
        std::uint64_t count;
    };
    std::vector<Truth> truths;
    bool inStep = false;  // the last segment's own decode was met: it is true from there on
    bool ended = false;   // a code ran past the data: nothing follows
    bool stopped = false; // given up, as an earlier decode ran through this one's successor
};

// Carries segment k's decode on until it falls into step with a later segment's decode: at a
// code start that one marked, or at one of its checkpoints. Through a segment it never meets,
// it counts that segment's codes itself. passedThrough (when given) marks such segments, and
// the decode gives up once its own segment is marked: an earlier one then speaks for it.
Verdict carryOn(const Decoder& d, const std::uint8_t* data, std::size_t bytes,
                const std::vector<Segment>& segments, std::size_t k, std::atomic<bool>* passedThrough) {
    Verdict v;
    if (segments[k].exit < segments[k].end) {
        v.ended = true;
        return v;
    }
    std::uint64_t p = segments[k].exit;
    for (std::size_t j = k + 1; j < segments.size(); ++j) {
        const Segment& g = segments[j];
        const std::uint64_t entry = p;
        std::uint64_t codes = 0;
        auto checkpoint = g.checkpoints.begin();
        while (p < g.end) {
            unsigned symbols = 1;
            unsigned length;
            if (p < g.windowEnd()) {
                if (g.marked(p)) {
                    v.truths.push_back({j, entry, codes + g.count - g.marksBefore(p)});
                    v.inStep = true;
                    return v;
                }
                length = d.stepLength(data, bytes, p);
            } else {
                while (checkpoint != g.checkpoints.end() && checkpoint->first < p)
                    ++checkpoint;
                if (checkpoint != g.checkpoints.end() && checkpoint->first == p) {
                    v.truths.push_back({j, entry, codes + g.count - checkpoint->second});
                    v.inStep = true;
                    return v;
                }
                const std::uint64_t target = checkpoint != g.checkpoints.end() ? checkpoint->first : g.end;
                if (passedThrough && passedThrough[k].load(std::memory_order_relaxed)) {
                    v.stopped = true;
                    return v;
                }
                // A lookup that ends before target skips no code start that could be target.
                length = p + kLookupBits <= target ? d.stepMulti(data, bytes, p, symbols)
                                                   : d.stepLength(data, bytes, p);
            }
            if (length == 0) {
                v.truths.push_back({j, entry, codes});
                v.ended = true;
                return v;
            }
            p += length;
            codes += symbols;
        }
        v.truths.push_back({j, entry, codes});
        if (passedThrough) {
            passedThrough[j].store(true, std::memory_order_relaxed);
            if (passedThrough[k].load(std::memory_order_relaxed)) {
                v.stopped = true;
                return v;
            }
        }
    }
    return v;
}

// Unpacks n symbols of a normal code into out on several threads. False when the data holds
// fewer than n codes (the single-thread decoder then says how it fails); x gets the checksum.
bool decodeParallel(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint8_t* out,
                    std::size_t n, unsigned threads, std::size_t piece, std::uint8_t& x) {
    if (d.bytewise()) {
        if (bytes < n)
            return false;
        const std::size_t chunk =
            piece != 0 ? piece : std::max<std::size_t>(n / (threads * kSegmentsPerThread) + 1, 1 << 16);
        const std::size_t chunks = (n + chunk - 1) / chunk;
        std::vector<std::uint8_t> sums(chunks);
        runParallel(chunks, threads, [&](std::size_t i) {
            const std::size_t m = std::min(chunk, n - i * chunk);
            sums[i] = d.decode(data, bytes, std::uint64_t{i * chunk} * 8, out + i * chunk, m);
        });
        x = 0;
        for (std::uint8_t sum : sums)
            x ^= sum;
        return true;
    }

    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    const std::uint64_t step =
        piece != 0 ? piece
                   : std::max<std::uint64_t>(kMinSegmentBits, bits / (threads * kSegmentsPerThread) + 1);
    // Starts on multiples of the lengths' divisor: with every code 8 bits long, every byte
    // start is a true code start.
    const std::uint64_t g = d.lengthGcd();
    std::vector<Segment> segments;
    for (std::uint64_t at = 0; at < bits; at += step) {
        const std::uint64_t begin = at / g * g;
        if (segments.empty() || begin > segments.back().begin) {
            if (!segments.empty())
                segments.back().end = begin;
            segments.emplace_back();
            segments.back().begin = begin;
        }
    }
    segments.back().end = bits;
    const std::size_t count = segments.size();

    const std::size_t groups = (count + kLanes - 1) / kLanes;
    runParallel(groups, threads, [&](std::size_t i) {
        scan(d, data, bytes, segments.data() + i * kLanes, std::min<std::size_t>(kLanes, count - i * kLanes));
    });
    std::vector<Verdict> verdicts(count);
    auto passedThrough = std::make_unique<std::atomic<bool>[]>(count);
    for (std::size_t i = 0; i < count; ++i)
        passedThrough[i].store(false, std::memory_order_relaxed);
    runParallel(count - 1, threads, [&](std::size_t k) {
        verdicts[k] = carryOn(d, data, bytes, segments, k, passedThrough.get());
    });

    // The first segment starts at a true code start; each verdict of a true decode makes the
    // segments it names true in turn.
    std::vector<std::uint64_t> start(count, 0);
    std::vector<std::uint64_t> codes(count, 0);
    codes[0] = segments[0].count;
    for (std::size_t k = 0; k + 1 < count;) {
        if (segments[k].exit < segments[k].end)
            break;
        Verdict& v = verdicts[k];
        if (v.stopped)
            v = carryOn(d, data, bytes, segments, k, nullptr);
        for (const Verdict::Truth& t : v.truths) {
            start[t.segment] = t.start;
            codes[t.segment] = t.count;
        }
        if (!v.inStep)
            break;
        k = v.truths.back().segment;
    }

    std::vector<std::uint64_t> offset(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        offset[i + 1] = offset[i] + codes[i];
    if (offset[count] < n)
        return false;
    std::vector<std::uint8_t> sums(groups, 0);
    runParallel(groups, threads, [&](std::size_t group) {
        Decoder::DecodeRun runs[kLanes];
        int real = -1;
        for (std::size_t l = 0; l < kLanes; ++l) {
            const std::size_t i = group * kLanes + l;
            if (i >= count || offset[i] >= n || codes[i] == 0)
                continue;
            runs[l].start = start[i];
            runs[l].out = out + offset[i];
            runs[l].n = static_cast<std::size_t>(std::min<std::uint64_t>(codes[i], n - offset[i]));
            real = static_cast<int>(l);
        }
        if (real < 0)
            return;
        bool own[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            own[l] = runs[l].out != nullptr;
            if (!own[l])
                runs[l] = runs[real]; // the same bytes again, from the same thread
        }
        d.decodeRuns(data, bytes, runs);
        for (int l = 0; l < kLanes; ++l)
            if (own[l])
                sums[group] ^= runs[l].sum;
    });
    x = 0;
    for (std::uint8_t sum : sums)
        x ^= sum;
    return true;
}

} // namespace

namespace {
std::atomic<std::uint64_t> threadedDecodes{0};
std::atomic<std::uint64_t> laneDecodes{0};
} // namespace

std::uint64_t decodesFinishedOnThreads() {
    return threadedDecodes.load(std::memory_order_relaxed);
}

std::uint64_t decodesFinishedInLanes() {
    return laneDecodes.load(std::memory_order_relaxed);
}

std::optional<ByteBuffer> decodeCoded(const std::uint8_t* s, std::size_t size, Parallelism how,
                                      OutputPlace* place) {
    if (size < kCountOffset)
        corrupt(kShortHeaderDescription);
    const std::uint8_t checksum = s[kChecksumOffset];
    const auto n = static_cast<std::int32_t>(
        std::uint32_t{s[kLengthOffset]} | std::uint32_t{s[kLengthOffset + 1]} << 8 |
        std::uint32_t{s[kLengthOffset + 2]} << 16 | std::uint32_t{s[kLengthOffset + 3]} << 24);
    if (n == 0)
        return std::nullopt;
    if (n < 0)
        corrupt(kNegativeLengthDescription);
    if (size < kTableOffset)
        corrupt(kShortHeaderDescription);
    const auto k = static_cast<std::int16_t>(s[kCountOffset] | s[kCountOffset + 1] << 8);
    if (k < 0)
        corrupt(kNegativeCountDescription);
    const std::size_t codeStart = kTableOffset + kTableEntrySize * static_cast<std::size_t>(k);
    if (codeStart > size)
        corrupt(kTablePastEndDescription);

    // A value listed twice keeps its last length, as the table is read into one slot per value.
    std::uint8_t lengths[kSymbols] = {};
    for (std::size_t at = kTableOffset; at < codeStart; at += kTableEntrySize)
        lengths[s[at]] = s[at + 1];
    std::size_t codeBits = 0;
    for (int v = 0; v < kSymbols; ++v)
        codeBits += lengths[v];
    const std::size_t dataStart = codeStart + (codeBits + 7) / 8;
    if (dataStart > size)
        corrupt(kCodesPastEndDescription);

    auto decoder = std::make_unique<Decoder>(s + codeStart, lengths);
    decoder->buildTables();
    if (decoder->shortestCode() == 0)
        corrupt(kNoCodesDescription);
    // Every symbol takes at least the shortest code's bits: a stream whose data cannot yield N
    // bytes is refused before the output is reserved.
    const std::size_t dataBytes = size - dataStart;
    if (static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(decoder->shortestCode()) >
        std::uint64_t{dataBytes} * 8)
        corrupt(kDataTooShortDescription);

    ByteBuffer out;
    std::uint8_t* o = place != nullptr ? place->reserve(static_cast<std::size_t>(n), 0) : nullptr;
    if (o == nullptr) {
        try {
            out.resize(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            corrupt(kOutOfMemoryDescription);
        }
        o = out.data();
    }
    const unsigned threads = effectiveThreads(how.threads);
    std::uint8_t x = 0;
    bool done = false;
    // Segments cost a counting pass as well: two threads do no better than one thread's lanes.
    // A byte-wise code needs no counting, so two threads share it.
    const bool shared = threads >= kParallelMinThreads || (threads > 1 && decoder->bytewise());
    if (shared && decoder->normal() && (how.piece != 0 || dataBytes >= kParallelMinData)) {
        try {
            done = decodeParallel(*decoder, s + dataStart, dataBytes, o, static_cast<std::size_t>(n), threads,
                                  how.piece, x) &&
                   x == checksum;
        } catch (const std::bad_alloc&) {
            done = false; // the single thread needs no more memory than it has
        }
    }
    if (done)
        threadedDecodes.fetch_add(1, std::memory_order_relaxed);
    // One thread (or two): four lanes in one pass as far as the data allows, the rest on one chain.
    const bool lanePieces = threads < kParallelMinThreads && how.piece != 0;
    if (!done && how.lanes && decoder->normal() && !decoder->bytewise() &&
        (dataBytes >= kLanesMinData || lanePieces)) {
        std::uint64_t at = 0;
        std::size_t made = 0;
        const std::uint64_t spanBits = lanePieces ? std::max<std::uint64_t>(how.piece, 64) : kSpanBits;
        bool inLanes = false;
        try {
            inLanes = decodeLanesOneThread(*decoder, s + dataStart, dataBytes, o, static_cast<std::size_t>(n),
                                           spanBits, at, made);
        } catch (const std::bad_alloc&) {
            at = 0; // the single chain needs no more memory than it has
            made = 0;
        }
        if (inLanes) {
            x = xorBytes(o, made);
            if (made < static_cast<std::size_t>(n))
                x ^= decoder->decode(s + dataStart, dataBytes, at, o + made,
                                     static_cast<std::size_t>(n) - made);
            done = true;
            if (at > 0)
                laneDecodes.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // Whatever the threads did not prove, and every failure, is decided here.
    if (!done)
        x = decoder->decode(s + dataStart, dataBytes, 0, o, static_cast<std::size_t>(n));
    if (x != checksum)
        fail(kChecksumSource, kChecksumDescription);
    return out;
}

} // namespace huffman
