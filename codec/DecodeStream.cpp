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

namespace {

// Where the result goes: the place's room where it gives one, else out.
std::uint8_t* outputFor(OutputPlace* place, std::size_t n, ByteBuffer& out) {
    std::uint8_t* o = place != nullptr ? place->reserve(n, 0) : nullptr;
    if (o != nullptr)
        return o;
    try {
        out.resize(n);
    } catch (const std::bad_alloc&) {
        corrupt(kOutOfMemoryDescription);
    }
    return out.data();
}

// Segments on several threads, where they pay: true when they decoded the stream and its
// checksum holds; anything else is left to the single chain.
bool decodedOnThreads(const Decoder& d, const std::uint8_t* data, std::size_t dataBytes, std::uint8_t* o,
                      std::size_t n, unsigned threads, const Parallelism& how, std::uint8_t checksum) {
    // Segments cost a counting pass as well: two threads do no better than one thread's lanes.
    // A byte-wise code needs no counting, so two threads share it.
    const bool shared = threads >= kParallelMinThreads || (threads > 1 && d.bytewise());
    if (!shared || !d.normal() || (how.unit == 0 && dataBytes < kParallelMinData))
        return false;
    std::uint8_t x = 0;
    try {
        if (!decodeParallel(d, data, dataBytes, o, n, threads, how.unit, x) || x != checksum)
            return false;
    } catch (const std::bad_alloc&) {
        return false; // the single thread needs no more memory than it has
    }
    threadedDecodes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// One thread (or two): kSpanLanes lanes in one pass as far as the data allows, the rest on one
// chain. True when it decoded the stream, its XOR in x.
bool decodedInLanes(const Decoder& d, const std::uint8_t* data, std::size_t dataBytes, std::uint8_t* o,
                    std::size_t n, unsigned threads, const Parallelism& how, std::uint8_t& x) {
    const bool laneUnits = threads < kParallelMinThreads && how.unit != 0;
    if (!how.lanes || !d.normal() || d.bytewise() || (dataBytes < kLanesMinData && !laneUnits))
        return false;
    std::uint64_t at = 0;
    std::size_t made = 0;
    const std::uint64_t spanBits = laneUnits ? std::max<std::uint64_t>(how.unit, 64) : kLaneSpanBits;
    try {
        if (!decodeLanesOneThread(d, data, dataBytes, 0, 0, o, n, spanBits, at, made, &x))
            return false;
    } catch (const std::bad_alloc&) {
        return false; // the single chain needs no more memory than it has
    }
    if (made < n)
        x ^= d.decode(data, dataBytes, at, o + made, n - made);
    if (at > 0)
        laneDecodes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

} // namespace

std::optional<ByteBuffer> decodeCoded(const std::uint8_t* s, std::size_t size, Parallelism how,
                                      OutputPlace* place) {
    CodedHeader header = readCodedHeader(s, size);
    if (header.n == 0)
        return std::nullopt;
    const std::size_t n = header.n;
    const std::uint8_t* data = s + header.dataStart;
    const std::size_t dataBytes = size - header.dataStart;
    const std::unique_ptr<Decoder> decoder = std::move(header.decoder);
    ByteBuffer out;
    std::uint8_t* o = outputFor(place, n, out);
    const unsigned threads = effectiveThreads(how.threads);
    if (decodedOnThreads(*decoder, data, dataBytes, o, n, threads, how, header.checksum))
        return out;
    std::uint8_t x = 0;
    // Whatever the threads did not prove, and every failure, is decided by the single chain.
    if (!decodedInLanes(*decoder, data, dataBytes, o, n, threads, how, x))
        x = decoder->decode(data, dataBytes, 0, o, n);
    if (x != header.checksum)
        fail(kChecksumSource, kChecksumDescription);
    return out;
}

} // namespace huffman
