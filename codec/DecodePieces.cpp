#include "clsHuffman.h"
#include "Decoder.h"
#include "HuffmanCodec.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Unpacking in pieces: the data bits are decoded a window at a time, each window's symbols
// written at their offset before the next is read. A window starts at the true code start where
// the one before ended, and holds at most as many bits as could code one output window's worth
// of symbols, plus a margin for the last code that starts in it. Within a window the strategies
// are those of decodeCoded: segments on three threads or more, lanes on one, the single chain for
// codes that are not normal; on two, lanes on both halves of a window (see unpackOnTwo). For
// normal codes the only failures are data that ends early and the checksum, both known only at
// the end; other codes fail where the single chain finds it, and a window never ends before a
// code that could still fail within it. The input is seen in place where the source allows it.

namespace huffman {

using namespace detail;

namespace {

constexpr std::size_t kWindow = std::size_t{16} << 20; // output bytes
// Shared by three threads or more, each window costs the threads' waiting for one another a few
// times: larger windows wait less often.
constexpr std::size_t kSharedWindow = std::size_t{32} << 20;
// Their input, of which two windows' worth is read at a time (one decoded, the next counted).
constexpr std::size_t kSharedInput = std::size_t{24} << 20;
// Segments a thread of a window: a batch holds one window's decodes and the next one's counts,
// so half as many as in a whole buffer keep the threads as busy, and each segment costs the
// marking of its first codes one at a time.
constexpr unsigned kSharedSegmentsPerThread = 8;
constexpr std::uint64_t kSharedMinSegmentBits = std::uint64_t{1} << 16;
constexpr std::size_t kSmallestWindow = 64;
// Input bytes read past a window's end: the last code that starts in it ends within them.
constexpr std::size_t kMargin = 64;
constexpr std::size_t kPiece = std::size_t{256} << 10; // bytes read by one task
constexpr unsigned kSharedMinThreads = 3;
constexpr std::uint64_t kOneThreadBelow = std::uint64_t{1} << 19; // input bytes

// Copies source[from, from + n) to sink[to, to + n), a piece per task.
void copyPieces(WorkerPool& pool, PieceSource& source, std::uint64_t from, PieceSink& sink, std::uint64_t to,
                std::uint64_t n) {
    const std::size_t pieces = static_cast<std::size_t>((n + kPiece - 1) / kPiece);
    std::vector<ByteBuffer> buffers(pool.threads());
    std::atomic<std::size_t> next{0};
    pool.run(pool.threads(), [&](std::size_t slot) {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            const std::uint64_t at = std::uint64_t{i} * kPiece;
            const auto m = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, n - at));
            buffers[slot].resize(m);
            source.readAt(buffers[slot].data(), m, from + at);
            sink.writeAt(buffers[slot].data(), m, to + at);
        }
    });
}

// Reads source[from, from + n) into into, pieces on the pool's threads.
void readPieces(WorkerPool& pool, PieceSource& source, std::uint64_t from, std::uint8_t* into,
                std::size_t n) {
    const std::size_t pieces = (n + kPiece - 1) / kPiece;
    pool.run(pieces, [&](std::size_t i) {
        const std::size_t at = i * kPiece;
        source.readAt(into + at, std::min(kPiece, n - at), from + at);
    });
}

// Writes one window's symbols while the next is decoded: a thread of its own, one write at a
// time (writes into one file wait on one another in the system anyway). With one thread in all,
// the writes are made in turn instead.
class WindowWriter {
public:
    WindowWriter(PieceSink& sink, bool beside) : sink_(sink) {
        if (beside) {
            try {
                thread_ = std::thread([this] { serve(); });
            } catch (...) {
                // No thread to spare: written in turn.
            }
        }
    }
    WindowWriter(const WindowWriter&) = delete;
    WindowWriter& operator=(const WindowWriter&) = delete;
    ~WindowWriter() {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(lock_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Writes data[0, n) at offset to; data stays untouched until the next submit() returns.
    void submit(const std::uint8_t* data, std::size_t n, std::uint64_t to) {
        if (!thread_.joinable()) {
            if (n > 0)
                sink_.writeAt(data, n, to);
            return;
        }
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return !pending_; });
        if (error_)
            std::rethrow_exception(error_);
        data_ = data;
        n_ = n;
        to_ = to;
        pending_ = true;
        lock.unlock();
        changed_.notify_all();
    }

