#include "HuffmanCodec.h"

#include "HuffmanThreads.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <memory>

namespace huffman {

namespace {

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

[[gnu::always_inline]] inline BitCursor writeShortCodesBody(const BitCursor& at, const std::uint8_t* data,
                                                            std::size_t size, const std::uint64_t* bits,
                                                            const std::uint8_t* lengths) {
    GroupWriter writer(at, bits, lengths);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (!writer.tryGroup<8>(data + i)) {
            writer.putHalf(data + i);
            writer.putHalf(data + i + 4);
        }
    }
    for (; i < size; ++i)
        writer.put(data[i]);
    return writer.cursor();
}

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

[[gnu::always_inline]] inline BitCursor writeCodePairsBody(const BitCursor& at, const std::uint8_t* data,
                                                           std::size_t size, const CodeTable& codes,
                                                           const PairTables& pairs) {
    std::uint8_t* out = at.out;
    const std::uint64_t* bits = pairs.bits.data();
    const std::uint8_t* lengths = pairs.lengths.data();
    std::uint64_t pending = at.pending; // bits not yet past out, the oldest at bit 0; zero above count
    unsigned count = at.count;          // valid bits in pending; below 8 after each store
    // One pair's codes, on its own word. The output may alias the tables and the input as far
    // as the compiler knows, so after a store it reloads the pair and its length instead of
    // keeping the fast path's values alive across the loop.
    auto putPair = [&](const std::uint8_t* at) {
        std::uint16_t pair;
        std::memcpy(&pair, at, sizeof pair);
        pending |= bits[pair] << count;
        count += lengths[pair];
        store64(out, pending);
        out += count >> 3;
        pending >>= count & ~7u;
        count &= 7;
    };
    // The tail, one byte at a time.
    auto putOne = [&](std::uint8_t b) {
        pending |= codes[b].words[0] << count;
        count += codes[b].length;
        store64(out, pending);
        out += count >> 3;
        pending >>= count & ~7u;
        count &= 7;
    };
    auto pairAt = [](const std::uint8_t* p) {
        std::uint16_t pair;
        std::memcpy(&pair, p, sizeof pair);
        return static_cast<std::size_t>(pair);
    };
    // Each pair loaded on its own rather than cut out of one 64-bit word: one instruction per
    // pair instead of a copy, a shift and a widening.
    const std::uint8_t* p = data;
    const std::uint8_t* const groupsEnd = data + (size & ~std::size_t{7});
    for (; p != groupsEnd; p += 8) {
        const std::size_t p0 = pairAt(p);
        const std::size_t p1 = pairAt(p + 2);
        const std::size_t p2 = pairAt(p + 4);
        const std::size_t p3 = pairAt(p + 6);
        const unsigned a1 = count + lengths[p0];
        const unsigned a2 = a1 + lengths[p1];
        const unsigned a3 = a2 + lengths[p2];
        const unsigned a4 = a3 + lengths[p3];
        if (a4 > 63) [[unlikely]] { // more than 56 bits in eight bytes
            for (int j = 0; j < 8; j += 2)
                putPair(p + j);
            continue;
        }
        const std::uint64_t word =
            pending | bits[p0] << count | bits[p1] << a1 | bits[p2] << a2 | bits[p3] << a3;
        store64(out, word);
        out += a4 >> 3;
        pending = word >> (a4 & ~7u);
        count = a4 & 7;
    }
    for (; p != data + size; ++p)
        putOne(*p);
    return {out, pending, count};
}

// The two writers in their baseline and BMI2 variants (see useBmi2()).
BitCursor writeShortCodesBaseline(const BitCursor& at, const std::uint8_t* data, std::size_t size,
                                  const std::uint64_t* bits, const std::uint8_t* lengths) {
    return writeShortCodesBody(at, data, size, bits, lengths);
}

BitCursor writeCodePairsBaseline(const BitCursor& at, const std::uint8_t* data, std::size_t size,
                                 const CodeTable& codes, const PairTables& pairs) {
    return writeCodePairsBody(at, data, size, codes, pairs);
}

#if defined(ZORVIX_HUFFMAN_BMI2)
ZORVIX_HUFFMAN_TARGET_BMI2 BitCursor writeShortCodesBmi2(const BitCursor& at, const std::uint8_t* data,
                                                         std::size_t size, const std::uint64_t* bits,
                                                         const std::uint8_t* lengths) {
    return writeShortCodesBody(at, data, size, bits, lengths);
}

ZORVIX_HUFFMAN_TARGET_BMI2 BitCursor writeCodePairsBmi2(const BitCursor& at, const std::uint8_t* data,
                                                        std::size_t size, const CodeTable& codes,
                                                        const PairTables& pairs) {
    return writeCodePairsBody(at, data, size, codes, pairs);
}
#endif

BitCursor writeShortCodes(const BitCursor& at, const std::uint8_t* data, std::size_t size,
                          const std::uint64_t* bits, const std::uint8_t* lengths) {
#if defined(ZORVIX_HUFFMAN_BMI2)
    if (useBmi2())
        return writeShortCodesBmi2(at, data, size, bits, lengths);
#endif
    return writeShortCodesBaseline(at, data, size, bits, lengths);
}

BitCursor writeCodePairs(const BitCursor& at, const std::uint8_t* data, std::size_t size,
                         const CodeTable& codes, const PairTables& pairs) {
#if defined(ZORVIX_HUFFMAN_BMI2)
    if (useBmi2())
        return writeCodePairsBmi2(at, data, size, codes, pairs);
#endif
    return writeCodePairsBaseline(at, data, size, codes, pairs);
}

struct TreeNode {
    std::int16_t parent = -1;
    std::int16_t oneChild = -1;
    std::int16_t zeroChild = -1;
    std::int16_t symbol = -1;
    std::int64_t weight = 0;
};

void assignCodes(const TreeNode* nodes, int node, Code& path, int depth, CodeTable& codes) {
    if (nodes[node].symbol >= 0) {
        Code& code = codes[nodes[node].symbol];
        code = path;
        code.length = static_cast<std::uint8_t>(depth);
        return;
    }
    const std::uint64_t bit = std::uint64_t{1} << (depth % 64);
    if (nodes[node].zeroChild != -1) {
        path.words[depth / 64] &= ~bit;
        assignCodes(nodes, nodes[node].zeroChild, path, depth + 1, codes);
    }
    if (nodes[node].oneChild != -1) {
        path.words[depth / 64] |= bit;
        assignCodes(nodes, nodes[node].oneChild, path, depth + 1, codes);
        path.words[depth / 64] &= ~bit;
    }
}

} // namespace

