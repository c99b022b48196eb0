#include "Encoder.h"
#include "HuffmanCodec.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Packing in pieces: the input is read twice, a chunk at a time (in place where the source maps
// it, without a copy). The first pass counts every chunk; the counts give the code table and, as
// in encodeChunks, every chunk's exact first bit; the second pass reads each chunk again, codes
// it and puts its bytes at their offset: straight into the sink's room where it gives one, else
// written from a buffer of the thread's own. The byte two chunks share is ORed together once
// both are done. Each thread holds one chunk of input and its codes, whatever the size of the
// whole.
//
// A source read in place may change under the reader at any time. Each byte is therefore
// counted and fingerprinted from one load, a block is fingerprinted right after it was coded,
// and no code is stored past the chunk's own bytes, whatever the bytes turn out to be.

namespace huffman {

using namespace detail;

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
// Every chunk's codes take two bytes at least, so no byte is shared by three chunks.
constexpr std::size_t kSmallestChunk = 64;
// The first chunks of a source read in place stay in memory between the passes, up to this
// many bytes, and the second pass begins with them: they are not faulted in twice.
constexpr std::size_t kKeptInput = std::size_t{32} << 20;
// The second pass codes and fingerprints a chunk a block at a time: the fingerprint reads the
// block from the core's first-level cache.
constexpr std::size_t kBlock = std::size_t{16} << 10;

// What a chunk held in the first pass: a change before the second shows in either. The XOR and
// the sum of its 64-bit words, the bytes after the last whole word each at its place in a word.
struct Fingerprint {
    std::uint64_t x = 0;
    std::uint64_t sum = 0;
    bool operator==(const Fingerprint&) const = default;
    void add(const Fingerprint& f) {
        x ^= f.x;
        sum += f.sum;
    }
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

// The counts of p[0, n) into `counts` and its fingerprint, both from the same loads. Sixteen
// tables, as in countBytes, so that a run of one value does not wait on one counter.
Fingerprint countPrinted(const std::uint8_t* p, std::size_t n, Histogram& counts) {
    constexpr int kTables = 16;
    std::uint32_t c[kTables][kSymbols] = {};
    Fingerprint f;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        std::uint64_t w0;
        std::uint64_t w1;
        std::memcpy(&w0, p + i, sizeof w0);
        std::memcpy(&w1, p + i + 8, sizeof w1);
        f.x ^= w0 ^ w1;
        f.sum += w0 + w1;
        for (int k = 0; k < 8; ++k)
            ++c[k][(w0 >> (8 * k)) & 0xFF];
        for (int k = 0; k < 8; ++k)
            ++c[8 + k][(w1 >> (8 * k)) & 0xFF];
    }
    std::uint8_t rest[16];
    const std::size_t left = n - i;
    std::memcpy(rest, p + i, left);
    f.add(fingerprint(rest, left));
    for (std::size_t j = 0; j < left; ++j)
        ++counts[rest[j]];
    for (int t = 0; t < kTables; ++t)
        for (int v = 0; v < kSymbols; ++v)
            counts[v] += c[t][v];
    return f;
}

// One thread's buffers, kept from chunk to chunk.
struct Scratch {
    ByteBuffer in;    // a chunk read with readAt()
    ByteBuffer stage; // codes that might not fit where they go
    ByteBuffer out;   // a chunk's codes, where the sink gives no room
};

// The codes of in[0, n) appended at `at`, nothing stored at or past `limit`: straight there when
// even codes of the longest length would fit, else through `stage` (room for n such codes).
// SourceChanged when the codes need more than the room before limit: the input is not what was
// counted.
BitCursor codeWithin(const CodeWriter& writer, unsigned longest, const BitCursor& at,
                     const std::uint8_t* limit, const std::uint8_t* in, std::size_t n, std::uint8_t* stage) {
    const auto room = static_cast<std::size_t>(limit - at.out);
    if ((at.count + std::uint64_t{n} * longest + 7) / 8 + kSlack <= room)
        return writer.write(at, in, n);
    const BitCursor staged = writer.write({stage, at.pending, at.count}, in, n);
    const auto whole = static_cast<std::size_t>(staged.out - stage);
    if (whole > room)
        throw SourceChanged();
    std::memcpy(at.out, stage, whole);
    return {at.out + whole, staged.pending, staged.count};
}

// Parts of the room whose bytes are all final, handed back to the sink (PieceSink::settle) as
// soon as every chunk with a byte in them is done, so that the room's memory held at any time
// is about that of the chunks being coded. Chunk i's bytes are [first[i], first[i + 1]), and
// first[i + 1] too where shared[i + 1]: that byte holds the next chunk's first bits, and the
// thread that settles its part ORs chunk i's last bits into it first.
class Settling {
public:
    Settling(SinkRoom& room, std::size_t part, std::vector<std::uint64_t> first, std::vector<bool> shared)
        : room_(room), part_(std::max<std::size_t>(part, 1)), first_(std::move(first)),
          shared_(std::move(shared)), parts_((room.size + part_ - 1) / part_),
          left_(new std::atomic<std::uint32_t>[parts_]), firstChunk_(parts_, 0), lastChunk_(parts_, 0),
          lastBits_(first_.size() - 1, 0) {
        for (std::size_t p = 0; p < parts_; ++p)
            left_[p].store(0, std::memory_order_relaxed);
        for (std::size_t i = 0; i + 1 < first_.size(); ++i) {
            const auto [from, to] = partsOf(i);
            for (std::size_t p = from; p <= to; ++p) {
                if (left_[p].load(std::memory_order_relaxed) == 0)
                    firstChunk_[p] = i;
                lastChunk_[p] = i;
                left_[p].fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    // Chunk i's codes are in place but for the last byte's bits, which it shares with the next.
    void done(std::size_t i, std::uint8_t lastBits) {
        lastBits_[i] = lastBits;
        const auto [from, to] = partsOf(i);
        for (std::size_t p = from; p <= to; ++p)
            if (left_[p].fetch_sub(1, std::memory_order_acq_rel) == 1)
                settle(p);
    }

private:
    std::pair<std::size_t, std::size_t> partsOf(std::size_t i) const {
        const std::uint64_t end = shared_[i + 1] ? first_[i + 1] + 1 : first_[i + 1];
        return {static_cast<std::size_t>(first_[i] / part_), static_cast<std::size_t>((end - 1) / part_)};
    }

    void settle(std::size_t p) {
        for (std::size_t j = firstChunk_[p] + 1; j <= lastChunk_[p]; ++j)
            if (shared_[j])
                room_.at[first_[j]] |= lastBits_[j - 1];
        const std::size_t from = p * part_;
        room_.sink.settle(room_.at, from, std::min(part_, room_.size - from));
    }

    SinkRoom& room_;
    std::size_t part_;
    std::vector<std::uint64_t> first_; // one a chunk and the end
    std::vector<bool> shared_;         // one a chunk and the end: its first byte is the one before's last
    std::size_t parts_;
    std::unique_ptr<std::atomic<std::uint32_t>[]> left_; // chunks not yet done, a part
    std::vector<std::size_t> firstChunk_;
    std::vector<std::size_t> lastChunk_;
    std::vector<std::uint8_t> lastBits_;
};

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
    std::vector<Scratch> scratch(pool.threads());
    // One task per thread, each taking chunks in turn: work(scratch, i, in, n). The first `kept`
    // chunks read in place are not released (the next pass does it).
    auto eachChunk = [&](const auto& work, std::size_t kept = 0) {
        std::atomic<std::size_t> next{0};
        pool.run(pool.threads(), [&](std::size_t slot) {
            Scratch& own = scratch[slot];
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
                const std::size_t n = chunkSize(i);
                const std::uint64_t at = std::uint64_t{i} * chunk;
                if (const std::uint8_t* seen = source.view(at, n)) {
                    try {
                        work(own, i, seen, n);
                    } catch (...) {
                        try {
                            source.release(seen, n);
                        } catch (const SourceChanged&) {
                        }
                        throw;
                    }
                    if (i >= kept)
                        source.release(seen, n);
                    continue;
                }
                if (own.in.size() < n)
                    own.in.resize(std::min(chunk, size));
                source.readAt(own.in.data(), n, at);
                work(own, i, own.in.data(), n);
            }
        });
    };
    // Each block of in[0, n), fingerprinted right after its work, while it is in the cache; the
    // fingerprint is checked against the first pass's at the end.
    auto eachBlock = [](const std::uint8_t* in, std::size_t n, const Fingerprint& seen, const auto& work) {
        Fingerprint f;
        for (std::size_t at = 0; at < n; at += kBlock) {
            const std::size_t b = std::min(kBlock, n - at);
            work(in + at, b, at);
            f.add(fingerprint(in + at, b));
        }
        if (f != seen)
            throw SourceChanged();
    };

    std::vector<Histogram> counts(chunks);
    std::vector<Fingerprint> prints(chunks);
    eachChunk(
        [&](Scratch&, std::size_t i, const std::uint8_t* in, std::size_t n) {
            counts[i] = {};
            prints[i] = countPrinted(in, n, counts[i]);
        },
        kKeptInput / chunk);
    const Histogram all = sumCounts(counts);

    // The sink's room is asked for where several chunks are written; one is written at once.
    const bool roomWanted = chunks > 1;
    const std::size_t part = sizes.settled != 0 ? sizes.settled : std::size_t{PieceSink::kMapAlignment};
    Header h;
    if (!planStream(all, size, h)) {
        const std::size_t stored = size + kIdSize;
        sink.begin(stored);
        SinkRoom room(sink, 0, stored, roomWanted);
        std::vector<std::uint64_t> first(chunks + 1);
        for (std::size_t i = 0; i <= chunks; ++i)
            first[i] = kIdSize + std::min<std::uint64_t>(std::uint64_t{i} * chunk, size);
        first[0] = 0; // the first chunk's part begins with the mark
        std::optional<Settling> settling;
        if (room.at != nullptr) {
            std::memcpy(room.at, id, kIdSize);
            settling.emplace(room, part, std::move(first), std::vector<bool>(chunks + 1, false));
        } else {
            sink.writeAt(id, kIdSize, 0);
        }
        eachChunk([&](Scratch& own, std::size_t i, const std::uint8_t* in, std::size_t n) {
            const std::uint64_t offset = kIdSize + std::uint64_t{i} * chunk;
            // What is written is what was fingerprinted: copied first where the source is read in place.
            std::uint8_t* to = room.at != nullptr ? room.at + offset : nullptr;
            if (to == nullptr && in != own.in.data()) {
                if (own.out.size() < n)
                    own.out.resize(std::min(chunk, size));
                to = own.out.data();
            }
            if (to != nullptr) {
                std::memcpy(to, in, n);
                in = to;
            }
            if (fingerprint(in, n) != prints[i])
                throw SourceChanged();
            if (room.at != nullptr)
                settling->done(i, 0);
            else
                sink.writeAt(in, n, offset);
        });
        room.written = stored;
        return stored;
    }

    const std::vector<std::uint64_t> startBit = chunkStartBits(counts, h.codes);
    unsigned longest = 0;
    for (const Code& code : h.codes)
        longest = std::max<unsigned>(longest, code.length);
    sink.begin(h.total);
    SinkRoom room(sink, 0, h.total, roomWanted);
    std::optional<Settling> settling;
    {
        std::vector<std::uint8_t> head(h.dataStart + kSlack);
        writeHead(h, size, head.data());
        if (room.at != nullptr) {
            std::memcpy(room.at, head.data(), h.dataStart);
            std::vector<std::uint64_t> first(chunks + 1);
            std::vector<bool> shared(chunks + 1, false);
            for (std::size_t i = 0; i <= chunks; ++i) {
                first[i] = h.dataStart + startBit[i] / 8;
                shared[i] = i > 0 && i < chunks && startBit[i] % 8 != 0;
            }
            first[0] = 0;            // the first chunk's part begins with the head
            first[chunks] = h.total; // and the last one's ends with the stream's last byte
            settling.emplace(room, part, std::move(first), std::move(shared));
        } else {
            sink.writeAt(head.data(), h.dataStart, 0);
        }
    }
    const CodeWriter writer(h.codes, size);
    const std::size_t stageSize = (7 + kBlock * std::size_t{longest} + 7) / 8 + kSlack;
    std::vector<std::uint8_t> firstByte(chunks, 0);
    std::vector<std::uint8_t> lastByte(chunks, 0);
    eachChunk([&](Scratch& own, std::size_t i, const std::uint8_t* in, std::size_t n) {
        const unsigned shift = static_cast<unsigned>(startBit[i] % 8);
        const std::uint64_t bits = startBit[i + 1] - startBit[i];
        // Where the chunk's codes go: its first byte (shared with the chunk before where shift
        // is not 0) on; nothing is stored in its last byte, which holds fewer than 8 of its
        // bits or belongs to the next chunk.
        std::uint8_t* base;
        if (room.at != nullptr) {
            base = room.at + h.dataStart + startBit[i] / 8;
        } else {
            const auto bytes = static_cast<std::size_t>((shift + bits + 7) / 8);
            if (own.out.size() < bytes + kSlack)
                own.out.resize(bytes + kSlack);
            base = own.out.data();
        }
        if (own.stage.size() < stageSize)
            own.stage.resize(stageSize);
        const std::uint8_t* const limit = base + (shift + bits) / 8;
        BitCursor at{base, 0, shift};
        eachBlock(in, n, prints[i], [&](const std::uint8_t* p, std::size_t b, std::size_t) {
            at = codeWithin(writer, longest, at, limit, p, b, own.stage.data());
        });
        if (at.out != limit || at.count != (shift + bits) % 8)
            throw SourceChanged();
        const auto partial = static_cast<std::uint8_t>(at.pending);
        const bool sharesLast = i + 1 < chunks && at.count != 0;
        if (room.at != nullptr) {
            if (at.count != 0 && !sharesLast)
                *at.out = partial; // the stream's last byte
            settling->done(i, partial);
            return;
        }
        const auto bytes = static_cast<std::size_t>(limit - base) + (at.count != 0);
        if (at.count != 0)
            *at.out = partial;
        const bool sharesFirst = shift != 0;
        if (sharesFirst)
            firstByte[i] = base[0];
        if (sharesLast)
            lastByte[i] = partial;
        const std::size_t from = sharesFirst ? 1 : 0;
        const std::size_t to = sharesLast ? bytes - 1 : bytes;
        if (to > from)
            sink.writeAt(base + from, to - from, h.dataStart + startBit[i] / 8 + from);
    });
    if (room.at != nullptr) {
        room.written = h.total;
        return h.total;
    }
    for (std::size_t i = 1; i < chunks; ++i) {
        if (startBit[i] % 8 == 0)
            continue;
        const std::uint8_t shared = static_cast<std::uint8_t>(lastByte[i - 1] | firstByte[i]);
        sink.writeAt(&shared, 1, h.dataStart + startBit[i] / 8);
    }
    return h.total;
}

} // namespace huffman
