#include "clsHuffman.h"
#include "UnpackLegs.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace huffman::detail {

namespace {

// Segments a thread of a leg: a batch holds one leg's decodes and the next one's counts,
// so half as many as in a whole buffer keep the threads as busy, and each segment costs the
// marking of its first codes one at a time.
constexpr unsigned kSharedSegmentsPerThread = 8;
constexpr std::uint64_t kSharedMinSegmentBits = std::uint64_t{1} << 16;

// A leg of the segments' strategy, with the buffers it keeps from one use to the next.
struct Leg {
    LegBounds b;
    ByteBuffer in;
    ByteBuffer out;
    std::unique_ptr<LegInput> input;
    LegSegments segments;
};

// See unpackShared.
class Shared : UnpackBase {
public:
    Shared(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink, WorkerPool& pool,
           const LegPlan& plan, unsigned threads)
        : UnpackBase(d, source, dataStart, sink, pool, plan), threads_(threads),
          share_([&pool](std::size_t tasks, const std::function<void(std::size_t)>& task) {
              pool.run(tasks, task);
          }),
          writer_(sink, true), legBits_(plan.safeBits) {}

    std::uint8_t run() {
        try {
            open(*cur_, pos_, done_, legBits_);
            scanAlone(*cur_);
            while (step()) {
            }
            writer_.drain();
        } catch (const HuffmanError&) {
            if (staleInput_)
                staleInput_->done();
            for (Leg& w : legs_)
                if (w.input)
                    w.input->done();
            throw;
        }
        return x_;
    }

private:
    // Opens the leg from data bit pos, done symbols in, and cuts it into segments.
    void open(Leg& w, std::uint64_t pos, std::size_t done, std::uint64_t legBits) {
        w.input.reset();
        w.b = plan_.bounds(pos, done, legBits);
        w.input =
            std::make_unique<LegInput>(source_, pool_, w.in, plan_.inCapacity, dataStart_ + w.b.a, w.b.bytes);
        if (w.b.last && w.b.due > w.b.most)
            corrupt(kDataTooShortDescription);
        const std::uint64_t step = std::max(
            kSharedMinSegmentBits, (w.b.stop - w.b.first) / (threads_ * kSharedSegmentsPerThread) + 1);
        w.segments.cut(d_, w.input->data(), w.b.bytes, w.b.base(), w.b.first, w.b.stop, threads_, step);
    }

    void scanAlone(Leg& w) {
        share_(w.segments.groups(), [&](std::size_t i) { w.segments.scan(i); });
        w.segments.prove(share_);
    }

    // False where the current leg holds more symbols than fit: it is then
    // opened and counted again at the safe size.
    bool fits() {
        const LegBounds& b = cur_->b;
        const std::uint64_t total = cur_->segments.codes();
        // The last leg is decoded to its end where its symbols fit, else as any other.
        const bool toTheEnd = b.last && b.due <= plan_.capacity;
        if (toTheEnd ? total < b.due : total > plan_.capacity) {
            if (toTheEnd || legBits_ == plan_.safeBits)
                corrupt(kDataTooShortDescription);
            legBits_ = plan_.safeBits;
            open(*cur_, pos_, done_, legBits_);
            scanAlone(*cur_);
            return false;
        }
        return true;
    }

    bool step();
    void decodeAndCount(std::size_t scans);

    unsigned threads_;
    ShareOut share_;

    Leg legs_[2];
    Leg* cur_ = &legs_[0];
    Leg* next_ = &legs_[1];
    // Stopped before the legs' buffers it writes from go.
    LegWriter writer_;
    std::uint64_t legBits_;
    std::uint64_t pos_ = 0;
    std::size_t done_ = 0;
    std::uint8_t x_ = 0;
    // The leg before's input is given back by the first task of the next batch, not by this
    // thread while the others wait: that takes the system a while.
    std::unique_ptr<LegInput> staleInput_;
};

// One batch: the current leg's segments decoded, the next one's counted.
void Shared::decodeAndCount(std::size_t scans) {
    const std::size_t decodes = cur_->segments.groups();
    std::atomic<bool> claimed{false};
    std::atomic<std::size_t> nextDecode{0};
    std::atomic<std::size_t> nextScan{0};
    pool_.run(pool_.threads(), [&](std::size_t) {
        if (staleInput_ && !claimed.exchange(true, std::memory_order_relaxed))
            staleInput_->done();
        for (std::size_t i; (i = nextDecode.fetch_add(1, std::memory_order_relaxed)) < decodes;)
            cur_->segments.decode(i);
        for (std::size_t j; (j = nextScan.fetch_add(1, std::memory_order_relaxed)) < scans;)
            next_->segments.scan(j);
    });
}

// Decodes the current leg while the next is counted; false after the last.
bool Shared::step() {
    if (!fits())
        return true;
    const LegBounds& b = cur_->b;
    const auto made = static_cast<std::size_t>(std::min<std::uint64_t>(cur_->segments.codes(), b.due));
    if (b.last && made < b.take)
        corrupt(kDataTooShortDescription);
    // Into a leg of our own, written while the next is decoded.
    ByteBuffer& own = cur_->out;
    if (own.empty())
        own.resize(plan_.capacity);
    cur_->segments.setOutput(own.data(), made, true);

    const std::uint64_t end = cur_->segments.exit();
    const std::uint64_t nextPos = b.base() + end;
    const std::size_t nextDone = done_ + made;
    const std::uint64_t nextBits = plan_.nextBits(end - b.first, made, legBits_);
    const bool more = nextDone < plan_.n;
    staleInput_ = std::move(next_->input); // the leg before's
    if (more)
        open(*next_, nextPos, nextDone, nextBits);
    decodeAndCount(more ? next_->segments.groups() : 0);
    staleInput_.reset();
    x_ ^= cur_->segments.sum();
    writer_.submit(own.data(), made, done_);
    done_ = nextDone;
    pos_ = nextPos;
    legBits_ = nextBits;
    if (!more) {
        cur_->input->done();
        return false;
    }
    next_->segments.prove(share_);
    std::swap(cur_, next_);
    return true;
}

} // namespace

// Three threads or more, a normal code that is not byte-wise: a leg's segments are decoded
// while the next leg's are counted, in one batch of tasks, so that the threads wait for one
// another once a leg. A leg holding more symbols than fit is counted again at
// the safe size before any of it is decoded.
std::uint8_t unpackShared(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
                          WorkerPool& pool, const LegPlan& plan, unsigned threads) {
    return Shared(d, source, dataStart, sink, pool, plan, threads).run();
}

} // namespace huffman::detail