Histogram countBytes(const std::uint8_t* data, std::size_t size) {
    // Sixteen tables, one per byte of a 16-byte step, so that a run of one value does not wait
    // on one counter's store before the next increment.
    constexpr int kTables = 16;
    std::uint32_t c[kTables][kSymbols] = {};
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        std::uint64_t w0;
        std::uint64_t w1;
        std::memcpy(&w0, data + i, sizeof w0);
        std::memcpy(&w1, data + i + 8, sizeof w1);
        for (int k = 0; k < 8; ++k)
            ++c[k][(w0 >> (8 * k)) & 0xFF];
        for (int k = 0; k < 8; ++k)
            ++c[8 + k][(w1 >> (8 * k)) & 0xFF];
    }
    Histogram counts{};
    for (; i < size; ++i)
        ++counts[data[i]];
    for (int t = 0; t < kTables; ++t)
        for (int v = 0; v < kSymbols; ++v)
            counts[v] += c[t][v];
    return counts;
}

CodeTable buildCodes(const Histogram& counts) {
    TreeNode nodes[2 * kSymbols - 1];
    int used = 0;
    for (int v = 0; v < kSymbols; ++v) {
        if (counts[v] > 0) {
            nodes[used].symbol = static_cast<std::int16_t>(v);
            nodes[used].weight = static_cast<std::int64_t>(counts[v]);
            ++used;
        }
    }
    CodeTable codes{};
    if (used == 0)
        return codes;
    const int leaves = used;
    for (int merge = 1; merge < leaves; ++merge) {
        int a = -1;
        int b = -1;
        for (int x = 0; x < used; ++x) {
            if (nodes[x].parent != -1)
                continue;
            if (a < 0) {
                a = x;
            } else if (b < 0) {
                b = x;
            } else {
                const std::int64_t w = nodes[x].weight;
                if (w < nodes[a].weight) {
                    if (w < nodes[b].weight && nodes[a].weight < nodes[b].weight)
                        b = x;
                    else
                        a = x;
                } else if (w < nodes[b].weight) {
                    b = x;
                }
            }
        }
        TreeNode& inner = nodes[used];
        inner.weight = nodes[a].weight + nodes[b].weight;
        inner.zeroChild = static_cast<std::int16_t>(a);
        inner.oneChild = static_cast<std::int16_t>(b);
        nodes[a].parent = nodes[b].parent = static_cast<std::int16_t>(used);
        ++used;
    }
    Code path;
    assignCodes(nodes, used - 1, path, 0, codes);
    return codes;
}