    // Waits for the last write; throws what any write threw.
    void drain() {
        if (!thread_.joinable())
            return;
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return !pending_; });
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ || closing_; });
            if (!pending_)
                return;
            lock.unlock();
            std::exception_ptr error;
            try {
                if (n_ > 0)
                    sink_.writeAt(data_, n_, to_);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !error_)
                error_ = error;
            pending_ = false;
            changed_.notify_all();
        }
    }

    PieceSink& sink_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool pending_ = false;
    bool closing_ = false;
    const std::uint8_t* data_ = nullptr;
    std::size_t n_ = 0;
    std::uint64_t to_ = 0;
    std::exception_ptr error_;
};

// A window's data bits: seen in place where the source can give them, else read into a buffer.
class WindowInput {
public:
    WindowInput(PieceSource& source, WorkerPool& pool, ByteBuffer& buffer, std::size_t capacity,
                std::uint64_t from, std::size_t n)
        : source_(source), n_(n) {
        viewed_ = source.view(from, n);
        if (viewed_ != nullptr) {
            data_ = viewed_;
            return;
        }
        if (buffer.empty())
            buffer.resize(capacity);
        readPieces(pool, source, from, buffer.data(), n);
        data_ = buffer.data();
    }
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;
    ~WindowInput() {
        try {
            done();
        } catch (...) {
            // Only on the way out of a failure, which is reported instead.
        }
    }

    const std::uint8_t* data() const { return data_; }

    // Gives the bytes seen back; throws SourceChanged when they were not the file's (it was cut
    // short meanwhile), so that a decode of such bytes is not reported as damage.
    void done() {
        if (viewed_ != nullptr)
            source_.release(std::exchange(viewed_, nullptr), n_);
    }

private:
    PieceSource& source_;
    std::size_t n_;
    const std::uint8_t* viewed_ = nullptr;
    const std::uint8_t* data_ = nullptr;
};

// The windows' shape, common to every way of decoding them.
struct WindowPlan {
    std::uint64_t dataBytes = 0;
    std::uint64_t safeBits = 0;
    std::uint64_t maxBits = 0;
    std::size_t capacity = 0; // output bytes a window holds at most
    unsigned shortest = 1;
    unsigned longest = 1;
    std::size_t inCapacity = 0;                        // input bytes a window reads at most
    std::size_t settlePart = PieceSink::kMapAlignment; // the room is let go in parts this size

    // The bits of the window after one that took `bits` for `made` symbols.
    std::uint64_t nextBits(std::uint64_t bits, std::size_t made, std::uint64_t current) const {
        if (made == 0)
            return current;
        return std::clamp<std::uint64_t>(bits * (capacity - 8 * kMargin - 16) / made * 7 / 8, safeBits,
                                         maxBits);
    }
};

// One window of a normal code on one thread: lanes as far as the data allows, then the single
// chain, which in the last window decodes every code that is due and elsewhere only as many as
// surely end within the bytes read, so that a failure it meets is a failure.
std::size_t decodeAlone(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                        std::uint64_t first, bool last, std::uint8_t* out, std::size_t room, bool lanes,
                        unsigned longest, std::uint64_t& end, std::uint8_t& x) {
    std::size_t made = 0;
    end = first;
    if (lanes) {
        if (!decodeLanesOneThread(d, data, bytes, base, first, out, room, kLaneSpanBits, end, made))
            corrupt(kDataTooShortDescription);
        x ^= xorBytes(out, made);
    }
    const std::size_t chain =
        last ? room - made
             : static_cast<std::size_t>(std::min<std::uint64_t>(
                   room - made,
                   (std::uint64_t{bytes} * 8 - std::min<std::uint64_t>(end, bytes * 8)) / longest));
    if (chain > 0)
        x ^= d.decode(data, bytes, end, out + made, chain, &end);
    return made + chain;
}

