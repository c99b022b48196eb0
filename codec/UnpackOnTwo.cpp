#include "clsHuffman.h"
#include "UnpackLegs.h"

#include <algorithm>
#include <vector>

namespace huffman::detail {

namespace {

// Code starts noted at the start of a leg's second half, for the first half's decode to meet.
constexpr std::uint64_t kHalfMarkBits = 4096;
// Bytes written as one task.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

// A leg's second half, decoded as if a code started at its beginning.
struct SecondHalf {
    struct Mark {
        std::uint64_t pos;
        std::size_t index;
    };
    std::vector<Mark> marks; // the code starts of its first kHalfMarkBits bits
    std::size_t made = 0;    // symbols decoded
    std::uint64_t exit = 0;  // the first code start at or past its stop
    bool ok = false;         // decoded to its stop, within out
    std::uint8_t x = 0;      // XOR of out[0, made)
};

void decodeSecondHalf(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                      std::uint64_t begin, std::uint64_t stop, std::uint8_t* out, std::size_t outSize,
                      SecondHalf& side) {
    side.marks.clear();
    side.ok = false;
    side.made = 0;
    std::uint64_t at = begin;
    std::size_t index = 0;
    while (at < begin + kHalfMarkBits) {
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
    if (!decodeLanesOneThread(d, data, bytes, base, at, out + index, outSize - index, kLaneSpanBits, pos,
                              made))
        return;
    Decoder::Span rest{pos, stop, out + index + made, out + outSize};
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

// A leg's first half, decoded from the leg's true start.
struct FirstHalf {
    std::size_t made = 0; // symbols, in the leg's own buffer
    std::uint64_t end = 0;
    std::uint8_t x = 0;
    bool ok = true;
};

// The second half's symbols taken into the leg: sideFrom on, `taken` of them.
struct Taken {
    std::size_t from = 0;
    std::size_t taken = 0;
};

// Unpacks a normal code that is not byte-wise on two threads; see unpackOnTwo.
class OnTwo : UnpackBase {
public:
    OnTwo(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink, WorkerPool& pool,
          const LegPlan& plan, std::uint64_t splitMinBits)
        : UnpackBase(d, source, dataStart, sink, pool, plan), splitMinBits_(splitMinBits),
          sideCapacity_(plan.capacity + kHalfMarkBits + 64), legBits_(plan.safeBits) {}

    std::uint8_t run() {
        for (std::size_t leg = 0; done_ < plan_.n; ++leg)
            unpackLeg(leg);
        cutWrites();
        pool_.run(writes_.size(), [&](std::size_t task) { write(writes_[task]); });
        return x_;
    }

private:
    void write(const Piece& p) { sink_.writeAt(p.data, p.n, p.to); }

    // The leg before's symbols, in pieces the two threads write.
    void cutWrites() {
        writes_.clear();
        for (const Piece& p : pending_)
            for (std::size_t at = 0; at < p.n; at += kWritePiece)
                writes_.push_back({p.data + at, std::min(kWritePiece, p.n - at), p.to + at});
    }

    void unpackLeg(std::size_t leg);
    void decodeHalves(const LegBounds& w, const std::uint8_t* data, std::uint8_t* own, std::uint8_t* sideOut,
                      std::uint64_t sideStop, std::uint64_t mid, FirstHalf& first);
    Taken meet(const LegBounds& w, const std::uint8_t* data, std::uint8_t* own, const std::uint8_t* sideOut,
               FirstHalf& first);

    std::uint64_t splitMinBits_;
    std::size_t sideCapacity_;
    ByteBuffer in_;
    ByteBuffer outs_[2];
    ByteBuffer sides_[2];
    SecondHalf side_;
    std::vector<Piece> pending_; // the leg before, written during this one's decode
    std::vector<Piece> writes_;
    std::uint64_t legBits_;
    std::uint64_t pos_ = 0;
    std::size_t done_ = 0;
    std::uint8_t x_ = 0;
};

// The two halves on the two threads, with the leg before's writes in the same batch. The
// first half alone where the leg is not split (mid 0).
void OnTwo::decodeHalves(const LegBounds& w, const std::uint8_t* data, std::uint8_t* own,
                         std::uint8_t* sideOut, std::uint64_t sideStop, std::uint64_t mid, FirstHalf& first) {
    const std::size_t halves = mid != 0 ? 2 : 1;
    pool_.run(halves + writes_.size(), [&](std::size_t task) {
        if (task >= halves) {
            write(writes_[task - halves]);
        } else if (task == 1) {
            decodeSecondHalf(d_, data, w.bytes, w.base(), mid, sideStop, sideOut, sideCapacity_, side_);
        } else if (mid == 0) {
            first.made = decodeAlone(d_, data, w.bytes, w.base(), w.first, w.last, own, w.take, true,
                                     plan_.longest, first.end, first.x);
        } else {
            // Lanes stop short of mid when they see no further than it.
            const auto midBytes = static_cast<std::size_t>(mid / 8);
            first.ok = decodeLanesOneThread(d_, data, midBytes, w.base(), w.first, own, w.take, kLaneSpanBits,
                                            first.end, first.made);
            if (first.ok) {
                Decoder::Span rest{first.end, mid, own + first.made, own + w.take};
                first.ok = d_.decodeSpan(data, w.bytes, rest);
                first.made = static_cast<std::size_t>(rest.out - own);
                first.end = rest.pos;
                first.x = xorBytes(own, first.made);
            }
        }
    });
}

// Carries the first half's decode on one code at a time until it meets a code start the second
// half noted, and takes the second half's symbols from there where they fit.
Taken OnTwo::meet(const LegBounds& w, const std::uint8_t* data, std::uint8_t* own,
                  const std::uint8_t* sideOut, FirstHalf& first) {
    Taken t;
    std::size_t j = 0;
    bool met = false;
    const auto& marks = side_.marks;
    while (side_.ok && first.made < w.take) {
        while (j < marks.size() && marks[j].pos < first.end)
            ++j;
        if (j == marks.size())
            break;
        if (marks[j].pos == first.end) {
            met = true;
            break;
        }
        std::uint8_t symbol;
        const unsigned length = d_.checkedSymbol(data, w.bytes, first.end, symbol);
        if (length == 0)
            break;
        own[first.made++] = symbol;
        x_ ^= symbol;
        first.end += length;
    }
    if (!met)
        return t;
    t.from = marks[j].index;
    const std::size_t theirs = side_.made - t.from;
    if (first.made + theirs <= w.take) {
        t.taken = theirs;
        x_ ^= side_.x ^ xorBytes(sideOut, t.from);
        first.end = side_.exit;
    } else if (w.last) {
        // More than are due: only those.
        t.taken = w.take - first.made;
        x_ ^= xorBytes(sideOut + t.from, t.taken);
    }
    return t;
}

void OnTwo::unpackLeg(std::size_t leg) {
    const LegBounds w = plan_.bounds(pos_, done_, legBits_);
    LegInput input(source_, pool_, in_, plan_.inCapacity, dataStart_ + w.a, w.bytes);
    const std::uint8_t* data = input.data();
    if (w.last && w.due > w.most)
        corrupt(kDataTooShortDescription);
    ByteBuffer& own = outs_[leg % 2];
    if (own.empty())
        own.resize(plan_.capacity);
    // The second half ends short of the data's end in the last leg: the single chain
    // decodes the last codes exactly.
    const std::uint64_t sideStop = w.last ? (w.stop > 8 * kMargin ? w.stop - 8 * kMargin : 0) : w.stop;
    bool split = sideStop > w.first + splitMinBits_;
    const std::uint64_t g = d_.lengthGcd();
    const std::uint64_t mid = split ? (w.base() + w.first + (sideStop - w.first) / 2) / g * g - w.base() : 0;
    ByteBuffer& sideOut = sides_[leg % 2];
    if (split && sideOut.empty())
        sideOut.resize(sideCapacity_);
    FirstHalf first;
    first.end = w.first;
    cutWrites();
    try {
        decodeHalves(w, data, own.data(), sideOut.data(), sideStop, mid, first);
        pending_.clear();
        if (split && !first.ok) {
            // Not for a sound stream: the leg again, on one thread, which says what fails.
            first.x = 0;
            first.made = decodeAlone(d_, data, w.bytes, w.base(), w.first, w.last, own.data(), w.take, true,
                                     plan_.longest, first.end, first.x);
            split = false;
        }
        x_ ^= first.x;
        Taken t;
        if (split && first.made < w.take && first.end >= mid) {
            t = meet(w, data, own.data(), sideOut.data(), first);
            if (w.last && t.taken > 0 && first.made + t.taken < w.take) {
                // The last codes on the single chain, which says what fails.
                const std::size_t chain = w.take - first.made - t.taken;
                x_ ^=
                    d_.decode(data, w.bytes, first.end, sideOut.data() + t.from + t.taken, chain, &first.end);
                t.taken += chain;
            }
        }
        input.done();
        if (first.made > 0)
            pending_.push_back({own.data(), first.made, done_});
        if (t.taken > 0)
            pending_.push_back({sideOut.data() + t.from, t.taken, done_ + first.made});
        legBits_ = plan_.nextBits(first.end - w.first, first.made + t.taken, legBits_);
        done_ += first.made + t.taken;
        pos_ = w.base() + first.end;
    } catch (const HuffmanError&) {
        input.done();
        throw;
    }
}

} // namespace

// A leg's bits are cut in two: the first half is decoded in lanes from the leg's true
// start, the second, on the other thread, as if a code started where it begins, its code starts
// over the first kHalfMarkBits noted. The first half's decode is then carried one code at a time
// until it meets a noted start: from there the second half's symbols are the true ones. Met
// nowhere (or with more symbols than the leg holds), the leg ends where the first half's
// decode got to and the second half's work is lost. Each leg is written, in pieces, by the
// same two threads while they decode the next.
std::uint8_t unpackOnTwo(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
                         WorkerPool& pool, const LegPlan& plan, std::uint64_t splitMinBits) {
    return OnTwo(d, source, dataStart, sink, pool, plan, splitMinBits).run();
}

} // namespace huffman::detail