namespace {

// The data-bit writer for one code table, chosen once per call and shared by every chunk.
class CodeWriter {
public:
    CodeWriter(const CodeTable& codes, std::size_t inputSize) : codes_(codes) {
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
            pairs_ = std::make_unique<PairTables>(codes);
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

// Below this size one thread packs faster than several can start.
constexpr std::size_t kParallelMinInput = std::size_t{1} << 20;
// A chunk's last input bytes are coded into a local buffer first: at least one bit each, they
// keep the 64-bit stores of the rest of the chunk out of the byte it shares with the next one.
constexpr std::size_t kChunkTail = 96;
constexpr std::size_t kMinChunk = kChunkTail + 32;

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

// The code table and the sizes of every area; false when the stored form is due.
bool planStream(const Histogram& counts, std::size_t size, Header& h) {
    h.codes = buildCodes(counts);
    for (int v = 0; v < kSymbols; ++v) {
        h.dataBits += counts[v] * h.codes[v].length;
        if (h.codes[v].length > 0) {
            h.codeBits += h.codes[v].length;
            ++h.k;
        }
        if (counts[v] & 1u)
            h.checksum ^= static_cast<std::uint8_t>(v);
    }
    const std::uint64_t dataBytes = (h.dataBits + 7) / 8;
    if (dataBytes == 0 || dataBytes > size)
        return false;
    h.codeStart = kTableOffset + kTableEntrySize * static_cast<std::size_t>(h.k);
    h.dataStart = h.codeStart + static_cast<std::size_t>((h.codeBits + 7) / 8);
    h.total = h.dataStart + static_cast<std::size_t>(dataBytes);
    return true;
}

constexpr std::size_t kSlack = 8; // room for the bit writers' last 64-bit store

// Room for the stream plus slack, at the caller's place or else in `own`, holding everything but
// the data bits once this returns.
std::uint8_t* startStream(const Header& h, std::size_t size, ByteBuffer& own, OutputPlace* place) {
    std::uint8_t* s = place != nullptr ? place->reserve(h.total, kSlack) : nullptr;
    if (s == nullptr) {
        own.resize(h.total + kSlack);
        s = own.data();
    }
    s[0] = kIdByte0;
    s[1] = kIdByte1;
    s[kIdKindOffset] = kIdCoded;
    s[3] = kIdByte3;
    s[kChecksumOffset] = h.checksum;
    const auto n = static_cast<std::uint32_t>(size);
    for (int i = 0; i < 4; ++i)
        s[kLengthOffset + i] = static_cast<std::uint8_t>(n >> (8 * i));
    s[kCountOffset] = static_cast<std::uint8_t>(h.k);
    s[kCountOffset + 1] = static_cast<std::uint8_t>(h.k >> 8);
    std::uint8_t* entry = s + kTableOffset;
    BitWriter codeArea(s + h.codeStart);
    for (int v = 0; v < kSymbols; ++v) {
        if (h.codes[v].length == 0)
            continue;
        *entry++ = static_cast<std::uint8_t>(v);
        *entry++ = h.codes[v].length;
        codeArea.putCode(h.codes[v]);
    }
    assert(codeArea.end() == s + h.dataStart);
    return s;
}

std::optional<ByteBuffer> encodeOneThread(const std::uint8_t* data, std::size_t size, OutputPlace* place) {
    Header h;
    if (!planStream(countBytes(data, size), size, h))
        return std::nullopt;
    ByteBuffer stream;
    std::uint8_t* const s = startStream(h, size, stream, place);
    [[maybe_unused]] const std::uint8_t* end =
        CodeWriter(h.codes, size).write({s + h.dataStart}, data, size).end();
    assert(end == s + h.total);
    if (!stream.empty())
        stream.resize(h.total);
    return stream;
}

// Chunks counted apart and merged; the bit length of each chunk follows from its counts, so
// every chunk is written at its own offset in the final buffer at once. Each chunk writes the
// byte it starts in (its bits only) and keeps the byte it ends in, which the next chunk shares,
// to be ORed in after all are done.
std::optional<ByteBuffer> encodeChunks(const std::uint8_t* data, std::size_t size, unsigned threads,
                                       std::size_t chunk, OutputPlace* place) {
    const std::size_t chunks = (size + chunk - 1) / chunk;
    auto chunkSize = [&](std::size_t i) { return i + 1 < chunks ? chunk : size - i * chunk; };
    std::vector<Histogram> counts(chunks);
    runParallel(chunks, threads,
                [&](std::size_t i) { counts[i] = countBytes(data + i * chunk, chunkSize(i)); });
    Histogram all{};
    for (const Histogram& c : counts)
        for (int v = 0; v < kSymbols; ++v)
            all[v] += c[v];
    Header h;
    if (!planStream(all, size, h))
        return std::nullopt;
    std::vector<std::uint64_t> startBit(chunks + 1, 0);
    for (std::size_t i = 0; i < chunks; ++i) {
        std::uint64_t bits = 0;
        for (int v = 0; v < kSymbols; ++v)
            bits += counts[i][v] * h.codes[v].length;
        startBit[i + 1] = startBit[i] + bits;
    }
    assert(startBit[chunks] == h.dataBits);

    ByteBuffer stream;
    std::uint8_t* const area = startStream(h, size, stream, place) + h.dataStart;
    const CodeWriter writer(h.codes, size);
    std::vector<std::uint8_t> lastByte(chunks, 0);
    runParallel(chunks, threads, [&](std::size_t i) {
        const std::uint8_t* in = data + i * chunk;
        const std::size_t n = chunkSize(i);
        const BitCursor start{area + startBit[i] / 8, 0, static_cast<unsigned>(startBit[i] % 8)};
        if (i + 1 == chunks) {
            writer.write(start, in, n); // the stream's slack takes its overreach
            return;
        }
        const BitCursor body = writer.write(start, in, n - kChunkTail);
        std::uint8_t local[kChunkTail * (kMaxCodeLength + 7) / 8 + 16];
        const BitCursor tail =
            writer.write({local, body.pending, body.count}, in + n - kChunkTail, kChunkTail);
        const auto whole = static_cast<std::size_t>(tail.out - local);
        std::memcpy(body.out, local, whole);
        if (tail.count != 0)
            lastByte[i] = local[whole];
        assert(body.out + whole == area + startBit[i + 1] / 8);
    });
    for (std::size_t i = 0; i + 1 < chunks; ++i)
        if (startBit[i + 1] % 8 != 0)
            area[startBit[i + 1] / 8] |= lastByte[i];
    if (!stream.empty())
        stream.resize(h.total);
    return stream;
}

} // namespace

std::uint8_t* writeCodedData(std::uint8_t* out, const std::uint8_t* data, std::size_t size,
                             const CodeTable& codes) {
    return CodeWriter(codes, size).write({out}, data, size).end();
}

std::optional<ByteBuffer> encodeCoded(const std::uint8_t* data, std::size_t size, Parallelism how,
                                      OutputPlace* place) {
    assert(size <= kMaxInputLength);
    const unsigned threads = effectiveThreads(how.threads);
    if (threads <= 1 || (how.piece == 0 && size < kParallelMinInput))
        return encodeOneThread(data, size, place);
    // Several chunks per thread, so that one slow thread does not hold up the rest.
    const std::size_t chunk =
        how.piece != 0 ? std::max(how.piece, kMinChunk)
                       : std::max<std::size_t>(kParallelMinInput / 4, size / (std::size_t{threads} * 4) + 1);
    return encodeChunks(data, size, threads, chunk, place);
}

} // namespace huffman
