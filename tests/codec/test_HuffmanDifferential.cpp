// The fast paths against the literal ones: the grouped bit writer against bit-by-bit writing, and
// the table-driven decoder against the reference tree walk on generated streams, including
// streams no encoder writes (long codes, symbols on inner nodes, missing links, repeated
// table entries) and damaged copies of real ones.

#include "CodecOnVectors.h"
#include "HuffmanDifferential.h"
#include "HuffmanReference.h"
#include "HuffmanSamples.h"
#include "PiecesOnVectors.h"

#include "codec/HuffmanCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Bits = std::vector<std::uint8_t>; // one bit per element, in stream order

// Under wine, threads handing work to each other cost far more than on Linux (seconds a case), so
// the Windows build takes fewer thread counts and damaged copies in the threaded cases below. The
// Linux build runs the whole matrix on the same code; both run every strategy (one thread, two,
// three or more) and every leg and chunk size.
#ifdef _WIN32
constexpr bool kFullMatrix = false;
#else
constexpr bool kFullMatrix = true;
#endif
template <typename T> std::vector<T> fullOr(std::initializer_list<T> full, std::initializer_list<T> fewer) {
    return kFullMatrix ? std::vector<T>(full) : std::vector<T>(fewer);
}

void appendBits(Bytes& out, const Bits& bits) {
    const std::size_t start = out.size();
    out.resize(start + (bits.size() + 7) / 8);
    for (std::size_t i = 0; i < bits.size(); ++i)
        out[start + i / 8] |= static_cast<std::uint8_t>(bits[i] << (i % 8));
}

// Each test runs on the CPU's best variant of the hot loops and on the baseline one.
class EveryVariant : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { huffman::setBaselineOnly(GetParam()); }
    void TearDown() override { huffman::setBaselineOnly(false); }
};

TEST_P(EveryVariant, BitWriterMatchesBitByBitWritingForEveryCodeLength) {
    std::mt19937_64 rng(11);
    // Around each limit of the grouped writer (14, 18, 28, 56 bits) and up to 255.
    for (int longest : {1, 2, 8, 14, 15, 18, 19, 28, 29, 45, 56, 57, 64, 65, 128, 200, 255}) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(testing::Message() << "longest " << longest << " round " << round);
            huffman::CodeTable codes{};
            std::vector<Bits> plain(256);
            for (int v = 0; v < 256; ++v) {
                const int length = v == 0 ? longest : 1 + static_cast<int>(rng() % longest);
                codes[v].length = static_cast<std::uint8_t>(length);
                for (int i = 0; i < length; ++i) {
                    const std::uint8_t bit = rng() & 1;
                    plain[v].push_back(bit);
                    codes[v].words[i / 64] |= std::uint64_t{bit} << (i % 64);
                }
            }
            // Sizes from empty to past the input size at which codes of up to 28 bits go through
            // the pair table.
            const bool large = round == 5 && (longest == 8 || longest == 19 || longest == 28);
            const std::size_t size = round < 3 ? round * 3 : large ? (1 << 20) + rng() % 64 : rng() % 3000;
            Bytes data(size);
            for (auto& b : data)
                b = static_cast<std::uint8_t>(rng() % (round % 2 ? 256 : 3));
            Bytes want;
            std::size_t bit = 0;
            for (std::uint8_t b : data) {
                for (std::uint8_t x : plain[b]) {
                    if (bit % 8 == 0)
                        want.push_back(0);
                    want.back() |= static_cast<std::uint8_t>(x << (bit % 8));
                    ++bit;
                }
            }

            Bytes out(want.size() + 8, 0xAA);
            const std::uint8_t* end =
                huffman::writeCodedData(out.data(), data.data(), data.size(), codes, bit);
            ASSERT_EQ(static_cast<std::size_t>(end - out.data()), want.size());
            out.resize(want.size());
            ASSERT_EQ(out, want);
        }
    }
}

// A stream of the coded form from explicit codes: value -> bits (empty for no code).
struct Crafted {
    std::vector<Bits> codes = std::vector<Bits>(256);
    std::vector<int> tableOrder; // values listed in the table, in this order, possibly repeated
};

Bytes build(const Crafted& c, const Bits& data, std::int32_t n, std::uint8_t checksum) {
    Bytes s = {0x48, 0x45, 0x33, 0x0D, checksum};
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) >> (8 * i)));
    const auto k = static_cast<std::uint16_t>(c.tableOrder.size());
    s.push_back(static_cast<std::uint8_t>(k));
    s.push_back(static_cast<std::uint8_t>(k >> 8));
    for (int v : c.tableOrder) {
        s.push_back(static_cast<std::uint8_t>(v));
        s.push_back(static_cast<std::uint8_t>(c.codes[v].size()));
    }
    Bits codeBits;
    for (int v = 0; v < 256; ++v)
        codeBits.insert(codeBits.end(), c.codes[v].begin(), c.codes[v].end());
    appendBits(s, codeBits);
    appendBits(s, data);
    return s;
}

