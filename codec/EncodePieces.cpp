#include "Encoder.h"
#include "HuffmanCodec.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// Packing in pieces: the input is read twice, a chunk at a time (in place where the source maps
// it, without a copy). The first pass counts every chunk; the counts give the code table and, as
// in encodeChunks, every chunk's exact first bit; the second pass reads each chunk again, codes
// it and writes its bytes at their offset from a buffer of the thread's own. The byte two chunks share is
// ORed together once both are done. Each thread holds one chunk of input and its codes, whatever the size of
// the whole.
//
// A source read in place may change under the reader at any time. Each byte is therefore
// counted and fingerprinted from one load, a block is fingerprinted right after it was coded,
// and no code is stored past the chunk's own bytes, whatever the bytes turn out to be.

namespace huffman {

using namespace detail;

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
// The chunks being worked on at once, one a thread, hold their input and their codes in memory:
// their sum is bounded, not each one's size. More threads take smaller chunks, down to
// kLeastChunk, and no more threads than that leaves work for are started.
constexpr std::size_t kInFlight = std::size_t{24} << 20;
constexpr std::size_t kLeastChunk = std::size_t{256} << 10;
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
    ByteBuffer out;   // a chunk's codes
};

// The codes of in[0, n) appended at `at`, nothing stored at or past `limit`: straight there when
// even codes of the longest length would fit, else through `stage` (which n such codes fit).
// SourceChanged when the codes need more than the bytes before limit: the input is not what was
// counted.
BitCursor codeWithin(const CodeWriter& writer, unsigned longest, const BitCursor& at,
                     const std::uint8_t* limit, const std::uint8_t* in, std::size_t n, std::uint8_t* stage) {
    const auto left = static_cast<std::size_t>(limit - at.out);
    if ((at.count + std::uint64_t{n} * longest + 7) / 8 + kSlack <= left)
        return writer.write(at, in, n);
    const BitCursor staged = writer.write({stage, at.pending, at.count}, in, n);
    const auto whole = static_cast<std::size_t>(staged.out - stage);
    if (whole > left)
        throw SourceChanged();
    std::memcpy(at.out, stage, whole);
    return {at.out + whole, staged.pending, staged.count};
}

// Each block of in[0, n), fingerprinted right after its work, while it is in the cache; the
// fingerprint is checked against the first pass's at the end.
template <class Work>
void eachBlock(const std::uint8_t* in, std::size_t n, const Fingerprint& seen, const Work& work) {
    Fingerprint f;
    for (std::size_t at = 0; at < n; at += kBlock) {
        const std::size_t b = std::min(kBlock, n - at);
        work(in + at, b);
        f.add(fingerprint(in + at, b));
    }
    if (f != seen)
        throw SourceChanged();
}

// Keeps the chunks being worked on within `ahead` of the oldest one not yet done: a thread the
// system holds back (more threads than cores) then cannot keep the input of the chunks after it
// in memory while the others run far ahead.
class InOrder {
public:
    InOrder(std::size_t chunks, std::size_t ahead) : ahead_(ahead), done_(chunks, false) {}

    // Waits until chunk i may start; false once a chunk failed.
    bool start(std::size_t i) {
        std::unique_lock<std::mutex> lock(lock_);
        moved_.wait(lock, [&] { return failed_ || i < oldest_ + ahead_; });
        return !failed_;
    }
    void finish(std::size_t i) {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            done_[i] = true;
            if (i != oldest_)
                return;
            while (oldest_ < done_.size() && done_[oldest_])
                ++oldest_;
        }
        moved_.notify_all();
    }
    void fail() {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            failed_ = true;
        }
        moved_.notify_all();
    }

private:
    std::size_t ahead_;
    std::mutex lock_;
    std::condition_variable moved_;
    std::vector<bool> done_;
    std::size_t oldest_ = 0;
    bool failed_ = false;
};

// The chunks of one packing and the threads' buffers, for both passes.
class ChunkPlan {
public:
    ChunkPlan(PieceSource& source, std::size_t size, unsigned threads, const PieceSizes& sizes)
        : source_(source), size_(size), fixedChunk_(sizes.chunk != 0),
          chunk_(sizes.chunk != 0 ? std::max(sizes.chunk, kSmallestChunk) : chunkFor(threadsFor(threads))),
          chunks_((size + chunk_ - 1) / chunk_),
          pool_(static_cast<unsigned>(std::min<std::size_t>(threadsFor(threads), chunks_))),
          scratch_(pool_.threads()) {}

    static unsigned threadsFor(unsigned threads) {
        return static_cast<unsigned>(
            std::min<std::size_t>(effectiveThreads(threads), kInFlight / kLeastChunk));
    }
    static std::size_t chunkFor(unsigned threads) {
        std::size_t chunk = kChunk;
        while (chunk > kLeastChunk && chunk * threads > kInFlight)
            chunk /= 2;
        return chunk;
    }

