#include "clsHuffman.h"
#include "Decoder.h"
#include "HuffmanCodec.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"
#include "UnpackWindows.h"

#include <algorithm>
#include <functional>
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
constexpr std::size_t kSmallestWindow = 64;
constexpr unsigned kSharedMinThreads = 3;
constexpr std::uint64_t kOneThreadBelow = std::uint64_t{1} << 19; // input bytes
// Windows with fewer bits than this are not cut in two.
constexpr std::uint64_t kSplitMinBits = std::uint64_t{1} << 22;

} // namespace

// One window of a normal code on one thread: lanes as far as the data allows, then the single
// chain, which in the last window decodes every code that is due and elsewhere only as many as
// surely end within the bytes read, so that a failure it meets is a failure.
std::size_t detail::decodeAlone(const Decoder& d, const std::uint8_t* data, std::size_t bytes,
                                std::uint64_t base, std::uint64_t first, bool last, std::uint8_t* out,
                                std::size_t room, bool lanes, unsigned longest, std::uint64_t& end,
                                std::uint8_t& x) {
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