// A random prefix-free code set: leaves split at random, sometimes one leaf split over and over
// to make a long chain (33, 64 or 255 bits deep), then damaged on purpose.
Crafted craft(std::mt19937& rng) {
    std::vector<Bits> leaves = {{0}, {1}};
    const int target = 2 + static_cast<int>(rng() % (rng() % 4 == 0 ? 255 : 40));
    const int chain = std::vector<int>{0, 0, 33, 64, 255, 40, 20}[rng() % 7];
    while (static_cast<int>(leaves.size()) < target) {
        std::size_t at = rng() % leaves.size();
        if (chain > 0 && rng() % 3 != 0) {
            // Keep splitting the deepest leaf while it is shorter than the chain.
            at = static_cast<std::size_t>(
                std::max_element(leaves.begin(), leaves.end(),
                                 [](const Bits& a, const Bits& b) { return a.size() < b.size(); }) -
                leaves.begin());
            if (static_cast<int>(leaves[at].size()) >= chain)
                at = rng() % leaves.size();
        }
        if (leaves[at].size() >= 255)
            continue;
        Bits one = leaves[at];
        leaves[at].push_back(0);
        one.push_back(1);
        leaves.push_back(one);
    }
    std::vector<int> values(256);
    for (int v = 0; v < 256; ++v)
        values[v] = v;
    std::shuffle(values.begin(), values.end(), rng);
    Crafted c;
    for (std::size_t i = 0; i < leaves.size() && i < 256; ++i)
        c.codes[values[i]] = leaves[i];

    const unsigned damage = rng() % 8;
    if (damage == 1 || damage == 5) { // missing links: drop some codes
        for (int i = 0; i < 1 + static_cast<int>(rng() % 3); ++i)
            c.codes[values[rng() % leaves.size()]].clear();
    }
    if (damage == 2 || damage == 5) { // a symbol on an inner node: a proper prefix of a code
        const Bits& longer = c.codes[values[rng() % leaves.size()]];
        if (longer.size() > 1)
            c.codes[values[255]] = Bits(longer.begin(), longer.begin() + 1 + rng() % (longer.size() - 1));
    }
    if (damage == 3) { // a code that runs on through another value's node
        const Bits& shorter = c.codes[values[0]];
        Bits longer = shorter;
        for (unsigned i = 0; i < 1 + rng() % 40 && longer.size() < 255; ++i)
            longer.push_back(rng() & 1);
        c.codes[values[254]] = longer;
    }
    if (damage == 4) // two values with one code: the higher value is inserted last and wins
        c.codes[values[253]] = c.codes[values[1]];

    for (int v = 0; v < 256; ++v)
        if (!c.codes[v].empty())
            c.tableOrder.push_back(v);
    std::shuffle(c.tableOrder.begin(), c.tableOrder.end(), rng);
    if (rng() % 5 == 0 && !c.tableOrder.empty()) {
        // A value listed twice keeps its last length; a value listed with length 0 has none.
        c.tableOrder.push_back(c.tableOrder.front());
        for (int v = 0; v < 256; ++v)
            if (c.codes[v].empty()) {
                c.tableOrder.insert(c.tableOrder.begin(), v);
                break;
            }
    }
    return c;
}

// Data bits: the codes of random coded values, then now and then some random bits, or cut short.
Bits craftData(const Crafted& c, std::mt19937& rng, std::int32_t& symbols) {
    std::vector<int> coded;
    for (int v = 0; v < 256; ++v)
        if (!c.codes[v].empty())
            coded.push_back(v);
    const int count = coded.empty() ? 0 : static_cast<int>(rng() % (rng() % 3 == 0 ? 5000 : 300));
    // Short codes far more often than long ones, as in real data.
    std::sort(coded.begin(), coded.end(),
              [&](int a, int b) { return c.codes[a].size() < c.codes[b].size(); });
    std::geometric_distribution<int> pick(0.2);
    Bits data;
    for (int i = 0; i < count; ++i) {
        const int v = coded[std::min<std::size_t>(pick(rng), coded.size() - 1)];
        data.insert(data.end(), c.codes[v].begin(), c.codes[v].end());
    }
    symbols = count;
    switch (rng() % 6) {
    case 0:
        for (unsigned i = rng() % 300; i > 0; --i)
            data.push_back(rng() & 1);
        break;
    case 1: data.resize(data.size() - std::min<std::size_t>(data.size(), rng() % 20)); break;
    case 2: symbols += static_cast<int>(rng() % 5) - 2; break;
    default: break;
    }
    return data;
}

// A stream of code c with data from craftData; where the tree walk unpacks it, its checksum is
// right nine times in ten.
Bytes craftStream(const Crafted& c, std::mt19937& rng) {
    std::int32_t n = 0;
    const Bits data = craftData(c, rng, n);
    if (n <= 0)
        n = 1;
    Bytes stream = build(c, data, n, 0);
    const reference::Result plain = reference::decode(stream, false);
    if (plain.outcome == reference::Outcome::Unpacked && rng() % 10 != 0) {
        std::uint8_t x = 0;
        for (std::uint8_t b : plain.bytes)
            x ^= b;
        stream[huffman::kChecksumOffset] = x;
    }
    return stream;
}