    std::size_t size() const { return size_; }
    std::size_t chunk() const { return chunk_; }
    std::size_t chunks() const { return chunks_; }
    std::size_t chunkSize(std::size_t i) const { return i + 1 < chunks_ ? chunk_ : size_ - i * chunk_; }

    // One task per thread, each taking chunks in turn: work(scratch, i, in, n). The first `kept`
    // chunks read in place are not released (the next pass does it).
    template <class Work> void eachChunk(const Work& work, std::size_t kept = 0) {
        std::atomic<std::size_t> next{0};
        // Chunk sizes the tests choose keep no more than a chunk a thread ahead, so that short
        // inputs wait for their oldest chunk too.
        InOrder order(chunks_, fixedChunk_ ? pool_.threads()
                                           : std::max<std::size_t>(pool_.threads(), kInFlight / chunk_));
        pool_.run(pool_.threads(), [&](std::size_t slot) {
            Scratch& own = scratch_[slot];
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < chunks_;) {
                if (!order.start(i))
                    return;
                try {
                    oneChunk(own, i, kept, work);
                } catch (...) {
                    order.fail();
                    throw;
                }
                order.finish(i);
            }
        });
    }

private:
    template <class Work> void oneChunk(Scratch& own, std::size_t i, std::size_t kept, const Work& work) {
        const std::size_t n = chunkSize(i);
        const std::uint64_t at = std::uint64_t{i} * chunk_;
        if (const std::uint8_t* seen = source_.view(at, n)) {
            try {
                work(own, i, seen, n);
            } catch (...) {
                try {
                    source_.release(seen, n);
                } catch (const SourceChanged&) {
                }
                throw;
            }
            if (i >= kept)
                source_.release(seen, n);
            return;
        }
        if (own.in.size() < n)
            own.in.resize(std::min(chunk_, size_));
        source_.readAt(own.in.data(), n, at);
        work(own, i, own.in.data(), n);
    }

    PieceSource& source_;
    std::size_t size_;
    bool fixedChunk_;
    std::size_t chunk_;
    std::size_t chunks_;
    WorkerPool pool_;
    std::vector<Scratch> scratch_;
};

// The first pass: every chunk's counts and fingerprint.
struct Counted {
    std::vector<Histogram> counts;
    std::vector<Fingerprint> prints;
};

Counted countChunks(ChunkPlan& plan) {
    Counted c{std::vector<Histogram>(plan.chunks()), std::vector<Fingerprint>(plan.chunks())};
    plan.eachChunk(
        [&](Scratch&, std::size_t i, const std::uint8_t* in, std::size_t n) {
            c.counts[i] = {};
            c.prints[i] = countPrinted(in, n, c.counts[i]);
        },
        kKeptInput / plan.chunk());
    return c;
}

// The stored form: the identification, then the input's bytes as they were counted.
std::uint64_t storeChunks(ChunkPlan& plan, PieceSink& sink, const std::vector<Fingerprint>& prints) {
    const std::uint8_t id[kIdSize] = {kIdByte0, kIdByte1, kIdStored, kIdByte3};
    const std::size_t size = plan.size();
    const std::size_t chunk = plan.chunk();
    const std::size_t stored = size + kIdSize;
    sink.begin(stored);
    sink.writeAt(id, kIdSize, 0);
    plan.eachChunk([&](Scratch& own, std::size_t i, const std::uint8_t* in, std::size_t n) {
        // What is written is what was fingerprinted: copied first where the source is read in place.
        if (in != own.in.data()) {
            if (own.out.size() < n)
                own.out.resize(std::min(chunk, size));
            std::memcpy(own.out.data(), in, n);
            in = own.out.data();
        }
        if (fingerprint(in, n) != prints[i])
            throw SourceChanged();
        sink.writeAt(in, n, kIdSize + std::uint64_t{i} * chunk);
    });
    return stored;
}

// The second pass of the coded form: each chunk's codes at their exact first bit.
class CodedPass {
public:
    CodedPass(ChunkPlan& plan, PieceSink& sink, const Header& h, const Counted& counted)
        : plan_(plan), sink_(sink), h_(h), prints_(counted.prints),
          startBit_(chunkStartBits(counted.counts, h.codes)), longest_(longestCode(h)),
          writer_(h.codes, plan.size(), h.dataBits),
          stageSize_((7 + kBlock * std::size_t{longest_} + 7) / 8 + kSlack), firstByte_(plan.chunks(), 0),
          lastByte_(plan.chunks(), 0) {}

