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
//   bits 0-23   up to three symbols, the first in bits 0-7 (stored to the output as they are)
//   bits 24-27  bits consumed
//   bits 28-29  number of symbols; 0 marks one of the two special entries:
//   bit 30      set: the walk meets a -1 link at the consumed bit (an error if that bit exists)
//               clear: no symbol within kLookupBits bits; bits 0-15 hold the node reached
constexpr unsigned kLengthShift = 24;
constexpr unsigned kCountShift = 28;
constexpr std::uint32_t kCountMask = 3u << kCountShift;
constexpr std::uint32_t kErrorFlag = 1u << 30;

constexpr std::uint32_t symbolEntry(unsigned symbols, unsigned length, unsigned count) {
    return symbols | length << kLengthShift | count << kCountShift;
}
constexpr unsigned entryLength(std::uint32_t e) { return (e >> kLengthShift) & 15u; }

inline std::uint64_t load64(const std::uint8_t* p) {
    static_assert(std::endian::native == std::endian::little, "the bit reader loads little-endian words");
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

[[noreturn]] void corrupt(const char* description) { fail(kDecodeSource, description); }

class Decoder {
public:
    // Inserts the code of every value with a length, in ascending order, reading the code bits
    // from codes (checked by the caller to hold them all); throws when the pool runs out.
    Decoder(const std::uint8_t* codes, const std::uint8_t* lengths);

    int shortestCode() const { return shortest_; }

    // Fills out[0, n) from the data bits data[0, bytes); out has 4 writable bytes past n.
    void decode(const std::uint8_t* data, std::size_t bytes, std::uint8_t* out, std::size_t n);

private:
    void fillSingle(int node, unsigned depth, std::uint32_t path);
    void buildTables();
    std::uint8_t walkFrom(int node, const std::uint8_t* data, std::uint64_t bits, std::uint64_t& pos) const;
    std::uint8_t special(std::uint32_t e, const std::uint8_t* data, std::uint64_t bits, std::uint64_t& pos) const;

    std::int16_t zero_[kNodePoolSize];
    std::int16_t one_[kNodePoolSize];
    std::int16_t symbol_[kNodePoolSize];
    int shortest_ = 0; // shortest code length, 0 when no value has a code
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
        single_[path] = static_cast<std::uint32_t>(node) | kLookupBits << kLengthShift;
        return;
    }
    for (std::uint32_t b = 0; b < 2; ++b) {
        const int child = b ? one_[node] : zero_[node];
        const std::uint32_t childPath = path | b << depth;
        if (child == -1) {
            const std::uint32_t e = kErrorFlag | (depth + 1) << kLengthShift;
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
        unsigned symbols = e & 0xFF;
        unsigned used = entryLength(e);
        unsigned count = 1;
        // The bits above kLookupBits - used are not part of the pattern: a further symbol
        // counts only if it is decided by the bits that are.
        while (count < 3 && used < kLookupBits) {
            const std::uint32_t next = single_[i >> used];
            if ((next & kCountMask) == 0 || used + entryLength(next) > kLookupBits)
                break;
            symbols |= (next & 0xFF) << (8 * count);
            used += entryLength(next);
            ++count;
        }
        multi_[i] = symbolEntry(symbols, used, count);
    }
}

// Continues the walk bit by bit from node at data bit pos; codes this long are rare.
std::uint8_t Decoder::walkFrom(int node, const std::uint8_t* data, std::uint64_t bits, std::uint64_t& pos) const {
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
std::uint8_t Decoder::special(std::uint32_t e, const std::uint8_t* data, std::uint64_t bits, std::uint64_t& pos) const {
    if (pos + entryLength(e) > bits)
        corrupt(kDataTooShortDescription);
    if (e & kErrorFlag)
        corrupt(kNoSuchCodeDescription);
    pos += kLookupBits;
    return walkFrom(static_cast<int>(e & 0xFFFF), data, bits, pos);
}

void Decoder::decode(const std::uint8_t* data, std::size_t bytes, std::uint8_t* out, std::size_t n) {
    buildTables();
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    const std::uint8_t* const inEnd = data + bytes;
    std::uint8_t* const outEnd = out + n;
    const std::uint32_t* const table = multi_;
    std::uint64_t pos = 0; // data bits consumed, outside the fast loop

    // Fast loop: every bit in bitbuf was loaded from the stream, so no entry needs a bounds
    // check, and 12 symbols of room remain for one refill's four lookups.
    for (;;) {
        const std::uint8_t* in = data + (pos >> 3);
        if (inEnd - in < 8 || outEnd - out < 12)
            break;
        std::uint64_t bitbuf = load64(in) >> (pos & 7); // stream bits from pos on, oldest at bit 0
        unsigned bitsleft = 56 - static_cast<unsigned>(pos & 7); // valid bits in bitbuf (at least 48 here)
        in += 7;
        std::uint32_t e;
#define ZORVIX_LOOKUP()                                                                                      \
    e = table[bitbuf & kLookupMask];                                                                         \
    if ((e & kCountMask) == 0)                                                                               \
        goto special_entry;                                                                                  \
    store32(out, e);                                                                                         \
    out += e >> kCountShift;                                                                                 \
    bitbuf >>= entryLength(e);                                                                               \
    bitsleft -= entryLength(e);
        for (;;) {
            ZORVIX_LOOKUP()
            ZORVIX_LOOKUP()
            ZORVIX_LOOKUP()
            ZORVIX_LOOKUP()
            if (inEnd - in < 8 || outEnd - out < 12)
                break;
            // Bits of bitbuf above bitsleft are zero or already the stream's, so OR-ing the next
            // eight bytes in place keeps them right.
            bitbuf |= load64(in) << bitsleft;
            in += (63 - bitsleft) >> 3;
            bitsleft |= 56;
        }
#undef ZORVIX_LOOKUP
        pos = static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
        break;
    special_entry:
        pos = static_cast<std::uint64_t>(in - data) * 8 - bitsleft;
        *out++ = special(e, data, bits, pos);
    }

    // The last bytes, one symbol at a time, checking every bit against the end of the data.
    while (out < outEnd) {
        const std::uint64_t at = pos >> 3;
        std::uint32_t window = 0;
        for (unsigned i = 0; i < 3 && at + i < bytes; ++i)
            window |= std::uint32_t{data[at + i]} << (8 * i);
        const std::uint32_t e = single_[(window >> (pos & 7)) & kLookupMask];
        if ((e & kCountMask) == 0) {
            *out++ = special(e, data, bits, pos);
            continue;
        }
        if (pos + entryLength(e) > bits)
            corrupt(kDataTooShortDescription);
        *out++ = static_cast<std::uint8_t>(e);
        pos += entryLength(e);
    }
}

std::uint8_t xorOf(const std::uint8_t* p, std::size_t n) {
    std::uint64_t acc = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        acc ^= load64(p + i);
    for (; i < n; ++i)
        acc ^= p[i];
    acc ^= acc >> 32;
    acc ^= acc >> 16;
    acc ^= acc >> 8;
    return static_cast<std::uint8_t>(acc);
}

} // namespace

std::optional<std::vector<std::uint8_t>> decodeCoded(const std::uint8_t* s, std::size_t size) {
    if (size < kCountOffset)
        corrupt(kShortHeaderDescription);
    const std::uint8_t checksum = s[kChecksumOffset];
    const auto n = static_cast<std::int32_t>(std::uint32_t{s[kLengthOffset]} | std::uint32_t{s[kLengthOffset + 1]} << 8 |
                                             std::uint32_t{s[kLengthOffset + 2]} << 16 |
                                             std::uint32_t{s[kLengthOffset + 3]} << 24);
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
        out.resize(static_cast<std::size_t>(n) + 4);
    } catch (const std::bad_alloc&) {
        corrupt(kOutOfMemoryDescription);
    }
    decoder->decode(s + dataStart, dataBytes, out.data(), static_cast<std::size_t>(n));
    out.resize(static_cast<std::size_t>(n));
    if (xorOf(out.data(), out.size()) != checksum)
        fail(kChecksumSource, kChecksumDescription);
    return out;
}

} // namespace huffman