TEST_P(EveryVariant, CraftedStreamsDecodeAsTheTreeWalkDoes) {
    std::mt19937 rng(2024);
    int unpacked = 0;
    int longCodes = 0;
    int failures = 0;
    for (int i = 0; i < 1500; ++i) {
        const Crafted c = craft(rng);
        const Bytes stream = craftStream(c, rng);
        reference::Outcome o;
        const std::string diff = differential::mismatch(stream, &o);
        ASSERT_TRUE(diff.empty()) << "stream " << i << ": " << diff;
        unpacked += o == reference::Outcome::Unpacked;
        failures += o == reference::Outcome::Malformed;
        longCodes += std::any_of(c.codes.begin(), c.codes.end(), [](const Bits& b) { return b.size() > 32; });
    }
    // The generator must reach both outcomes and the long-code path, or the test proves little.
    EXPECT_GT(unpacked, 450);
    EXPECT_GT(failures, 150);
    EXPECT_GT(longCodes, 110);
}

TEST_P(EveryVariant, ChainCodesOf33And64And255Bits) {
    // Value v gets 1^v 0 and value L-1 gets 1^L: codes of every length up to L.
    std::mt19937 rng(5);
    for (int longest : {33, 64, 255}) {
        SCOPED_TRACE(longest);
        Crafted c;
        for (int v = 0; v < longest; ++v) {
            c.codes[v] = Bits(v, 1);
            c.codes[v].push_back(0);
        }
        c.codes[longest - 1] = Bits(longest, 1);
        for (int v = 0; v < 256; ++v)
            if (!c.codes[v].empty())
                c.tableOrder.push_back(v);
        std::int32_t n = 0;
        for (int round = 0; round < 20; ++round) {
            Bits data;
            n = 0;
            std::geometric_distribution<int> pick(round < 10 ? 0.5 : 0.02);
            for (int i = 0; i < 5000; ++i, ++n) {
                const int v = std::min(pick(rng), longest - 1);
                data.insert(data.end(), c.codes[v].begin(), c.codes[v].end());
            }
            Bytes stream = build(c, data, n, 0);
            stream[4] = [&] {
                std::uint8_t x = 0;
                for (std::uint8_t b : reference::decode(stream, false).bytes)
                    x ^= b;
                return x;
            }();
            ASSERT_EQ(reference::decode(stream).outcome, reference::Outcome::Unpacked);
            const std::string diff = differential::mismatch(stream);
            ASSERT_TRUE(diff.empty()) << "round " << round << ": " << diff;
        }
    }
}

TEST_P(EveryVariant, DamagedRealStreamsFailOrSucceedAsTheTreeWalkDoes) {
    const std::vector<Bytes> inputs = {samples::text(3000), samples::binary(3000), samples::skewed(3000),
                                       samples::fibonacci(14), Bytes{'a', 'b', 'c'}};
    std::mt19937 rng(99);
    for (const Bytes& input : inputs) {
        Bytes good = input;
        codec::encode(good, good.size());
        ASSERT_EQ(good[2], 0x33);
        for (int i = 0; i < 400; ++i) {
            Bytes bad = good;
            for (unsigned m = 1 + rng() % 3; m > 0; --m) {
                switch (rng() % 6) {
                case 0: // any byte
                    bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
                    break;
                case 1: // a bit of the data
                    bad[bad.size() - 1 - rng() % std::min<std::size_t>(bad.size(), 64)] ^= 1u << (rng() % 8);
                    break;
                case 2: // cut short
                    bad.resize(rng() % bad.size());
                    break;
                case 3: // more bytes
                    for (unsigned j = rng() % 20; j > 0; --j)
                        bad.push_back(static_cast<std::uint8_t>(rng()));
                    break;
                case 4: // a header field: checksum, N or K
                    if (bad.size() > 10)
                        bad[4 + rng() % 7] = static_cast<std::uint8_t>(rng());
                    break;
                default: // a code length in the table
                    if (bad.size() > 12)
                        bad[12 + 2 * (rng() % std::min<std::size_t>(bad[9] | 1, (bad.size() - 12) / 2))] =
                            static_cast<std::uint8_t>(rng() % 24);
                    break;
                }
                if (bad.empty())
                    break;
            }
            const std::string diff = differential::mismatch(bad);
            ASSERT_TRUE(diff.empty()) << "input " << input.size() << " damage " << i << ": " << diff;
        }
    }
}

// Inputs of every shape the threaded paths treat apart.
std::vector<std::pair<const char*, Bytes>> parallelInputs() {
    std::mt19937 rng(77);
    std::vector<std::pair<const char*, Bytes>> inputs;
    inputs.emplace_back("text", samples::text(12000));
    inputs.emplace_back("binary", samples::binary(12000));
    inputs.emplace_back("skewed", samples::skewed(12000));
    Bytes every;
    for (int r = 0; r < 40; ++r)
        for (int v = 0; v < 256; ++v)
            every.push_back(static_cast<std::uint8_t>(v));
    std::shuffle(every.begin(), every.end(), rng);
    inputs.emplace_back("all codes 8 bits", every);
    Bytes seven;
    for (int r = 0; r < 60; ++r)
        for (int v = 0; v < 128; ++v)
            seven.push_back(static_cast<std::uint8_t>(v));
    std::shuffle(seven.begin(), seven.end(), rng);
    inputs.emplace_back("all codes 7 bits", seven);
    Bytes runs = samples::text(8000);
    runs.insert(runs.begin() + 3000, 20000, ' ');
    runs.insert(runs.begin() + 100, 5000, 'e');
    inputs.emplace_back("long runs in text", runs);
    inputs.emplace_back("two values", Bytes{'a', 'b', 'a', 'a', 'b', 'b', 'b', 'a', 'a', 'a'});
    inputs.emplace_back("codes up to 24 bits", samples::fibonacci(25));
    return inputs;
}

