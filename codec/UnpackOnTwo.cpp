#include "clsHuffman.h"
#include "UnpackWindows.h"

#include <algorithm>
#include <vector>

namespace huffman::detail {

namespace {

// Code starts noted at the start of a window's second part, for the first part's decode to meet.
constexpr std::uint64_t kSideMarkBits = 4096;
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

} // namespace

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

} // namespace huffman::detail
