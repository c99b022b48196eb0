#include "Decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace huffman::detail {

// One thread, four lanes, one pass: of every four consecutive spans the first starts at a true
// code start and is decoded straight into the output; the other three are decoded as if a code
// started at their beginning into small local buffers, their code starts over the first
// kSpanMarkBits noted. A lane that reaches the end of its span while another one still has
// much to do takes the second half of that one's rest, as a span of its own with its own noted
// starts, so that the four chains stay busy to near the end of the round (spans run at the speed
// of their data's code lengths, and a binary file's parts differ a lot). The true decode is then
// carried one code at a time into the next span until it meets a noted start: from there the
// local symbols are the true ones and are copied. A span not met within its noted bits is
// decoded from the true decode instead, on one chain. Where spans are not met (a long periodic
// run keeps a decode out of phase for megabytes) the lanes' work is lost, so after two such rounds
// in a row the next rounds' bits go to the single chain, twice as many each time up to kMaxPlainRounds,
// until a round of lanes meets all its spans again. False when a code runs past the data: the
// caller then decodes on one chain and reports what that finds. Decodes from bit 0 into out
// until n symbols or until too little data is left for a round of spans; pos and done say where
// it stopped, sum (where given) the XOR of out[0, done), taken a round at a time while the round's
// output is still in the cache.
constexpr std::uint64_t kSpanMarkBits = 256;
constexpr std::uint64_t kMaxPlainRounds = 64;

namespace {

struct Mark {
    std::uint64_t pos;
    std::size_t index;
};

// One span of a round: where it starts, the code starts noted there, and its decode.
struct Piece {
    std::uint64_t start = 0;
    std::size_t buffer = 0; // its local buffer; the first piece decodes into the output itself
    Decoder::Span span;
};

} // namespace