TEST(Parallel, PackingGivesTheSingleThreadBytesForEveryThreadCountAndChunk) {
    for (const auto& [name, input] : parallelInputs()) {
        for (unsigned threads : fullOr({2u, 3u, 4u, 7u, 15u, 16u}, {2u, 7u, 16u})) {
            for (std::size_t chunk : {std::size_t{1}, std::size_t{128}, std::size_t{129}, std::size_t{1000},
                                      std::size_t{4093}, std::size_t{0}}) {
                ASSERT_TRUE(differential::parallelEncodeAgrees(input, {threads, chunk}))
                    << name << ", " << threads << " threads, chunks of " << chunk;
            }
        }
    }
}

TEST(Parallel, PackingCodesPast32BitsOnThreads) {
    // Codes up to 33 bits, as Fibonacci counts over 34 values give (9 MB).
    const Bytes input = samples::fibonacci(34);
    const auto one = huffman::encodeCoded(input.data(), input.size(), {1, 0});
    ASSERT_TRUE(one);
    int deepest = 0;
    for (int v = 0; v < 34; ++v)
        deepest = std::max<int>(deepest, (*one)[huffman::kTableOffset + 2 * v + 1]);
    ASSERT_EQ(deepest, 33);
    for (unsigned threads : {2u, 15u}) {
        for (std::size_t chunk : {std::size_t{100003}, std::size_t{0}}) {
            const auto many = huffman::encodeCoded(input.data(), input.size(), {threads, chunk});
            ASSERT_TRUE(many && *many == *one) << threads << " threads, chunks of " << chunk;
        }
    }
    // And back, on threads, against one thread.
    const Bytes stream(one->begin(), one->end());
    for (std::size_t unit : {std::size_t{50000}, std::size_t{0}}) {
        const std::string diff = differential::parallelMismatch(stream, {15, unit});
        ASSERT_TRUE(diff.empty()) << diff;
    }
}

TEST(Parallel, UnpackingGivesTheSingleThreadBytesForEveryThreadCountAndSegment) {
    std::uint64_t laneDecodes = 0;
    for (const auto& [name, input] : parallelInputs()) {
        Bytes stream = input;
        codec::encode(stream, stream.size(), 1);
        ASSERT_EQ(stream[2], 0x33) << name;
        for (unsigned threads : fullOr({3u, 4u, 8u, 15u}, {3u, 15u})) {
            for (std::size_t unit :
                 {std::size_t{2}, std::size_t{5}, std::size_t{64}, std::size_t{777}, std::size_t{5000}}) {
                const std::uint64_t before = huffman::decodesFinishedOnThreads();
                const std::string diff = differential::parallelMismatch(stream, {threads, unit});
                ASSERT_TRUE(diff.empty())
                    << name << ", " << threads << " threads, segments of " << unit << " bits: " << diff;
                ASSERT_EQ(huffman::decodesFinishedOnThreads(), before + 1)
                    << name << ": not decoded on threads";
            }
        }
        // One thread in lanes (and two, which take the lanes too, but share a byte-wise code),
        // with spans short enough for these inputs.
        const bool bytewise = std::string(name) == "all codes 8 bits";
        for (unsigned threads : {1u, 2u}) {
            for (std::size_t unit : {std::size_t{64}, std::size_t{300}, std::size_t{4096}}) {
                const std::uint64_t before = huffman::decodesFinishedInLanes();
                const std::uint64_t threaded = huffman::decodesFinishedOnThreads();
                const std::string diff = differential::parallelMismatch(stream, {threads, unit});
                ASSERT_TRUE(diff.empty())
                    << name << ", " << threads << " threads, lanes of " << unit << " bits: " << diff;
                laneDecodes += huffman::decodesFinishedInLanes() - before;
                ASSERT_EQ(huffman::decodesFinishedOnThreads(), threaded + (bytewise && threads == 2 ? 1 : 0))
                    << name << ", " << threads << " threads";
            }
        }
        // And the whole call, with its identification step, on every core.
        Bytes back = stream;
        codec::decode(back, back.size());
        ASSERT_EQ(back, input) << name;
    }
    // Every input but the byte-wise and the tiny ones goes through the lanes.
    EXPECT_GE(laneDecodes, 30u);
}

