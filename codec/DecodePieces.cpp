#include "clsHuffman.h"
#include "Decoder.h"
#include "HuffmanCodec.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"
#include "UnpackLegs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

// Unpacking in pieces: the data bits are decoded a leg at a time, each leg's symbols
// written at their offset before the next is read. A leg starts at the true code start where
// the one before ended, and holds at most as many bits as could code one output leg's worth
// of symbols, plus a margin for the last code that starts in it. Within a leg the strategies
// are those of decodeCoded: segments on three threads or more, lanes on one, the single chain for
// codes that are not normal; on two, lanes on both halves of a leg (see unpackOnTwo). For
// normal codes the only failures are data that ends early and the checksum, both known only at
// the end; other codes fail where the single chain finds it, and a leg never ends before a
// code that could still fail within it. The input is seen in place where the source allows it.

namespace huffman {

using namespace detail;

namespace {

constexpr std::size_t kLeg = std::size_t{16} << 20; // output bytes
// Shared by three threads or more, a leg's input, of which two legs' worth is read at a time
// (one decoded, the next counted), beside two legs' output (one decoded, the other written).
constexpr std::size_t kSharedInput = std::size_t{12} << 20;
constexpr std::size_t kSmallestLeg = 64;
constexpr unsigned kSharedMinThreads = 3;
// Input bytes a thread is started for: below, starting and waiting for it costs more than its
// share of the decode (a MiB of data takes one thread some 0.7 ms).
constexpr std::uint64_t kThreadInput = std::uint64_t{1} << 20;
// Legs with fewer bits than this are not cut in two.
constexpr std::uint64_t kSplitMinBits = std::uint64_t{1} << 22;

// The streams that are their own result, copied to the sink: the stored form (its bytes after
// the identification) and a coded stream of no symbols (the whole stream, as DecodeByte leaves
// it); their number is returned. Else the stream's header, read into header.
std::optional<std::uint64_t> copiedOrHeader(PieceSource& source, PieceSink& sink, WorkerPool& pool,
                                            CodedHeader& header) {
    const std::uint64_t size = source.size();
    if (size < kIdSize)
        fail(kDecodeSource, kShortHeaderDescription);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kLongestHead)));
    source.readAt(head.data(), head.size(), 0);
    const std::uint8_t* s = head.data();
    std::uint64_t from = 0;
    if (s[0] == kIdByte0 && s[1] == kIdByte1 && s[3] == kIdByte3) {
        if (s[kIdKindOffset] == kIdStored)
            from = kIdSize;
        else if (s[kIdKindOffset] != kIdCoded)
            fail(kIdentificationSource, kIdentificationDescription);
    }
    if (from == 0) {
        header = readCodedHeader(s, static_cast<std::size_t>(size));
        if (header.n != 0)
            return std::nullopt;
    }
    sink.begin(size - from);
    copyPieces(pool, source, from, sink, 0, size - from);
    return size - from;
}

// Output bytes a leg holds, but for the margin.
std::size_t legBytes(const PieceSizes& sizes) {
    return sizes.leg != 0 ? std::max(sizes.leg, kSmallestLeg) : kLeg;
}

// The legs of a stream of `size` bytes with this header, for the strategy `shared` says.
LegPlan planLegs(const CodedHeader& header, std::uint64_t size, bool shared, const PieceSizes& sizes) {
    const Decoder& d = *header.decoder;
    LegPlan plan;
    plan.n = header.n;
    plan.dataBytes = size - header.dataStart;
    const std::size_t outCap = legBytes(sizes);
    plan.shortest = static_cast<unsigned>(d.shortestCode());
    // Bits that cannot code more than outCap symbols, and not more than outCap bytes of input.
    // Legs that size are safe but, the shortest code being rarer than the rest, small: after
    // each leg the next one's bits follow from the bits a symbol took so far, and a leg
    // that then holds more symbols than fit is done again at the safe size.
    plan.maxBits = std::uint64_t{shared && !d.bytewise() ? kSharedInput : std::max(outCap, kLeg)} * 8;
    plan.safeBits = std::min<std::uint64_t>(std::uint64_t{outCap - 1} * plan.shortest, plan.maxBits);
    plan.capacity = std::min(outCap + 8 * kMargin + 16, plan.n);
    plan.longest = std::max(header.longest, 1u);
    // A last leg takes up to a margin more than the others.
    plan.inCapacity =
        static_cast<std::size_t>(std::min<std::uint64_t>(plan.dataBytes, plan.maxBits / 8 + 2 + 2 * kMargin));
    return plan;
}

} // namespace

std::uint64_t unpackPieces(PieceSource& source, PieceSink& sink, unsigned threads, PieceSizes sizes) {
    const std::uint64_t size = source.size();
    threads = effectiveThreads(threads);
    // A stream starts no more threads than its size can use, a thread a kThreadInput: a small
    // one is unpacked on one thread before others could have started. Legs the tests
    // choose keep every thread.
    const std::uint64_t share = sizes.threadInput != 0 ? sizes.threadInput
                                : sizes.leg != 0       ? 1
                                                       : kThreadInput;
    threads = static_cast<unsigned>(std::clamp<std::uint64_t>(size / share, 1, threads));
    WorkerPool pool(threads);
    CodedHeader header;
    if (const std::optional<std::uint64_t> copied = copiedOrHeader(source, sink, pool, header))
        return *copied;
    const Decoder& d = *header.decoder;
    sink.begin(header.n);
    const bool normal = d.normal();
    const bool shared = normal && (threads >= kSharedMinThreads || (threads > 1 && d.bytewise()));
    std::uint8_t x;
    const LegPlan plan = planLegs(header, size, shared, sizes);
    if (shared && !d.bytewise()) {
        x = unpackShared(d, source, header.dataStart, sink, pool, plan, threads);
    } else if (normal && !shared && !d.bytewise() && threads == 2) {
        // Small legs (the tests') are cut in two as well.
        const std::uint64_t splitMinBits = std::min<std::uint64_t>(kSplitMinBits, legBytes(sizes));
        x = unpackOnTwo(d, source, header.dataStart, sink, pool, plan, splitMinBits);
    } else {
        const ShareOut share = [&pool](std::size_t tasks, const std::function<void(std::size_t)>& task) {
            pool.run(tasks, task);
        };
        x = unpackInTurn(d, source, header.dataStart, sink, pool, plan,
                         {shared, normal && !shared && !d.bytewise(), threads, share});
    }
    if (x != header.checksum)
        fail(kChecksumSource, kChecksumDescription);
    return plan.n;
}

} // namespace huffman