bool decodeLanesOneThread(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                          std::uint64_t first, std::uint8_t* out, std::size_t n, std::uint64_t spanBits,
                          std::uint64_t& pos, std::size_t& done, std::uint8_t* sum) {
    const std::uint64_t markBits = std::min(kSpanMarkBits, spanBits / 2);
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    const std::uint64_t roundBits = kLanes * spanBits;
    // A lane takes half of another's rest only if that rest is long enough to be worth noting
    // code starts once more.
    const std::uint64_t splitBits = std::max(4 * markBits, spanBits / 64);
    pos = first;
    done = 0;
    std::uint8_t x = 0;
    std::size_t summed = 0;
    auto settle = [&] {
        if (sum != nullptr) {
            x ^= xorBytes(out + summed, done - summed);
            summed = done;
            *sum = x;
        }
    };
    settle();
    if (bits < first + roundBits + spanBits)
        return true;
    const std::uint64_t g = d.lengthGcd();
    const auto shortest = static_cast<unsigned>(d.shortestCode());
    auto capacityFor = [&](std::uint64_t span) {
        return static_cast<std::size_t>((span + 64) / shortest) + 64;
    };
    auto codeStart = [&](std::uint64_t at) { return (base + at) / g * g - base; };
    // Buffers and noted starts are kept from round to round; buffer 0 is unused (the output).
    std::vector<std::vector<std::uint8_t>> local(1);
    std::vector<std::vector<Mark>> marks(1);
    std::vector<Piece> pieces;
    // A piece of [start, stop) with its own buffer and starts noted from start on; false when a
    // code runs past the data.
    auto speculate = [&](std::size_t buffer, std::uint64_t start, std::uint64_t stop, Piece& piece) {
        if (buffer == local.size()) {
            local.emplace_back();
            marks.emplace_back();
        }
        std::vector<std::uint8_t>& b = local[buffer];
        std::vector<Mark>& m = marks[buffer];
        const std::size_t capacity = capacityFor(stop - start);
        if (b.size() < capacity)
            b.resize(capacity);
        m.clear();
        std::uint64_t at = start;
        std::size_t index = 0;
        while (at < start + markBits) {
            std::uint8_t symbol;
            const unsigned length = d.checkedSymbol(data, bytes, at, symbol);
            if (length == 0)
                return false;
            m.push_back({at, index});
            b[index++] = symbol;
            at += length;
        }
        piece.start = start;
        piece.buffer = buffer;
        piece.span = {at, stop, b.data() + index, b.data() + capacity};
        return true;
    };
    std::uint64_t plainRounds = 0; // rounds' worth of bits for the single chain, before the next lanes
    std::uint64_t backOff = 1;
    bool missedLast = false;
    while (done < n && pos + roundBits + spanBits <= bits) {
        if (plainRounds > 0) {
            Decoder::Span plain{pos, std::min(pos + plainRounds * roundBits, bits - spanBits), out + done,
                                out + n};
            if (!d.decodeSpan(data, bytes, plain))
                return false;
            done = static_cast<std::size_t>(plain.out - out);
            pos = plain.pos;
            plainRounds = 0;
            settle();
            continue;
        }
        std::uint64_t start[kLanes + 1];
        start[0] = pos;
        for (int k = 1; k <= kLanes; ++k)
            start[k] = codeStart(pos + static_cast<std::uint64_t>(k) * spanBits);
        pieces.assign(kLanes, Piece{});
        pieces[0].start = start[0];
        pieces[0].span = {start[0], start[1], out + done, out + n};
        for (int k = 1; k < kLanes; ++k)
            if (!speculate(static_cast<std::size_t>(k), start[k], start[k + 1], pieces[k]))
                return false;
        std::size_t lane[kLanes]; // the piece each lane decodes
        for (int l = 0; l < kLanes; ++l)
            lane[l] = static_cast<std::size_t>(l);
        for (;;) {
            Decoder::Span spans[kLanes];
            for (int l = 0; l < kLanes; ++l)
                spans[l] = pieces[lane[l]].span;
            d.decodeSpans(data, bytes, spans);
            for (int l = 0; l < kLanes; ++l)
                pieces[lane[l]].span = spans[l];
            // Each lane whose round no longer fits finishes its span and takes half of the
            // longest rest, if one is long enough; else every lane finishes.
            bool split = false;
            for (int l = 0; l < kLanes; ++l) {
                Decoder::Span& span = pieces[lane[l]].span;
                if (Decoder::roundFits(span, bits))
                    continue;
                if (!d.decodeSpan(data, bytes, span))
                    return false;
                int longest = -1;
                std::uint64_t rest = 0;
                for (int k = 0; k < kLanes; ++k) {
                    const Decoder::Span& other = pieces[lane[k]].span;
                    if (other.pos < other.stop && other.stop - other.pos > rest) {
                        rest = other.stop - other.pos;
                        longest = k;
                    }
                }
                if (longest < 0 || rest < splitBits)
                    continue;
                Decoder::Span& other = pieces[lane[longest]].span;
                const std::uint64_t mid = codeStart(other.pos + rest / 2);
                Piece piece;
                if (!speculate(pieces.size(), mid, other.stop, piece))
                    return false;
                other.stop = mid;
                lane[l] = pieces.size();
                pieces.push_back(piece);
                split = true;
            }
            if (!split)
                break;
        }
        for (int l = 0; l < kLanes; ++l)
            if (!d.decodeSpan(data, bytes, pieces[lane[l]].span))
                return false;
        std::sort(pieces.begin() + 1, pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.start < b.start; });
        done = static_cast<std::size_t>(pieces[0].span.out - out);
        std::uint64_t p = pieces[0].span.pos;
        bool missed = false;
        for (std::size_t k = 1; k < pieces.size() && done < n; ++k) {
            const Piece& piece = pieces[k];
            const std::vector<Mark>& m = marks[piece.buffer];
            std::size_t j = 0;
            for (;;) {
                while (j < m.size() && m[j].pos < p)
                    ++j;
                if (j < m.size() && m[j].pos == p) {
                    // In step: the span's own symbols from here on are the true ones.
                    const std::uint8_t* from = local[piece.buffer].data() + m[j].index;
                    const auto count =
                        std::min<std::size_t>(static_cast<std::size_t>(piece.span.out - from), n - done);
                    std::memcpy(out + done, from, count);
                    done += count;
                    p = piece.span.pos;
                    break;
                }
                if (j == m.size()) {
                    missed = true;
                    Decoder::Span rest{p, piece.span.stop, out + done, out + n};
                    if (!d.decodeSpan(data, bytes, rest))
                        return false;
                    done = static_cast<std::size_t>(rest.out - out);
                    p = rest.pos;
                    break;
                }
                if (done == n)
                    break;
                std::uint8_t symbol;
                const unsigned length = d.checkedSymbol(data, bytes, p, symbol);
                if (length == 0)
                    return false;
                out[done++] = symbol;
                p += length;
            }
        }
        pos = p;
        settle();
        // One round that misses is a short run (as a binary file's zeros); the next that misses
        // too sends bits to the single chain.
        if (missed && missedLast) {
            plainRounds = backOff;
            backOff = std::min(backOff * 2, kMaxPlainRounds);
        } else if (!missed) {
            backOff = 1;
        }
        missedLast = missed;
    }
    return true;
}

} // namespace huffman::detail
