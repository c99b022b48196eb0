#include "Decoder.h"
#include "HuffmanCodec.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Unpacking in pieces: the data bits are decoded a window at a time, each window's symbols
// written at their offset before the next is read. A window starts at the true code start where
// the one before ended, and holds at most as many bits as could code one output window's worth
// of symbols, plus a margin for the last code that starts in it. Within a window the strategies
// are those of decodeCoded: segments on several threads, lanes on one, the single chain for codes
// that are not normal. For normal codes the only failures are data that ends early and the
// checksum, both known only at the end; other codes fail where the single chain finds it, and a
// window never ends before a code that could still fail within it.

namespace huffman {

using namespace detail;

namespace {

constexpr std::size_t kWindow = std::size_t{16} << 20; // output bytes
constexpr std::size_t kSmallestWindow = 64;
// Input bytes read past a window's end: the last code that starts in it ends within them.
constexpr std::size_t kMargin = 64;
constexpr std::size_t kPiece = std::size_t{256} << 10; // bytes read by one task
constexpr unsigned kSharedMinThreads = 3;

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

} // namespace

std::uint64_t unpackPieces(PieceSource& source, PieceSink& sink, unsigned threads, PieceSizes sizes) {
    const std::uint64_t size = source.size();
    threads = effectiveThreads(threads);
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

    const std::uint64_t dataBytes = size - header.dataStart;
    const std::uint64_t dataBits = dataBytes * 8;
    const std::size_t outCap = sizes.window != 0 ? std::max(sizes.window, kSmallestWindow) : kWindow;
    const auto shortest = static_cast<unsigned>(d.shortestCode());
    // Bits that cannot code more than outCap symbols, and not more than outCap bytes of input.
    // Windows that size are safe but, the shortest code being rarer than the rest, small: after
    // each window the next one's bits follow from the bits a symbol took so far, and a window
    // that then holds more symbols than there is room for is done again at the safe size.
    const std::uint64_t maxBits = std::uint64_t{std::max(outCap, kWindow)} * 8;
    const std::uint64_t safeBits = std::min<std::uint64_t>(std::uint64_t{outCap - 1} * shortest, maxBits);
    std::uint64_t windowBits = safeBits;
    const std::size_t capacity = std::min(outCap + 8 * kMargin + 16, n);
    const unsigned longest = std::max(header.longest, 1u);
    const bool normal = d.normal();
    const bool shared = normal && (threads >= kSharedMinThreads || (threads > 1 && d.bytewise()));
    const bool lanes = normal && !shared && !d.bytewise();

    // A last window takes up to a margin more than the others.
    ByteBuffer in(
        static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes, maxBits / 8 + 2 + 2 * kMargin)));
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
        readPieces(pool, source, header.dataStart + a, in.data(), bytes);
        // At most this many codes start in the window; the last window must hold all that are due.
        const auto most = static_cast<std::size_t>((stop - first) / shortest + 1);
        const std::size_t due = n - done;
        const std::size_t room = std::min({due, most, capacity});
        // Straight into the sink's room where it has one, else into a window of our own that
        // is written while the next is decoded.
        const std::uint64_t mapFrom = done / PieceSink::kMapAlignment * PieceSink::kMapAlignment;
        const auto mapped = static_cast<std::size_t>(done + room - mapFrom);
        // On two threads the second one writes while the first decodes into a window of its own:
        // faulting in the sink's fresh pages would fall to the decoding thread instead.
        std::uint8_t* direct = threads == 2 && !shared ? nullptr : sink.map(mapFrom, mapped);
        // The window not being written; a window decoded again after a retry keeps its buffer.
        ByteBuffer& own = outs[window % 2];
        if (direct == nullptr && own.empty())
            own.resize(capacity);
        std::uint8_t* const outAt = direct != nullptr ? direct + (done - mapFrom) : own.data();
        struct Unmap {
            PieceSink& sink;
            std::uint8_t* room;
            std::size_t n;
            std::size_t written = 0;
            ~Unmap() {
                if (room != nullptr)
                    sink.unmap(room, n, written);
            }
        } unmap{sink, direct, mapped};
        // Normal codes fail only thus; other codes fail where the single chain below finds it,
        // which is never later than `most` codes in.
        if (last && due > most && normal)
            corrupt(kDataTooShortDescription);
        std::size_t made = 0;
        std::uint64_t end = first; // where the window's decode ended, in its bits
        if (shared) {
            WindowDecode result;
            // The last window is decoded to its end where its symbols fit, else as any other.
            const bool toTheEnd = last && due <= capacity;
            if (!decodeWindow(d, in.data(), bytes, 8 * a, first, stop, outAt, toTheEnd ? most : capacity, due,
                              toTheEnd, threads, 0, share, result)) {
                if (toTheEnd || windowBits == safeBits)
                    corrupt(kDataTooShortDescription);
                windowBits = safeBits; // more symbols than room: again, at the safe size
                continue;
            }
            made = static_cast<std::size_t>(result.codes);
            if (last && made < room)
                corrupt(kDataTooShortDescription);
            end = result.exit;
            x ^= result.x;
        } else {
            if (lanes) {
                std::uint64_t at = first;
                const bool inLanes = decodeLanesOneThread(d, in.data(), bytes, 8 * a, first, outAt, room,
                                                          kLaneSpanBits, at, made);
                if (!inLanes)
                    corrupt(kDataTooShortDescription);
                x ^= xorBytes(outAt, made);
                end = at;
            }
            // The single chain: in the last window every code that is due, else only as many as
            // surely end within the bytes read, so that a failure it meets is a failure.
            const std::size_t chain =
                last ? room - made
                     : static_cast<std::size_t>(std::min<std::uint64_t>(
                           room - made,
                           (std::uint64_t{bytes} * 8 - std::min<std::uint64_t>(end, bytes * 8)) / longest));
            if (chain > 0)
                x ^= d.decode(in.data(), bytes, end, outAt + made, chain, &end);
            made += chain;
        }
        if (direct != nullptr)
            unmap.written = made;
        else {
            writer.submit(outAt, made, done);
            ++window;
        }
        done += made;
        pos = 8 * a + end;
        if (made > 0)
            windowBits = std::clamp<std::uint64_t>(
                (end - first) * (capacity - 8 * kMargin - 16) / made * 7 / 8, safeBits, maxBits);
    }
    writer.drain();
    if (x != header.checksum)
        fail(kChecksumSource, kChecksumDescription);
    return n;
}

} // namespace huffman
