#include "Decoder.h"
#include "HuffmanCodec.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

// A coded stream's header, and the choice of who decodes its data bits: several threads in
// segments, one thread in lanes, or the single chain, which also decides every failure.

namespace huffman {

using namespace detail;

namespace {

// Below this many data bytes one thread unpacks faster than several can start.
constexpr std::size_t kParallelMinData = std::size_t{1} << 19;
constexpr unsigned kParallelMinThreads = 3;
// Below this one thread decodes on one chain.
constexpr std::size_t kLanesMinData = std::size_t{1} << 16;

std::atomic<std::uint64_t> threadedDecodes{0};
std::atomic<std::uint64_t> laneDecodes{0};
} // namespace

std::uint64_t decodesFinishedOnThreads() {
    return threadedDecodes.load(std::memory_order_relaxed);
}

std::uint64_t decodesFinishedInLanes() {
    return laneDecodes.load(std::memory_order_relaxed);
}

CodedHeader detail::readCodedHeader(const std::uint8_t* s, std::size_t size) {
    if (size < kCountOffset)
        corrupt(kShortHeaderDescription);
    const std::uint8_t checksum = s[kChecksumOffset];
    const auto n = static_cast<std::int32_t>(
        std::uint32_t{s[kLengthOffset]} | std::uint32_t{s[kLengthOffset + 1]} << 8 |
        std::uint32_t{s[kLengthOffset + 2]} << 16 | std::uint32_t{s[kLengthOffset + 3]} << 24);
    CodedHeader h;
    h.checksum = checksum;
    if (n == 0)
        return h;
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

    for (int v = 0; v < kSymbols; ++v)
        h.longest = std::max<unsigned>(h.longest, lengths[v]);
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
    h.n = static_cast<std::size_t>(n);
    h.dataStart = dataStart;
    h.decoder = std::move(decoder);
    return h;
}

std::optional<ByteBuffer> decodeCoded(const std::uint8_t* s, std::size_t size, Parallelism how,
                                      OutputPlace* place) {
    CodedHeader header = readCodedHeader(s, size);
    if (header.n == 0)
        return std::nullopt;
    const std::uint8_t checksum = header.checksum;
    const auto n = static_cast<std::int32_t>(header.n);
    const std::size_t dataStart = header.dataStart;
    const std::size_t dataBytes = size - dataStart;
    const std::unique_ptr<Decoder> decoder = std::move(header.decoder);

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
    if (shared && decoder->normal() && (how.unit != 0 || dataBytes >= kParallelMinData)) {
        try {
            done = decodeParallel(*decoder, s + dataStart, dataBytes, o, static_cast<std::size_t>(n), threads,
                                  how.unit, x) &&
                   x == checksum;
        } catch (const std::bad_alloc&) {
            done = false; // the single thread needs no more memory than it has
        }
    }
    if (done)
        threadedDecodes.fetch_add(1, std::memory_order_relaxed);
    // One thread (or two): four lanes in one pass as far as the data allows, the rest on one chain.
    const bool lanePieces = threads < kParallelMinThreads && how.unit != 0;
    if (!done && how.lanes && decoder->normal() && !decoder->bytewise() &&
        (dataBytes >= kLanesMinData || lanePieces)) {
        std::uint64_t at = 0;
        std::size_t made = 0;
        const std::uint64_t spanBits = lanePieces ? std::max<std::uint64_t>(how.unit, 64) : kLaneSpanBits;
        bool inLanes = false;
        try {
            inLanes = decodeLanesOneThread(*decoder, s + dataStart, dataBytes, 0, 0, o,
                                           static_cast<std::size_t>(n), spanBits, at, made);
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