TEST(Parallel, UnpackingInLanesWithTheirOwnSpansAroundWhereTheyStart) {
    // Spans as the codec chooses them: lanes from 64 KiB of data bits on, rounds of five spans
    // only from 192 KiB on, then a last part shorter than a round on the single chain.
    std::uint64_t lanes = 0;
    for (std::size_t size : {std::size_t{60000}, std::size_t{112000}, std::size_t{300000},
                             std::size_t{360000}, std::size_t{450000}, std::size_t{900000}}) {
        Bytes stream = samples::text(size, static_cast<std::uint32_t>(size));
        codec::encode(stream, stream.size(), 1);
        for (unsigned threads : {1u, 2u}) {
            const std::uint64_t before = huffman::decodesFinishedInLanes();
            const std::string diff = differential::parallelMismatch(stream, {threads, 0});
            ASSERT_TRUE(diff.empty()) << size << " bytes, " << threads << " threads: " << diff;
            lanes += huffman::decodesFinishedInLanes() - before;
        }
        // Cut short by a byte: the data ends before N, in the last part or in a round.
        stream.pop_back();
        ASSERT_TRUE(differential::parallelMismatch(stream, {1, 0}).empty()) << size << " bytes, cut short";
    }
    // The text packs to about 60%: the three largest hold at least one round of spans.
    EXPECT_EQ(lanes, 6u);
}

TEST(Parallel, LanesOfUnevenDensityShareTheRestOfTheirRound) {
    // Blocks of a dense shape (skewed bytes, about two bits a symbol) between blocks of a sparse
    // one (binary), so that within a round some spans are done long before others and their
    // lanes take over halves of what is left, again and again, down to a few hundred bits. The
    // halves start as if a code started there, and in the zero runs of the binary blocks they
    // start out of phase too.
    std::mt19937 rng(12);
    for (std::size_t block : {std::size_t{700}, std::size_t{3000}, std::size_t{20000}}) {
        Bytes input;
        while (input.size() < 400000) {
            const Bytes dense = samples::skewed(block, static_cast<std::uint32_t>(rng()));
            const Bytes sparse = samples::binary(block * (1 + rng() % 4), static_cast<std::uint32_t>(rng()));
            input.insert(input.end(), dense.begin(), dense.end());
            input.insert(input.end(), sparse.begin(), sparse.end());
        }
        Bytes stream = input;
        codec::encode(stream, stream.size(), 1);
        for (std::size_t unit : {std::size_t{2048}, std::size_t{4096}, std::size_t{0}}) {
            const std::string diff = differential::parallelMismatch(stream, {1, unit});
            ASSERT_TRUE(diff.empty()) << "blocks of " << block << ", spans of " << unit << " bits: " << diff;
        }
        Bytes back = stream;
        codec::decode(back, back.size(), 1);
        ASSERT_EQ(back, input) << "blocks of " << block;
    }
}

TEST(Parallel, DamagedStreamsFailAsOnOneThread) {
    // Cut short, one bit flipped, checksum off, N beyond the data, bytes after the data.
    const std::vector<Bytes> inputs = {samples::text(6000), samples::binary(6000),
                                       parallelInputs()[3].second};
    std::mt19937 rng(31);
    const int damages = kFullMatrix ? 60 : 20;
    int failures = 0;
    for (const Bytes& input : inputs) {
        Bytes good = input;
        codec::encode(good, good.size(), 1);
        for (int i = 0; i < damages; ++i) {
            Bytes bad = good;
            switch (i % 5) {
            case 0: bad.resize(bad.size() - 1 - rng() % 40); break;
            case 1:
                bad[bad.size() - 1 - rng() % (bad.size() / 2)] ^=
                    static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 2: bad[huffman::kChecksumOffset] ^= static_cast<std::uint8_t>(1 + rng() % 255); break;
            case 3:
                bad[huffman::kLengthOffset] =
                    static_cast<std::uint8_t>(bad[huffman::kLengthOffset] + 1 + rng() % 50);
                break;
            default:
                for (unsigned j = 1 + rng() % 30; j > 0; --j)
                    bad.push_back(static_cast<std::uint8_t>(rng()));
                break;
            }
            for (std::size_t unit : {std::size_t{3}, std::size_t{300}, std::size_t{0}}) {
                const std::string diff = differential::parallelMismatch(bad, {6, unit});
                ASSERT_TRUE(diff.empty()) << "damage " << i << ", segments of " << unit << ": " << diff;
                const std::string lanes = differential::parallelMismatch(bad, {1, unit});
                ASSERT_TRUE(lanes.empty()) << "damage " << i << ", lanes of " << unit << ": " << lanes;
            }
            failures += !differential::mismatch(bad, nullptr, 1).empty();
            reference::Outcome o;
            ASSERT_TRUE(differential::mismatch(bad, &o).empty());
            failures += o != reference::Outcome::Unpacked;
        }
    }
    EXPECT_GT(failures, damages * 5 / 3); // the damage must mostly show, or the test proves little
}

