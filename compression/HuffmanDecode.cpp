#include "HuffmanCodec.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

// The decoder reproduces a literal walk of the rebuilt tree: from the root, one data bit at a
// time, a -1 link is an error, a node with a symbol (a leaf or, in a stream built by hand, an
// inner node) yields it and the walk restarts at the root, and it stops at N symbols. The lookup
// tables below are that walk precomputed for every pattern of the next kLookupBits bits.

namespace huffman {

namespace {

constexpr unsigned kLookupBits = 12;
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

    // Fills out[0, n) from the data bits data[0, bytes) and returns the XOR of out[0, n); out
    // has 4 writable bytes past n.
    std::uint8_t decode(const std::uint8_t* data, std::size_t bytes, std::uint8_t* out, std::size_t n);

private:
    [[gnu::always_inline]] inline std::uint8_t decodeBody(const std::uint8_t* data, std::size_t bytes,
                                                          std::uint8_t* out, std::size_t n);
    std::uint8_t decodeBaseline(const std::uint8_t* data, std::size_t bytes, std::uint8_t* out,
                                std::size_t n);
#if defined(ZORVIX_HUFFMAN_BMI2)
    ZORVIX_HUFFMAN_TARGET_BMI2 std::uint8_t decodeBmi2(const std::uint8_t* data, std::size_t bytes,
                                                       std::uint8_t* out, std::size_t n);
#endif
    void fillSingle(int node, unsigned depth, std::uint32_t path);
    void buildTables();
    std::uint8_t walkFrom(int node, const std::uint8_t* data, std::uint64_t bits, std::uint64_t& pos) const;
    std::uint8_t special(std::uint32_t e, const std::uint8_t* data, std::uint64_t bits,
                         std::uint64_t& pos) const;

    std::int16_t zero_[kNodePoolSize];
    std::int16_t one_[kNodePoolSize];
    std::int16_t symbol_[kNodePoolSize];
    int shortest_ = 0;                  // shortest code length, 0 when no value has a code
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

inline std::uint8_t Decoder::decodeBody(const std::uint8_t* data, std::size_t bytes, std::uint8_t* out,
                                        std::size_t n) {
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    const std::uint8_t* const inEnd = data + bytes;
    std::uint8_t* const outEnd = out + n;
    const std::uint32_t* const table = multi_;
    std::uint32_t checksum = 0; // XOR of the symbol words stored; its four bytes XOR to the checksum

    // Fast loop: every bit in bitbuf was loaded from the stream, so no entry needs a bounds
    // check, and 12 bytes of room remain for one refill's four lookups.
    const std::uint8_t* in = data;
    std::uint64_t bitbuf = 0; // stream bits from the next unread one on, oldest at bit 0
    unsigned bitsleft = 0;    // valid bits in bitbuf; those above are zero or already the stream's
    std::uint64_t pos;        // data bits consumed, once out of the fast loop
    std::uint32_t e;
    for (;;) {
        if (inEnd - in < 8 || outEnd - out < 12) {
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

std::uint8_t Decoder::decode(const std::uint8_t* data, std::size_t bytes, std::uint8_t* out, std::size_t n) {
    buildTables();
#if defined(ZORVIX_HUFFMAN_BMI2)
    if (useBmi2())
        return decodeBmi2(data, bytes, out, n);
#endif
    return decodeBaseline(data, bytes, out, n);
}

std::uint8_t Decoder::decodeBaseline(const std::uint8_t* data, std::size_t bytes, std::uint8_t* out,
                                     std::size_t n) {
    return decodeBody(data, bytes, out, n);
}

#if defined(ZORVIX_HUFFMAN_BMI2)
ZORVIX_HUFFMAN_TARGET_BMI2 std::uint8_t Decoder::decodeBmi2(const std::uint8_t* data, std::size_t bytes,
                                                            std::uint8_t* out, std::size_t n) {
    return decodeBody(data, bytes, out, n);
}
#endif

} // namespace

std::optional<std::vector<std::uint8_t>> decodeCoded(const std::uint8_t* s, std::size_t size) {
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
    if (decoder->shortestCode() == 0)
        corrupt(kNoCodesDescription);
    // Every symbol takes at least the shortest code's bits: a stream whose data cannot yield N
    // bytes is refused before the output is reserved.
    const std::size_t dataBytes = size - dataStart;
    if (static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(decoder->shortestCode()) >
        std::uint64_t{dataBytes} * 8)
        corrupt(kDataTooShortDescription);

    std::vector<std::uint8_t> out;
    try {
        out = makeBuffer(static_cast<std::size_t>(n) + 4);
    } catch (const std::bad_alloc&) {
        corrupt(kOutOfMemoryDescription);
    }
    const std::uint8_t x = decoder->decode(s + dataStart, dataBytes, out.data(), static_cast<std::size_t>(n));
    out.resize(static_cast<std::size_t>(n));
    if (x != checksum)
        fail(kChecksumSource, kChecksumDescription);
    return out;
}

} // namespace huffman
