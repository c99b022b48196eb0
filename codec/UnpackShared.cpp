#include "clsHuffman.h"
#include "UnpackWindows.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace huffman::detail {

namespace {

// Segments a thread of a window: a batch holds one window's decodes and the next one's counts,
// so half as many as in a whole buffer keep the threads as busy, and each segment costs the
// marking of its first codes one at a time.
constexpr unsigned kSharedSegmentsPerThread = 8;
constexpr std::uint64_t kSharedMinSegmentBits = std::uint64_t{1} << 16;

} // namespace

// Three threads or more, a normal code that is not byte-wise: a window's segments are decoded
// while the next window's are counted, in one batch of tasks, so that the threads wait for one
// another once a window. A window holding more symbols than there is room for is counted again at
// the safe size before any of it is decoded.
std::uint8_t unpackShared(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
                          std::size_t n, WorkerPool& pool, const WindowPlan& plan, unsigned threads) {
    const std::uint64_t dataBytes = plan.dataBytes;
    const std::uint64_t dataBits = dataBytes * 8;
    const ShareOut share = [&pool](std::size_t tasks, const std::function<void(std::size_t)>& task) {
        pool.run(tasks, task);
    };
    struct Window {
        std::uint64_t a = 0; // the window's first byte in the data
        std::uint64_t first = 0;
        std::uint64_t stop = 0;
        bool last = false;
        std::size_t bytes = 0;
        std::size_t most = 0;
        std::size_t due = 0;
        std::size_t room = 0;
        std::unique_ptr<WindowInput> input;
        WindowSegments segments;
    };
    // The whole result's room in the sink, mapped once: a room a window cost a mapping and an
    // unmapping each, and an unmapping stops every thread's page faults while it runs. Given back
    // with the bytes put there.
    SinkRoom whole(sink, 0, n);
    std::size_t settled = 0; // bytes of the room let go so far
    ByteBuffer ins[2];
    ByteBuffer outs[2];
    WindowWriter writer(sink, true);
    // Opens the window from data bit pos, done symbols in, into slot, and counts it unless told.
    const auto open = [&](Window& w, std::uint64_t pos, std::size_t done, std::uint64_t windowBits,
                          int slot) {
        w.input.reset();
        w.a = pos / 8;
        w.first = pos % 8;
        const std::uint64_t want = w.first + windowBits;
        w.last = w.a + (want + 7) / 8 + kMargin >= dataBytes;
        w.stop = w.last ? dataBits - 8 * w.a : want;
        w.bytes = static_cast<std::size_t>(w.last ? dataBytes - w.a : (w.stop + 7) / 8 + kMargin);
        w.input =
            std::make_unique<WindowInput>(source, pool, ins[slot], plan.inCapacity, dataStart + w.a, w.bytes);
        w.most = static_cast<std::size_t>((w.stop - w.first) / plan.shortest + 1);
        w.due = n - done;
        w.room = std::min({w.due, w.most, plan.capacity});
        if (w.last && w.due > w.most)
            corrupt(kDataTooShortDescription);
        const std::uint64_t step =
            std::max(kSharedMinSegmentBits, (w.stop - w.first) / (threads * kSharedSegmentsPerThread) + 1);
        w.segments.cut(d, w.input->data(), w.bytes, 8 * w.a, w.first, w.stop, threads, step);
    };
    const auto scanAlone = [&](Window& w) {
        share(w.segments.groups(), [&](std::size_t i) { w.segments.scan(i); });
        w.segments.prove(share);
    };
    Window windows[2];
    Window* cur = &windows[0];
    Window* next = &windows[1];
    int slot = 0;
    std::uint64_t windowBits = plan.safeBits;
    std::uint64_t pos = 0;
    std::size_t done = 0;
    std::uint8_t x = 0;
    // The window before's part of the room and its input are given back by the first tasks of
    // the next batch, not by this thread while the others wait: that takes the system a while.
    std::unique_ptr<WindowInput> staleInput;
    try {
        open(*cur, pos, done, windowBits, slot);
        scanAlone(*cur);
        for (;;) {
            const std::uint64_t total = cur->segments.codes();
            // The last window is decoded to its end where its symbols fit, else as any other.
            const bool toTheEnd = cur->last && cur->due <= plan.capacity;
            if (toTheEnd ? total < cur->due : total > plan.capacity) {
                if (toTheEnd || windowBits == plan.safeBits)
                    corrupt(kDataTooShortDescription);
                windowBits = plan.safeBits; // more symbols than room: again, at the safe size
                open(*cur, pos, done, windowBits, slot);
                scanAlone(*cur);
                continue;
            }
            const auto made = static_cast<std::size_t>(std::min<std::uint64_t>(total, cur->due));
            if (cur->last && made < cur->room)
                corrupt(kDataTooShortDescription);
            // Straight into the sink's room where it has one, else into a window of our own that
            // is written while the next is decoded.
            ByteBuffer& own = outs[slot];
            if (whole.at == nullptr && own.empty())
                own.resize(plan.capacity);
            std::uint8_t* const outAt = whole.at != nullptr ? whole.at + done : own.data();
            // The windows before are final up to done: their whole parts are let go.
            const std::size_t settleTo = done / plan.settlePart * plan.settlePart;
            cur->segments.setOutput(outAt, made);

            const std::uint64_t end = cur->segments.exit();
            const std::uint64_t nextPos = 8 * cur->a + end;
            const std::size_t nextDone = done + made;
            const std::uint64_t nextBits = plan.nextBits(end - cur->first, made, windowBits);
            const bool more = nextDone < n;
            staleInput = std::move(next->input); // the window before's
            if (more)
                open(*next, nextPos, nextDone, nextBits, 1 - slot);
            const std::size_t decodes = cur->segments.groups();
            const std::size_t scans = more ? next->segments.groups() : 0;
            // The window before's room is let go before any decode writes into this one, so that
            // no more than one window's room counts towards the memory; until then the threads
            // count.
            std::atomic<int> claimed{0};
            std::atomic<bool> unmapped{false};
            std::atomic<std::size_t> nextDecode{0};
            std::atomic<std::size_t> nextScan{0};
            pool.run(pool.threads(), [&](std::size_t) {
                const int claim = claimed.fetch_add(1, std::memory_order_relaxed);
                if (claim == 0) {
                    if (whole.at != nullptr && settleTo > settled)
                        sink.settle(whole.at, settled, settleTo - settled);
                    unmapped.store(true, std::memory_order_release);
                } else if (claim == 1 && staleInput) {
                    staleInput->done();
                }
                for (;;) {
                    const bool writable = unmapped.load(std::memory_order_acquire);
                    if (writable) {
                        const std::size_t i = nextDecode.fetch_add(1, std::memory_order_relaxed);
                        if (i < decodes) {
                            cur->segments.decode(i);
                            continue;
                        }
                    }
                    const std::size_t j = nextScan.fetch_add(1, std::memory_order_relaxed);
                    if (j < scans) {
                        next->segments.scan(j);
                        continue;
                    }
                    if (writable)
                        return;
                    std::this_thread::yield();
                }
            });
            staleInput.reset();
            settled = std::max(settled, settleTo);
            x ^= cur->segments.sum();
            if (whole.at != nullptr)
                whole.written = nextDone;
            else
                writer.submit(outAt, made, done);
            done = nextDone;
            pos = nextPos;
            windowBits = nextBits;
            if (!more) {
                if (whole.at != nullptr && n > settled)
                    sink.settle(whole.at, settled, n - settled);
                cur->input->done();
                break;
            }
            next->segments.prove(share);
            std::swap(cur, next);
            slot = 1 - slot;
        }
        writer.drain();
    } catch (const HuffmanError&) {
        if (staleInput)
            staleInput->done();
        for (Window& w : windows)
            if (w.input)
                w.input->done();
        throw;
    }
    return x;
}

} // namespace huffman::detail