TEST(Parallel, CraftedStreamsDecodeOnThreadsAsOnOne) {
    // Complete codes, incomplete ones, symbols on inner nodes, codes past 56 bits, repeated
    // entries: the threads take only the normal ones, the rest goes to the single thread.
    std::mt19937 rng(4242);
    for (int i = 0; i < 600; ++i) {
        const Crafted c = craft(rng);
        const Bytes stream = craftStream(c, rng);
        const std::size_t unit = 1 + rng() % 400;
        // One thread in about one case out of nine: the lanes.
        const std::string diff =
            differential::parallelMismatch(stream, {static_cast<unsigned>(1 + rng() % 9), unit});
        ASSERT_TRUE(diff.empty()) << "stream " << i << ", segments of " << unit << ": " << diff;
    }
}

TEST(Parallel, ALongRunOutOfPhaseIsCrossedAndStaysExact) {
    // Codes 00, 01 and 1: in a run of 00 codes a decode that starts one bit late reads the same
    // zeros as 00 codes too, out of step for the whole run. Runs of 2, 20000 and 200000 codes
    // among random ones, so that whole segments and many checkpoints lie inside the run.
    Crafted c;
    c.codes['a'] = {0, 0};
    c.codes['b'] = {0, 1};
    c.codes['c'] = {1};
    c.tableOrder = {'a', 'b', 'c'};
    std::mt19937 rng(8);
    for (int run : {2, 20000, 200000}) {
        Bits data;
        std::int32_t n = 0;
        auto random = [&](int count) {
            for (int i = 0; i < count; ++i, ++n) {
                const Bits& code = c.codes["abc"[rng() % 3]];
                data.insert(data.end(), code.begin(), code.end());
            }
        };
        random(3001);
        for (int i = 0; i < run; ++i, ++n)
            data.insert(data.end(), {0, 0});
        random(5000);
        for (int i = 0; i < run / 2; ++i, ++n)
            data.insert(data.end(), {0, 0});
        random(77);
        Bytes stream = build(c, data, n, 0);
        std::uint8_t x = 0;
        for (std::uint8_t b : reference::decode(stream, false).bytes)
            x ^= b;
        stream[4] = x;
        ASSERT_EQ(reference::decode(stream).outcome, reference::Outcome::Unpacked);
        for (unsigned threads : {1u, 2u, 4u, 15u}) {
            for (std::size_t unit : {std::size_t{999}, std::size_t{6000}, std::size_t{70001}}) {
                auto finished = [&] {
                    // Two threads do no better than one in lanes, so they take the lanes too.
                    return threads < 3 ? huffman::decodesFinishedInLanes()
                                       : huffman::decodesFinishedOnThreads();
                };
                const std::uint64_t before = finished();
                const std::string diff = differential::parallelMismatch(stream, {threads, unit});
                // One thread takes the lanes once there is data for a round of five spans.
                const bool taken = threads >= 3 || data.size() >= 6 * unit;
                ASSERT_EQ(finished(), before + (taken ? 1 : 0)) << threads << " threads, units of " << unit;
                ASSERT_TRUE(diff.empty())
                    << "run " << run << ", " << threads << " threads, segments of " << unit << ": " << diff;
            }
        }
    }
}

TEST(Parallel, LongCodesRunningPastTheDataFailInLanesAsOnOneChain) {
    // Value 0 has code 0, value v code 1^v 0 and value 55 code 1^55. A run of 1-bit codes
    // (every bit a code start, so every lane falls into step at once) ends in 55-bit codes, the
    // last one cut short at the end of the data: the single chain finds the data too short.
    // Whatever the span size and wherever the run ends, a lane that reads four long codes in
    // one round must not take the zeros past the data for codes.
    Crafted c;
    for (int v = 0; v < 55; ++v) {
        c.codes[v] = Bits(v, 1);
        c.codes[v].push_back(0);
    }
    c.codes[55] = Bits(55, 1);
    for (int v = 0; v <= 55; ++v)
        c.tableOrder.push_back(v);
    int tooShort = 0;
    for (int longCodes = 1; longCodes <= 5; ++longCodes) {
        for (int zeros = 300; zeros < 660; ++zeros) {
            Bits data(zeros, 0);
            for (int i = 0; i < longCodes; ++i)
                data.insert(data.end(), 55, 1);
            // The cut code's ones end on a byte boundary, so no padding bit can end it.
            data.insert(data.end(), 8 + (8 - data.size() % 8) % 8, 1);
            const Bytes stream = build(c, data, zeros + longCodes + 1, 0);
            for (std::size_t unit :
                 {std::size_t{100}, std::size_t{128}, std::size_t{150}, std::size_t{171}}) {
                const std::string diff = differential::parallelMismatch(stream, {1, unit});
                ASSERT_TRUE(diff.empty()) << zeros << " zeros, " << longCodes << " long codes, lanes of "
                                          << unit << " bits: " << diff;
            }
            tooShort += reference::decode(stream).outcome != reference::Outcome::Unpacked;
        }
    }
    EXPECT_EQ(tooShort, 5 * 360);
}

