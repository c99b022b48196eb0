#include "BitWriter.h"
#include "Encoder.h"
#include "HuffmanCodec.h"
#include "HuffmanThreads.h"

#include <cassert>
#include <cstring>
#include <memory>

// The coded form's layout from the counts, and the choice of who writes its data bits: one
// thread, or chunks on several threads, each at its own exact bit offset.

namespace huffman {

using namespace detail;

namespace {

// Below this size one thread packs faster than several can start.
constexpr std::size_t kParallelMinInput = std::size_t{1} << 20;
// A chunk's last input bytes are coded into a local buffer first: at least one bit each, they
// keep the 64-bit stores of the rest of the chunk out of the byte it shares with the next one.
constexpr std::size_t kChunkTail = 96;
constexpr std::size_t kMinChunk = kChunkTail + 32;

} // namespace

bool detail::planStream(const Histogram& counts, std::size_t size, Header& h) {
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

void detail::writeHead(const Header& h, std::size_t size, std::uint8_t* s) {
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
}

Histogram detail::sumCounts(const std::vector<Histogram>& chunkCounts) {
    Histogram all{};
    for (const Histogram& c : chunkCounts)
        for (int v = 0; v < kSymbols; ++v)
            all[v] += c[v];
    return all;
}

std::vector<std::uint64_t> detail::chunkStartBits(const std::vector<Histogram>& chunkCounts,
                                                  const CodeTable& codes) {
    std::vector<std::uint64_t> startBit(chunkCounts.size() + 1, 0);
    for (std::size_t i = 0; i < chunkCounts.size(); ++i) {
        std::uint64_t bits = 0;
        for (int v = 0; v < kSymbols; ++v)
            bits += chunkCounts[i][v] * codes[v].length;
        startBit[i + 1] = startBit[i] + bits;
    }
    return startBit;
}

namespace {

// Room for the stream plus slack, at the caller's place or else in `own`, holding everything but
// the data bits once this returns.
std::uint8_t* startStream(const Header& h, std::size_t size, ByteBuffer& own, OutputPlace* place) {
    std::uint8_t* s = place != nullptr ? place->reserve(h.total, kSlack) : nullptr;
    if (s == nullptr) {
        own.resize(h.total + kSlack);
        s = own.data();
    }
    writeHead(h, size, s);
    return s;
}

std::optional<ByteBuffer> encodeOneThread(const std::uint8_t* data, std::size_t size, OutputPlace* place) {
    Header h;
    if (!planStream(countBytes(data, size), size, h))
        return std::nullopt;
    ByteBuffer stream;
    std::uint8_t* const s = startStream(h, size, stream, place);
    [[maybe_unused]] const std::uint8_t* end =
        CodeWriter(h.codes, size, h.dataBits).write({s + h.dataStart}, data, size).end();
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
    Header h;
    if (!planStream(sumCounts(counts), size, h))
        return std::nullopt;
    const std::vector<std::uint64_t> startBit = chunkStartBits(counts, h.codes);
    assert(startBit[chunks] == h.dataBits);

    ByteBuffer stream;
    std::uint8_t* const area = startStream(h, size, stream, place) + h.dataStart;
    const CodeWriter writer(h.codes, size, h.dataBits);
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
                             const CodeTable& codes, std::uint64_t dataBits) {
    return CodeWriter(codes, size, dataBits).write({out}, data, size).end();
}

std::optional<ByteBuffer> encodeCoded(const std::uint8_t* data, std::size_t size, Parallelism how,
                                      OutputPlace* place) {
    assert(size <= kMaxInputLength);
    const unsigned threads = effectiveThreads(how.threads);
    if (threads <= 1 || (how.unit == 0 && size < kParallelMinInput))
        return encodeOneThread(data, size, place);
    // Several chunks per thread, so that one slow thread does not hold up the rest.
    const std::size_t chunk =
        how.unit != 0 ? std::max(how.unit, kMinChunk)
                      : std::max<std::size_t>(kParallelMinInput / 4, size / (std::size_t{threads} * 4) + 1);
    return encodeChunks(data, size, threads, chunk, place);
}

} // namespace huffman
