#include "Encoder.h"
#include "HuffmanCodec.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// Packing in pieces: the input is read twice, a chunk at a time (in place where the source maps
// it, without a copy). The first pass counts every chunk; the counts give the code table and, as
// in encodeChunks, every chunk's exact first bit; the second pass reads each chunk again, codes
// it and writes its bytes at their offset. The byte two chunks share is ORed together and
// written last. Each thread holds one chunk of input and its codes, whatever the size of the
// whole.

namespace huffman {

using namespace detail;

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
// Every chunk's codes take two bytes at least, so no byte is shared by three chunks.
constexpr std::size_t kSmallestChunk = 64;

// What a chunk held in the first pass: a change before the second shows in either.
struct Fingerprint {
    std::uint64_t x = 0;
    std::uint64_t sum = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(const std::uint8_t* p, std::size_t n) {
    Fingerprint f;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        f.x ^= w;
        f.sum += w;
    }
    for (; i < n; ++i) {
        f.x ^= std::uint64_t{p[i]} << (8 * (i % 8));
        f.sum += p[i];
    }
    return f;
}

} // namespace

std::uint64_t packPieces(PieceSource& source, PieceSink& sink, unsigned threads, PieceSizes sizes) {
    const std::uint64_t total = source.size();
    if (total > kMaxInputLength)
        fail(kEncodeSource, kTooLargeDescription);
    const auto size = static_cast<std::size_t>(total);
    const std::uint8_t id[kIdSize] = {kIdByte0, kIdByte1, kIdStored, kIdByte3};
    if (size == 0) {
        sink.begin(kIdSize);
        sink.writeAt(id, kIdSize, 0);
        return kIdSize;
    }
    const std::size_t chunk = sizes.chunk != 0 ? std::max(sizes.chunk, kSmallestChunk) : kChunk;
    const std::size_t chunks = (size + chunk - 1) / chunk;
    auto chunkSize = [&](std::size_t i) { return i + 1 < chunks ? chunk : size - i * chunk; };
    WorkerPool pool(static_cast<unsigned>(std::min<std::size_t>(effectiveThreads(threads), chunks)));
    // One task per thread, each taking chunks in turn with a buffer of its own.
    auto eachChunk = [&](const auto& work) {
        std::atomic<std::size_t> next{0};
        pool.run(pool.threads(), [&](std::size_t slot) {
            ByteBuffer in;
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
                const std::size_t n = chunkSize(i);
                const std::uint64_t at = std::uint64_t{i} * chunk;
                if (const std::uint8_t* seen = source.view(at, n)) {
                    try {
                        work(slot, i, seen, n);
                    } catch (...) {
                        try {
                            source.release(seen, n);
                        } catch (const SourceChanged&) {
                        }
                        throw;
                    }
                    source.release(seen, n);
                    continue;
                }
                if (in.size() < n)
                    in.resize(std::min(chunk, size));
                source.readAt(in.data(), n, at);
                work(slot, i, in.data(), n);
            }
        });
    };

    std::vector<Histogram> counts(chunks);
    std::vector<Fingerprint> prints(chunks);
    eachChunk([&](std::size_t, std::size_t i, const std::uint8_t* in, std::size_t n) {
        counts[i] = countBytes(in, n);
        prints[i] = fingerprint(in, n);
    });
    Histogram all{};
    for (const Histogram& c : counts)
        for (int v = 0; v < kSymbols; ++v)
            all[v] += c[v];

    Header h;
    if (!planStream(all, size, h)) {
        sink.begin(std::uint64_t{size} + kIdSize);
        sink.writeAt(id, kIdSize, 0);
        eachChunk([&](std::size_t, std::size_t i, const std::uint8_t* in, std::size_t n) {
            if (fingerprint(in, n) != prints[i])
                throw SourceChanged();
            sink.writeAt(in, n, kIdSize + std::uint64_t{i} * chunk);
        });
        return std::uint64_t{size} + kIdSize;
    }

    std::vector<std::uint64_t> startBit(chunks + 1, 0);
    for (std::size_t i = 0; i < chunks; ++i) {
        std::uint64_t bits = 0;
        for (int v = 0; v < kSymbols; ++v)
            bits += counts[i][v] * h.codes[v].length;
        startBit[i + 1] = startBit[i] + bits;
    }
    sink.begin(h.total);
    {
        std::vector<std::uint8_t> head(h.dataStart + kSlack);
        writeHead(h, size, head.data());
        sink.writeAt(head.data(), h.dataStart, 0);
    }
    const CodeWriter writer(h.codes, size);
    std::vector<std::uint8_t> firstByte(chunks, 0);
    std::vector<std::uint8_t> lastByte(chunks, 0);
    std::vector<ByteBuffer> outs(pool.threads()); // one a thread
    eachChunk([&](std::size_t slot, std::size_t i, const std::uint8_t* in, std::size_t n) {
        if (fingerprint(in, n) != prints[i])
            throw SourceChanged();
        const unsigned shift = static_cast<unsigned>(startBit[i] % 8);
        const std::uint64_t bits = startBit[i + 1] - startBit[i];
        const auto bytes = static_cast<std::size_t>((shift + bits + 7) / 8);
        ByteBuffer& out = outs[slot];
        if (out.size() < bytes + kSlack)
            out.resize(bytes + kSlack);
        const BitCursor end = writer.write({out.data(), 0, shift}, in, n);
        if (static_cast<std::uint64_t>(end.out - out.data()) * 8 + end.count != shift + bits)
            throw SourceChanged();
        const bool sharesFirst = shift != 0;
        const bool sharesLast = i + 1 < chunks && startBit[i + 1] % 8 != 0;
        if (sharesFirst)
            firstByte[i] = out[0];
        if (sharesLast)
            lastByte[i] = out[bytes - 1];
        const std::size_t from = sharesFirst ? 1 : 0;
        const std::size_t to = sharesLast ? bytes - 1 : bytes;
        if (to > from)
            sink.writeAt(out.data() + from, to - from, h.dataStart + startBit[i] / 8 + from);
    });
    for (std::size_t i = 1; i < chunks; ++i) {
        if (startBit[i] % 8 == 0)
            continue;
        const std::uint8_t shared = static_cast<std::uint8_t>(lastByte[i - 1] | firstByte[i]);
        sink.writeAt(&shared, 1, h.dataStart + startBit[i] / 8);
    }
    return h.total;
}

} // namespace huffman