// Code starts noted at the start of a window's second part, for the first part's decode to meet.
constexpr std::uint64_t kSideMarkBits = 4096;
// Windows with fewer bits than this are not cut in two.
constexpr std::uint64_t kSplitMinBits = std::uint64_t{1} << 22;
// Bytes written as one task.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

// A window's second part, decoded as if a code started at its beginning.
struct SidePart {
    struct Mark {
        std::uint64_t pos;
        std::size_t index;
    };
    std::vector<Mark> marks; // the code starts of its first kSideMarkBits bits
    std::size_t made = 0;    // symbols decoded
    std::uint64_t exit = 0;  // the first code start at or past its stop
    bool ok = false;         // decoded to its stop, within its room
    std::uint8_t x = 0;      // XOR of out[0, made)
};

void decodeSide(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                std::uint64_t begin, std::uint64_t stop, std::uint8_t* out, std::size_t room,
                SidePart& side) {
    side.marks.clear();
    side.ok = false;
    side.made = 0;
    std::uint64_t at = begin;
    std::size_t index = 0;
    while (at < begin + kSideMarkBits) {
        std::uint8_t symbol;
        const unsigned length = d.checkedSymbol(data, bytes, at, symbol);
        if (length == 0)
            return;
        side.marks.push_back({at, index});
        out[index++] = symbol;
        at += length;
    }
    std::uint64_t pos = at;
    std::size_t made = 0;
    if (!decodeLanesOneThread(d, data, bytes, base, at, out + index, room - index, kLaneSpanBits, pos, made))
        return;
    Decoder::Span rest{pos, stop, out + index + made, out + room};
    if (!d.decodeSpan(data, bytes, rest) || rest.pos < stop)
        return;
    side.made = static_cast<std::size_t>(rest.out - out);
    side.exit = rest.pos;
    side.x = xorBytes(out, side.made);
    side.ok = true;
}

// Bytes to write at an offset of the result.
struct Piece {
    const std::uint8_t* data;
    std::size_t n;
    std::uint64_t to;
};