// In pieces, as files too large to hold are packed and unpacked: the bytes and the failures of
// the whole buffer, for pieces small enough that short inputs cross many of them.
std::vector<std::pair<const char*, Bytes>> piecesInputs() {
    std::vector<std::pair<const char*, Bytes>> inputs = parallelInputs();
    inputs.emplace_back("empty", Bytes{});
    inputs.emplace_back("one value", Bytes(5000, 'q'));
    inputs.emplace_back("abc", Bytes{'a', 'b', 'c'});
    std::mt19937 rng(8);
    Bytes noise(3000);
    for (std::uint8_t& b : noise)
        b = static_cast<std::uint8_t>(rng());
    inputs.emplace_back("random bytes, stored", noise);
    inputs.emplace_back("text of 200 KB", samples::text(200000));
    return inputs;
}

TEST(Pieces, PackingGivesTheWholeBufferBytes) {
    for (const auto& [name, input] : piecesInputs())
        for (unsigned threads : {1u, 2u, 3u, 7u})
            for (std::size_t chunk : {std::size_t{64}, std::size_t{100}, std::size_t{4000}, std::size_t{0}}) {
                const std::string diff = pieces::mismatch(input, true, threads, chunk);
                ASSERT_TRUE(diff.empty())
                    << name << ", " << threads << " threads, chunks of " << chunk << ": " << diff;
            }
}

TEST(Pieces, ManyThreadsTakeSmallerChunksForTheSameBytes) {
    // The chunks being coded at once are bounded in sum: more threads, smaller chunks, and past a
    // point no more threads. The bytes stay those of one buffer.
    const Bytes input = samples::text(3000000);
    for (unsigned threads : {24u, 64u, 256u, 1024u}) {
        const std::string diff = pieces::mismatch(input, true, threads, 0);
        ASSERT_TRUE(diff.empty()) << threads << " threads: " << diff;
    }
}

TEST(Pieces, UnpackingGivesTheWholeBufferBytesAndFailures) {
    std::mt19937 rng(13);
    const int damages = kFullMatrix ? 12 : 4;
    int failures = 0;
    for (const auto& [name, input] : piecesInputs()) {
        Bytes good = input;
        codec::encode(good, good.size(), 1);
        std::vector<Bytes> streams = {good};
        for (int i = 0; i < damages; ++i) {
            Bytes bad = good;
            switch (i % 4) {
            case 0: bad.resize(bad.size() - 1 - rng() % std::min<std::size_t>(bad.size(), 40)); break;
            case 1:
                bad[bad.size() - 1 - rng() % (bad.size() / 2 + 1)] ^=
                    static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 2: bad[huffman::kChecksumOffset % bad.size()] ^= 0x5A; break;
            default:
                for (unsigned j = 1 + rng() % 30; j > 0; --j)
                    bad.push_back(static_cast<std::uint8_t>(rng()));
                break;
            }
            streams.push_back(bad);
        }
        const bool large = input.size() > 100000;
        for (const Bytes& stream : streams)
            for (unsigned threads : {1u, 2u, 4u})
                for (std::size_t leg : {std::size_t{64}, std::size_t{333}, std::size_t{0}}) {
                    if (large && leg == 64)
                        continue;
                    const std::string diff = pieces::mismatch(stream, false, threads, leg);
                    ASSERT_TRUE(diff.empty())
                        << name << ", " << threads << " threads, legs of " << leg << ": " << diff;
                    failures += !pieces::whole(stream, false).ok;
                }
    }
    EXPECT_GT(failures, damages * 25); // the damage must mostly show, or the test proves little
}

// 1.5 MB of text packed on one thread: sound, cut short, with bytes after the data, and with a
// bit flipped.
struct NamedStream {
    const char* name;
    Bytes stream;
};
std::vector<NamedStream> packedTextSoundAndDamaged() {
    Bytes good = samples::text(1500000);
    codec::encode(good, good.size(), 1);
    std::vector<NamedStream> streams{
        {"sound", good}, {"cut short", good}, {"bytes added", good}, {"a bit flipped", good}};
    streams[1].stream.resize(good.size() - 100);
    streams[2].stream.insert(streams[2].stream.end(), 40, std::uint8_t{0xA5});
    streams[3].stream[good.size() / 2] ^= 0x10;
    return streams;
}

TEST(Pieces, LegsLargeEnoughForLanesAndSegments) {
    // Legs of some 100 KB of data: lanes and several segments in each, and more than one
    // leg, each cut in two on two threads; read and seen in place; and the codec's own
    // legs, which without the sink's room are smaller. Cut short, the last one
    // fails; with bytes after the data, the last leg stops at N; a bit flipped fails the sum.
    for (const NamedStream& c : packedTextSoundAndDamaged()) {
        const Bytes& stream = c.stream;
        for (unsigned threads : {1u, 2u, 5u})
            for (bool inPlace : {false, true})
                for (std::size_t leg : {std::size_t{200000}, std::size_t{0}}) {
                    // Every thread asked for, for the codec's own legs too.
                    const std::string diff = pieces::mismatch(stream, false, threads, leg, inPlace, 1);
                    ASSERT_TRUE(diff.empty()) << c.name << ", " << threads << " threads, legs of " << leg
                                              << (inPlace ? ", in place: " : ": ") << diff;
                }
    }
}