    std::uint64_t run() {
        sink_.begin(h_.total);
        putHead();
        plan_.eachChunk([&](Scratch& own, std::size_t i, const std::uint8_t* in, std::size_t n) {
            codeChunk(own, i, in, n);
        });
        writeSharedBytes();
        return h_.total;
    }

private:
    static unsigned longestCode(const Header& h) {
        unsigned longest = 0;
        for (const Code& code : h.codes)
            longest = std::max<unsigned>(longest, code.length);
        return longest;
    }

    void putHead() {
        std::vector<std::uint8_t> head(h_.dataStart + kSlack);
        writeHead(h_, plan_.size(), head.data());
        sink_.writeAt(head.data(), h_.dataStart, 0);
    }

    void codeChunk(Scratch& own, std::size_t i, const std::uint8_t* in, std::size_t n);
    void writeOwn(std::uint8_t* base, const BitCursor& at, std::size_t i);

    // The bytes two chunks share, ORed together once both are done.
    void writeSharedBytes() {
        for (std::size_t i = 1; i < plan_.chunks(); ++i) {
            if (startBit_[i] % 8 == 0)
                continue;
            const std::uint8_t shared = static_cast<std::uint8_t>(lastByte_[i - 1] | firstByte_[i]);
            sink_.writeAt(&shared, 1, h_.dataStart + startBit_[i] / 8);
        }
    }

    ChunkPlan& plan_;
    PieceSink& sink_;
    const Header& h_;
    const std::vector<Fingerprint>& prints_;
    std::vector<std::uint64_t> startBit_;
    unsigned longest_;
    CodeWriter writer_;
    std::size_t stageSize_;
    std::vector<std::uint8_t> firstByte_;
    std::vector<std::uint8_t> lastByte_;
};

void CodedPass::codeChunk(Scratch& own, std::size_t i, const std::uint8_t* in, std::size_t n) {
    const unsigned shift = static_cast<unsigned>(startBit_[i] % 8);
    const std::uint64_t bits = startBit_[i + 1] - startBit_[i];
    // Where the chunk's codes go: its first byte (shared with the chunk before where shift is not
    // 0) on; nothing is stored in its last byte, which holds fewer than 8 of its bits or belongs
    // to the next chunk.
    const auto bytes = static_cast<std::size_t>((shift + bits + 7) / 8);
    if (own.out.size() < bytes + kSlack)
        own.out.resize(bytes + kSlack);
    std::uint8_t* const base = own.out.data();
    if (own.stage.size() < stageSize_)
        own.stage.resize(stageSize_);
    const std::uint8_t* const limit = base + (shift + bits) / 8;
    BitCursor at{base, 0, shift};
    eachBlock(in, n, prints_[i], [&](const std::uint8_t* p, std::size_t b) {
        at = codeWithin(writer_, longest_, at, limit, p, b, own.stage.data());
    });
    if (at.out != limit || at.count != (shift + bits) % 8)
        throw SourceChanged();
    writeOwn(base, at, i);
}

// A chunk's codes from the thread's own buffer, but for the bytes it shares with its neighbours.
void CodedPass::writeOwn(std::uint8_t* base, const BitCursor& at, std::size_t i) {
    const auto partial = static_cast<std::uint8_t>(at.pending);
    const bool sharesLast = i + 1 < plan_.chunks() && at.count != 0;
    const auto bytes = static_cast<std::size_t>(at.out - base) + (at.count != 0);
    if (at.count != 0)
        *at.out = partial;
    const bool sharesFirst = startBit_[i] % 8 != 0;
    if (sharesFirst)
        firstByte_[i] = base[0];
    if (sharesLast)
        lastByte_[i] = partial;
    const std::size_t from = sharesFirst ? 1 : 0;
    const std::size_t to = sharesLast ? bytes - 1 : bytes;
    if (to > from)
        sink_.writeAt(base + from, to - from, h_.dataStart + startBit_[i] / 8 + from);
}

} // namespace

std::uint64_t packPieces(PieceSource& source, PieceSink& sink, unsigned threads, PieceSizes sizes) {
    const std::uint64_t total = source.size();
    if (total > kMaxInputLength)
        fail(kEncodeSource, kTooLargeDescription);
    const auto size = static_cast<std::size_t>(total);
    if (size == 0) {
        const std::uint8_t id[kIdSize] = {kIdByte0, kIdByte1, kIdStored, kIdByte3};
        sink.begin(kIdSize);
        sink.writeAt(id, kIdSize, 0);
        return kIdSize;
    }
    ChunkPlan plan(source, size, threads, sizes);
    const Counted counted = countChunks(plan);
    Header h;
    if (!planStream(sumCounts(counted.counts), size, h))
        return storeChunks(plan, sink, counted.prints);
    return CodedPass(plan, sink, h, counted).run();
}

} // namespace huffman