// Unpacks a normal code that is not byte-wise on two threads. A window's bits are cut in two:
// the first part is decoded in lanes from the window's true start, the second, on the other
// thread, as if a code started where it begins, its code starts over the first kSideMarkBits
// noted. The first part's decode is then carried one code at a time until it meets a noted
// start: from there the second part's symbols are the true ones. Met nowhere (or with more
// symbols than the window holds), the window ends where the first part's decode got to and the
// second part's work is lost. Each window is written, in pieces, by the same two threads while
// they decode the next.
std::uint8_t unpackOnTwo(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
                         std::size_t n, WorkerPool& pool, const WindowPlan& plan,
                         std::uint64_t splitMinBits) {
    const std::uint64_t dataBytes = plan.dataBytes;
    const std::uint64_t dataBits = dataBytes * 8;
    const std::uint64_t g = d.lengthGcd();
    ByteBuffer in;
    ByteBuffer outs[2];
    ByteBuffer sides[2];
    const std::size_t sideCapacity = plan.capacity + kSideMarkBits + 64;
    SidePart side;
    std::vector<Piece> pending; // the window before, written during this one's decode
    std::vector<Piece> writes;
    const auto cutWrites = [&] {
        writes.clear();
        for (const Piece& p : pending)
            for (std::size_t at = 0; at < p.n; at += kWritePiece)
                writes.push_back({p.data + at, std::min(kWritePiece, p.n - at), p.to + at});
    };
    std::uint64_t windowBits = plan.safeBits;
    std::uint64_t pos = 0;
    std::size_t done = 0;
    std::uint8_t x = 0;
    for (std::size_t window = 0; done < n; ++window) {
        const std::uint64_t a = pos / 8;
        const std::uint64_t first = pos % 8;
        const std::uint64_t base = 8 * a;
        const std::uint64_t want = first + windowBits;
        const bool last = a + (want + 7) / 8 + kMargin >= dataBytes;
        const std::uint64_t stop = last ? dataBits - base : want;
        const auto bytes = static_cast<std::size_t>(last ? dataBytes - a : (stop + 7) / 8 + kMargin);
        WindowInput input(source, pool, in, plan.inCapacity, dataStart + a, bytes);
        const std::uint8_t* data = input.data();
        const auto most = static_cast<std::size_t>((stop - first) / plan.shortest + 1);
        const std::size_t due = n - done;
        const std::size_t room = std::min({due, most, plan.capacity});
        if (last && due > most)
            corrupt(kDataTooShortDescription);
        ByteBuffer& own = outs[window % 2];
        if (own.empty())
            own.resize(plan.capacity);
        // The second part ends short of the data's end in the last window: the single chain
        // decodes the last codes exactly.
        const std::uint64_t sideStop = last ? (stop > 8 * kMargin ? stop - 8 * kMargin : 0) : stop;
        bool split = sideStop > first + splitMinBits;
        const std::uint64_t mid = split ? (base + first + (sideStop - first) / 2) / g * g - base : 0;
        ByteBuffer& sideOut = sides[window % 2];
        if (split && sideOut.empty())
            sideOut.resize(sideCapacity);

        std::size_t made = 0; // symbols of the first part, in own
        std::uint64_t end = first;
        std::uint8_t firstX = 0;
        bool firstOk = true;
        cutWrites();
        try {
            const std::size_t parts = split ? 2 : 1;
            pool.run(parts + writes.size(), [&](std::size_t task) {
                if (task >= parts) {
                    const Piece& p = writes[task - parts];
                    sink.writeAt(p.data, p.n, p.to);
                } else if (task == 1) {
                    decodeSide(d, data, bytes, base, mid, sideStop, sideOut.data(), sideCapacity, side);
                } else if (!split) {
                    made = decodeAlone(d, data, bytes, base, first, last, own.data(), room, true,
                                       plan.longest, end, firstX);
                } else {
                    // Lanes stop short of mid when they see no further than it.
                    const auto midBytes = static_cast<std::size_t>(mid / 8);
                    firstOk = decodeLanesOneThread(d, data, midBytes, base, first, own.data(), room,
                                                   kLaneSpanBits, end, made);
                    if (firstOk) {
                        Decoder::Span rest{end, mid, own.data() + made, own.data() + room};
                        firstOk = d.decodeSpan(data, bytes, rest);
                        made = static_cast<std::size_t>(rest.out - own.data());
                        end = rest.pos;
                        firstX = xorBytes(own.data(), made);
                    }
                }
            });
            pending.clear();
            if (split && !firstOk) {
                // Not for a sound stream: the window again, on one thread, which says what fails.
                firstX = 0;
                made = decodeAlone(d, data, bytes, base, first, last, own.data(), room, true, plan.longest,
                                   end, firstX);
                split = false;
            }
            x ^= firstX;
            std::size_t taken = 0; // symbols of the second part, from sideFrom on
            std::size_t sideFrom = 0;
            if (split && made < room && end >= mid) {
                // Carried on until it meets a code start the second part noted.
                std::size_t j = 0;
                bool met = false;
                const auto& marks = side.marks;
                while (side.ok && made < room) {
                    while (j < marks.size() && marks[j].pos < end)
                        ++j;
                    if (j == marks.size())
                        break;
                    if (marks[j].pos == end) {
                        met = true;
                        break;
                    }
                    std::uint8_t symbol;
                    const unsigned length = d.checkedSymbol(data, bytes, end, symbol);
                    if (length == 0)
                        break;
                    own[made++] = symbol;
                    x ^= symbol;
                    end += length;
                }
                if (met) {
                    sideFrom = marks[j].index;
                    const std::size_t theirs = side.made - sideFrom;
                    if (made + theirs <= room) {
                        taken = theirs;
                        x ^= side.x ^ xorBytes(sideOut.data(), sideFrom);
                        end = side.exit;
                    } else if (last) {
                        // More than are due: only those.
                        taken = room - made;
                        x ^= xorBytes(sideOut.data() + sideFrom, taken);
                    }
                }
                if (last && taken > 0 && made + taken < room) {
                    // The last codes on the single chain, which says what fails.
                    const std::size_t chain = room - made - taken;
                    x ^= d.decode(data, bytes, end, sideOut.data() + sideFrom + taken, chain, &end);
                    taken += chain;
                }
            }
            input.done();
            if (made > 0)
                pending.push_back({own.data(), made, done});
            if (taken > 0)
                pending.push_back({sideOut.data() + sideFrom, taken, done + made});
            windowBits = plan.nextBits(end - first, made + taken, windowBits);
            done += made + taken;
            pos = base + end;
        } catch (const HuffmanError&) {
            input.done();
            throw;
        }
    }
    cutWrites();
    pool.run(writes.size(),
             [&](std::size_t task) { sink.writeAt(writes[task].data, writes[task].n, writes[task].to); });
    return x;
}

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

} // namespace