TEST(Pieces, BytesSeenInPlaceThatWereLostAreAChangeNotDamage) {
    // A file cut short while it is read in place: what was seen there is not what it held, and
    // giving it back says so. A decode that failed on those bytes is then no damage of the
    // stream: the job is to read the file again.
    class CutShort final : public huffman::PieceSource {
    public:
        explicit CutShort(const Bytes& bytes) : bytes_(bytes), lost_(bytes.size(), 0xFF) {}
        std::uint64_t size() const override { return bytes_.size(); }
        void readAt(std::uint8_t* into, std::size_t n, std::uint64_t offset) override {
            std::memcpy(into, bytes_.data() + offset, n);
        }
        const std::uint8_t* view(std::uint64_t offset, std::size_t) override { return lost_.data() + offset; }
        void release(const std::uint8_t*, std::size_t) override { throw huffman::SourceChanged(); }

    private:
        const Bytes& bytes_;
        Bytes lost_;
    };
    Bytes stream = samples::text(600000);
    codec::encode(stream, stream.size(), 1);
    for (unsigned threads : {1u, 2u, 4u}) {
        CutShort source(stream);
        pieces::VectorSink sink;
        EXPECT_THROW(huffman::unpackPieces(source, sink, threads), huffman::SourceChanged)
            << threads << " threads";
    }
}

TEST(Pieces, CraftedStreamsUnpackAsTheWholeBuffer) {
    // Incomplete codes, symbols on inner nodes, codes to 255 bits: the single chain in legs.
    std::mt19937 rng(4343);
    for (int i = 0; i < 400; ++i) {
        const Crafted c = craft(rng);
        const Bytes stream = craftStream(c, rng);
        const std::size_t leg = 64 + rng() % 400;
        const unsigned threads = static_cast<unsigned>(1 + rng() % 5);
        const std::string diff = pieces::mismatch(stream, false, threads, leg);
        ASSERT_TRUE(diff.empty()) << "stream " << i << ", legs of " << leg << ": " << diff;
    }
}

TEST(Pieces, AnInputChangedBetweenThePassesIsNoticed) {
    // The second pass reads other bytes than the first counted: the same length, another byte.
    class Changing final : public huffman::PieceSource {
    public:
        explicit Changing(Bytes bytes, std::size_t after) : bytes_(std::move(bytes)), after_(after) {}
        std::uint64_t size() const override { return bytes_.size(); }
        void readAt(std::uint8_t* into, std::size_t n, std::uint64_t offset) override {
            if (reads_.fetch_add(1) == after_)
                bytes_[bytes_.size() / 2] ^= 0x40;
            std::memcpy(into, bytes_.data() + offset, n);
        }

    private:
        Bytes bytes_;
        std::size_t after_;
        std::atomic<std::size_t> reads_{0};
    };
    for (unsigned threads : {1u, 4u}) {
        for (const Bytes& input : {samples::text(50000), Bytes(20000, 'x')}) {
            Changing source(input, input.size() / 1000); // after the first pass over chunks of 1000
            pieces::VectorSink sink;
            EXPECT_THROW(huffman::packPieces(source, sink, threads, {1000, 0}), huffman::SourceChanged);
        }
    }
}

TEST(Pieces, AnInputChangedInPlaceStaysWithinItsChunk) {
    // Read in place, the bytes may change at any time. Here the last chunk turns into the rarest
    // value, whose code is the longest, after the first pass: its codes outgrow their place,
    // which must neither be written past (the stream ends there) nor taken as packed.
    class InPlace final : public huffman::PieceSource {
    public:
        InPlace(Bytes bytes, std::size_t chunks, std::size_t from, std::uint8_t value)
            : bytes_(std::move(bytes)), chunks_(chunks), from_(from), value_(value) {}
        std::uint64_t size() const override { return bytes_.size(); }
        void readAt(std::uint8_t* into, std::size_t n, std::uint64_t offset) override {
            std::memcpy(into, bytes_.data() + offset, n);
        }
        const std::uint8_t* view(std::uint64_t offset, std::size_t) override {
            if (views_.fetch_add(1) == chunks_) // the second pass's first
                std::memset(bytes_.data() + from_, value_, bytes_.size() - from_);
            return bytes_.data() + offset;
        }

    private:
        Bytes bytes_;
        std::size_t chunks_;
        std::size_t from_;
        std::uint8_t value_;
        std::atomic<std::size_t> views_{0};
    };
    const Bytes input = samples::text(50000);
    const std::size_t chunk = 1000;
    const huffman::Histogram counts = huffman::countBytes(input.data(), input.size());
    int rarest = -1;
    for (int v = 0; v < huffman::kSymbols; ++v)
        if (counts[v] != 0 && (rarest < 0 || counts[v] < counts[rarest]))
            rarest = v;
    for (unsigned threads : {1u, 4u}) {
        InPlace source(input, input.size() / chunk, input.size() - chunk, static_cast<std::uint8_t>(rarest));
        pieces::VectorSink sink;
        EXPECT_THROW(huffman::packPieces(source, sink, threads, {chunk, 0}), huffman::SourceChanged)
            << threads << " threads";
        EXPECT_FALSE(sink.outside);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, EveryVariant, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "baseline" : "best"; });

} // namespace