std::uint64_t unpackPieces(PieceSource& source, PieceSink& sink, unsigned threads, PieceSizes sizes) {
    const std::uint64_t size = source.size();
    threads = effectiveThreads(threads);
    // A small stream is unpacked on one thread before the others could have started.
    if (sizes.window == 0 && size < kOneThreadBelow)
        threads = 1;
    WorkerPool pool(threads);
    if (size < kIdSize)
        fail(kDecodeSource, kShortHeaderDescription);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kLongestHead)));
    source.readAt(head.data(), head.size(), 0);
    const std::uint8_t* s = head.data();
    if (s[0] == kIdByte0 && s[1] == kIdByte1 && s[3] == kIdByte3) {
        if (s[kIdKindOffset] == kIdStored) {
            sink.begin(size - kIdSize);
            copyPieces(pool, source, kIdSize, sink, 0, size - kIdSize);
            return size - kIdSize;
        }
        if (s[kIdKindOffset] != kIdCoded)
            fail(kIdentificationSource, kIdentificationDescription);
    }
    CodedHeader header = readCodedHeader(s, static_cast<std::size_t>(size));
    if (header.n == 0) {
        // The stream is its own result, as DecodeByte leaves it.
        sink.begin(size);
        copyPieces(pool, source, 0, sink, 0, size);
        return size;
    }
    const Decoder& d = *header.decoder;
    const std::size_t n = header.n;
    sink.begin(n);

    WindowPlan plan;
    plan.dataBytes = size - header.dataStart;
    const std::uint64_t dataBytes = plan.dataBytes;
    const std::uint64_t dataBits = dataBytes * 8;
    const bool normal = d.normal();
    const bool shared = normal && (threads >= kSharedMinThreads || (threads > 1 && d.bytewise()));
    const bool lanes = normal && !shared && !d.bytewise();
    const std::size_t outCap = sizes.window != 0 ? std::max(sizes.window, kSmallestWindow)
                               : shared          ? kSharedWindow
                                                 : kWindow;
    plan.shortest = static_cast<unsigned>(d.shortestCode());
    // Bits that cannot code more than outCap symbols, and not more than outCap bytes of input.
    // Windows that size are safe but, the shortest code being rarer than the rest, small: after
    // each window the next one's bits follow from the bits a symbol took so far, and a window
    // that then holds more symbols than there is room for is done again at the safe size.
    plan.maxBits = std::uint64_t{shared && !d.bytewise() ? kSharedInput : std::max(outCap, kWindow)} * 8;
    plan.safeBits = std::min<std::uint64_t>(std::uint64_t{outCap - 1} * plan.shortest, plan.maxBits);
    plan.capacity = std::min(outCap + 8 * kMargin + 16, n);
    plan.longest = std::max(header.longest, 1u);
    if (sizes.settled != 0)
        plan.settlePart = sizes.settled;
    // A last window takes up to a margin more than the others.
    plan.inCapacity =
        static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes, plan.maxBits / 8 + 2 + 2 * kMargin));
    const std::uint64_t safeBits = plan.safeBits;
    const std::size_t capacity = plan.capacity;
    std::uint64_t windowBits = safeBits;
    if (shared && !d.bytewise()) {
        if (unpackShared(d, source, header.dataStart, sink, n, pool, plan, threads) != header.checksum)
            fail(kChecksumSource, kChecksumDescription);
        return n;
    }
    if (lanes && threads == 2) {
        // Small windows (the tests') are cut in two as well.
        const std::uint64_t splitMinBits = std::min<std::uint64_t>(kSplitMinBits, outCap);
        if (unpackOnTwo(d, source, header.dataStart, sink, n, pool, plan, splitMinBits) != header.checksum)
            fail(kChecksumSource, kChecksumDescription);
        return n;
    }

    ByteBuffer in;
    // Two output windows: one written while the next is decoded.
    ByteBuffer outs[2];
    WindowWriter writer(sink, threads > 1);
    std::size_t window = 0;
    std::uint64_t pos = 0; // the next true code start, in data bits
    std::size_t done = 0;  // symbols written
    std::uint8_t x = 0;
    const ShareOut share = [&pool](std::size_t tasks, const std::function<void(std::size_t)>& task) {
        pool.run(tasks, task);
    };
    while (done < n) {
        const std::uint64_t a = pos / 8; // the window's first byte in the data
        const std::uint64_t first = pos % 8;
        // A window whose margin would reach the end of the data takes the rest: its decode is
        // then exact to the end.
        const std::uint64_t want = first + windowBits; // in the window's bits
        const bool last = a + (want + 7) / 8 + kMargin >= dataBytes;
        const std::uint64_t stop = last ? dataBits - 8 * a : want;
        const auto bytes = static_cast<std::size_t>(last ? dataBytes - a : (stop + 7) / 8 + kMargin);
        WindowInput input(source, pool, in, plan.inCapacity, header.dataStart + a, bytes);
        const std::uint8_t* data = input.data();
        // At most this many codes start in the window; the last window must hold all that are due.
        const auto most = static_cast<std::size_t>((stop - first) / plan.shortest + 1);
        const std::size_t due = n - done;
        const std::size_t room = std::min({due, most, capacity});
        // Straight into the sink's room where it has one, else into a window of our own that
        // is written while the next is decoded.
        const std::uint64_t mapFrom = done / PieceSink::kMapAlignment * PieceSink::kMapAlignment;
        const auto mapped = static_cast<std::size_t>(done + room - mapFrom);
        SinkRoom windowRoom(sink, mapFrom, mapped);
        std::uint8_t* const direct = windowRoom.at;
        // The window not being written; a window decoded again after a retry keeps its buffer.
        ByteBuffer& own = outs[window % 2];
        if (direct == nullptr && own.empty())
            own.resize(capacity);
        std::uint8_t* const outAt = direct != nullptr ? direct + (done - mapFrom) : own.data();
        std::size_t made = 0;
        std::uint64_t end = first; // where the window's decode ended, in its bits
        try {
            // Normal codes fail only thus; other codes fail where the single chain finds it,
            // which is never later than `most` codes in.
            if (last && due > most && normal)
                corrupt(kDataTooShortDescription);
            if (shared) {
                WindowDecode result;
                // The last window is decoded to its end where its symbols fit, else as any other.
                const bool toTheEnd = last && due <= capacity;
                if (!decodeWindow(d, data, bytes, 8 * a, first, stop, outAt, toTheEnd ? most : capacity, due,
                                  toTheEnd, threads, 0, share, result)) {
                    if (toTheEnd || windowBits == safeBits)
                        corrupt(kDataTooShortDescription);
                    windowBits = safeBits; // more symbols than room: again, at the safe size
                    input.done();
                    continue;
                }
                made = static_cast<std::size_t>(result.codes);
                if (last && made < room)
                    corrupt(kDataTooShortDescription);
                end = result.exit;
                x ^= result.x;
            } else {
                made =
                    decodeAlone(d, data, bytes, 8 * a, first, last, outAt, room, lanes, plan.longest, end, x);
            }
            input.done();
        } catch (const HuffmanError&) {
            input.done();
            throw;
        }
        if (direct != nullptr)
            windowRoom.written = made;
        else {
            writer.submit(outAt, made, done);
            ++window;
        }
        done += made;
        pos = 8 * a + end;
        windowBits = plan.nextBits(end - first, made, windowBits);
    }
    writer.drain();
    if (x != header.checksum)
        fail(kChecksumSource, kChecksumDescription);
    return n;
}

} // namespace huffman
