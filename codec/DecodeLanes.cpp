#include "Decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace huffman::detail {

// One thread, kSpanLanes lanes, one pass: of every kSpanLanes consecutive spans the first starts
// at a true code start and is decoded straight into the output; the others are decoded as if a code
// started at their beginning into small local buffers, their code starts over the first
// kSpanMarkBits noted. A lane that reaches the end of its span while another one still has
// much to do takes the second half of that one's rest, as a span of its own with its own noted
// starts, so that the chains stay busy to near the end of the round (spans run at the speed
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

#if defined(ZORVIX_HUFFMAN_BMI2)
// A round's checksum 32 bytes a step where the CPU has AVX2 (and the fast variants may run).
__attribute__((target("avx2"))) std::uint8_t xorBytesAvx2(const std::uint8_t* p, std::size_t n) {
    return xorBytes(p, n);
}

std::uint8_t roundXor(const std::uint8_t* p, std::size_t n) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && useBmi2() ? xorBytesAvx2(p, n) : xorBytes(p, n);
}
#else
std::uint8_t roundXor(const std::uint8_t* p, std::size_t n) {
    return xorBytes(p, n);
}
#endif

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

// decodeLanesOneThread's state from round to round, and its steps.
class LaneRounds {
public:
    LaneRounds(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
               std::uint8_t* out, std::size_t n, std::uint64_t spanBits, std::uint64_t& pos,
               std::size_t& done, std::uint8_t* sum)
        : d_(d), data_(data), bytes_(bytes), base_(base), out_(out), n_(n), spanBits_(spanBits),
          markBits_(std::min(kSpanMarkBits, spanBits / 2)), bits_(std::uint64_t{bytes} * 8),
          roundBits_(kSpanLanes * spanBits), splitBits_(std::max(4 * markBits_, spanBits / 64)),
          g_(d.lengthGcd()), shortest_(static_cast<unsigned>(d.shortestCode())), pos_(pos), done_(done),
          sum_(sum) {}

    bool run(std::uint64_t first) {
        pos_ = first;
        done_ = 0;
        settle();
        if (bits_ < first + roundBits_ + spanBits_)
            return true;
        while (done_ < n_ && pos_ + roundBits_ + spanBits_ <= bits_) {
            if (plainRounds_ > 0) {
                if (!decodePlain())
                    return false;
                continue;
            }
            if (!decodeRound())
                return false;
        }
        return true;
    }

private:
    void settle() {
        if (sum_ != nullptr) {
            x_ ^= roundXor(out_ + summed_, done_ - summed_);
            summed_ = done_;
            *sum_ = x_;
        }
    }

    std::size_t capacityFor(std::uint64_t span) const {
        return static_cast<std::size_t>((span + 64) / shortest_) + 64;
    }

    std::uint64_t codeStart(std::uint64_t at) const { return (base_ + at) / g_ * g_ - base_; }

    // A piece of [start, stop) with its own buffer and starts noted from start on; false when a
    // code runs past the data.
    bool speculate(std::size_t buffer, std::uint64_t start, std::uint64_t stop, Piece& piece) {
        if (buffer == local_.size()) {
            local_.emplace_back();
            marks_.emplace_back();
        }
        std::vector<std::uint8_t>& b = local_[buffer];
        std::vector<Mark>& m = marks_[buffer];
        const std::size_t capacity = capacityFor(stop - start);
        if (b.size() < capacity)
            b.resize(capacity);
        m.clear();
        std::uint64_t at = start;
        std::size_t index = 0;
        while (at < start + markBits_) {
            std::uint8_t symbol;
            const unsigned length = d_.checkedSymbol(data_, bytes_, at, symbol);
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
    }

    bool decodePlain() {
        Decoder::Span plain{pos_, std::min(pos_ + plainRounds_ * roundBits_, bits_ - spanBits_), out_ + done_,
                            out_ + n_};
        if (!d_.decodeSpan(data_, bytes_, plain))
            return false;
        done_ = static_cast<std::size_t>(plain.out - out_);
        pos_ = plain.pos;
        plainRounds_ = 0;
        settle();
        return true;
    }

    bool decodeRound() {
        if (!placePieces() || !decodeLanes())
            return false;
        bool missed = false;
        if (!joinPieces(missed))
            return false;
        settle();
        // One round that misses is a short run (as a binary file's zeros); the next that misses
        // too sends bits to the single chain.
        if (missed && missedLast_) {
            plainRounds_ = backOff_;
            backOff_ = std::min(backOff_ * 2, kMaxPlainRounds);
        } else if (!missed) {
            backOff_ = 1;
        }
        missedLast_ = missed;
        return true;
    }

    bool placePieces() {
        std::uint64_t start[kSpanLanes + 1];
        start[0] = pos_;
        for (int k = 1; k <= kSpanLanes; ++k)
            start[k] = codeStart(pos_ + static_cast<std::uint64_t>(k) * spanBits_);
        pieces_.assign(kSpanLanes, Piece{});
        pieces_[0].start = start[0];
        pieces_[0].span = {start[0], start[1], out_ + done_, out_ + n_};
        for (int k = 1; k < kSpanLanes; ++k)
            if (!speculate(static_cast<std::size_t>(k), start[k], start[k + 1], pieces_[k]))
                return false;
        for (int l = 0; l < kSpanLanes; ++l)
            lane_[l] = static_cast<std::size_t>(l);
        return true;
    }

    bool decodeLanes() {
        for (bool split = true; split;) {
            Decoder::Span spans[kSpanLanes];
            for (int l = 0; l < kSpanLanes; ++l)
                spans[l] = lane_[l] == kIdle ? idleSpan() : pieces_[lane_[l]].span;
            d_.decodeSpans(data_, bytes_, spans);
            for (int l = 0; l < kSpanLanes; ++l)
                if (lane_[l] != kIdle)
                    pieces_[lane_[l]].span = spans[l];
            if (!rebalance(split))
                return false;
        }
        for (int l = 0; l < kSpanLanes; ++l)
            if (lane_[l] != kIdle && !d_.decodeSpan(data_, bytes_, pieces_[lane_[l]].span))
                return false;
        return true;
    }

    // Each lane whose round no longer fits finishes its span and takes half of the longest
    // rest, if one is long enough; else, while another lane still has rounds to go, it idles
    // beside it (decoding bits that are thrown away), so that the others finish in lanes
    // instead of one after another on one chain each. Once none has, every lane finishes.
    bool rebalance(bool& split) {
        split = false;
        for (int l = 0; l < kSpanLanes; ++l) {
            if (lane_[l] == kIdle)
                continue;
            Decoder::Span& span = pieces_[lane_[l]].span;
            if (d_.roundFits(span, bits_))
                continue;
            if (!d_.decodeSpan(data_, bytes_, span))
                return false;
            const int longest = longestRest();
            if (longest >= 0) {
                if (!takeHalf(l, longest))
                    return false;
                split = true;
            } else if (othersFit() && d_.roundFits(idleSpan(), bits_)) {
                lane_[l] = kIdle;
                split = true;
            }
        }
        return true;
    }

    bool othersFit() const {
        for (int k = 0; k < kSpanLanes; ++k)
            if (lane_[k] != kIdle && d_.roundFits(pieces_[lane_[k]].span, bits_))
                return true;
        return false;
    }

    // What an idle lane decodes: the data from its start, into a buffer of its own.
    Decoder::Span idleSpan() {
        if (idle_.empty())
            idle_.resize(kIdleBuffer);
        return {0, bits_, idle_.data(), idle_.data() + idle_.size()};
    }

    // The lane with the longest rest, or -1 where none is long enough to split.
    int longestRest() const {
        int longest = -1;
        std::uint64_t rest = 0;
        for (int k = 0; k < kSpanLanes; ++k) {
            if (lane_[k] == kIdle)
                continue;
            const Decoder::Span& other = pieces_[lane_[k]].span;
            if (other.pos < other.stop && other.stop - other.pos > rest) {
                rest = other.stop - other.pos;
                longest = k;
            }
        }
        return rest < splitBits_ ? -1 : longest;
    }

    // Lane l takes the second half of lane longest's rest, as a piece of its own.
    bool takeHalf(int l, int longest) {
        Decoder::Span& other = pieces_[lane_[longest]].span;
        const std::uint64_t mid = codeStart(other.pos + (other.stop - other.pos) / 2);
        Piece piece;
        if (!speculate(pieces_.size(), mid, other.stop, piece))
            return false;
        other.stop = mid;
        lane_[l] = pieces_.size();
        pieces_.push_back(piece);
        return true;
    }

    // The true decode carried through the round's pieces in order; missed where one was not met.
    bool joinPieces(bool& missed) {
        std::sort(pieces_.begin() + 1, pieces_.end(),
                  [](const Piece& a, const Piece& b) { return a.start < b.start; });
        done_ = static_cast<std::size_t>(pieces_[0].span.out - out_);
        std::uint64_t p = pieces_[0].span.pos;
        for (std::size_t k = 1; k < pieces_.size() && done_ < n_; ++k)
            if (!joinPiece(pieces_[k], p, missed))
                return false;
        pos_ = p;
        return true;
    }

    bool joinPiece(const Piece& piece, std::uint64_t& p, bool& missed) {
        const std::vector<Mark>& m = marks_[piece.buffer];
        std::size_t j = 0;
        for (;;) {
            while (j < m.size() && m[j].pos < p)
                ++j;
            if (j < m.size() && m[j].pos == p) {
                copyInStep(piece, m[j], p);
                return true;
            }
            if (j == m.size()) {
                missed = true;
                return decodeRest(piece, p);
            }
            if (done_ == n_)
                return true;
            std::uint8_t symbol;
            const unsigned length = d_.checkedSymbol(data_, bytes_, p, symbol);
            if (length == 0)
                return false;
            out_[done_++] = symbol;
            p += length;
        }
    }

    // In step: the span's own symbols from here on are the true ones.
    void copyInStep(const Piece& piece, const Mark& mark, std::uint64_t& p) {
        const std::uint8_t* from = local_[piece.buffer].data() + mark.index;
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(piece.span.out - from), n_ - done_);
        std::memcpy(out_ + done_, from, count);
        done_ += count;
        p = piece.span.pos;
    }

    bool decodeRest(const Piece& piece, std::uint64_t& p) {
        Decoder::Span rest{p, piece.span.stop, out_ + done_, out_ + n_};
        if (!d_.decodeSpan(data_, bytes_, rest))
            return false;
        done_ = static_cast<std::size_t>(rest.out - out_);
        p = rest.pos;
        return true;
    }

    const Decoder& d_;
    const std::uint8_t* data_;
    std::size_t bytes_;
    std::uint64_t base_;
    std::uint8_t* out_;
    std::size_t n_;
    std::uint64_t spanBits_;
    std::uint64_t markBits_;
    std::uint64_t bits_;
    std::uint64_t roundBits_;
    // A lane takes half of another's rest only if that rest is long enough to be worth noting
    // code starts once more.
    std::uint64_t splitBits_;
    std::uint64_t g_;
    unsigned shortest_;
    std::uint64_t& pos_;
    std::size_t& done_;
    std::uint8_t* sum_;
    std::uint8_t x_ = 0;
    std::size_t summed_ = 0;
    // Buffers and noted starts are kept from round to round; buffer 0 is unused (the output).
    std::vector<std::vector<std::uint8_t>> local_ = std::vector<std::vector<std::uint8_t>>(1);
    std::vector<std::vector<Mark>> marks_ = std::vector<std::vector<Mark>>(1);
    std::vector<Piece> pieces_;
    static constexpr std::size_t kIdle = ~std::size_t{0};
    static constexpr std::size_t kIdleBuffer = std::size_t{1} << 14;
    std::size_t lane_[kSpanLanes] = {}; // the piece each lane decodes, or kIdle
    std::vector<std::uint8_t> idle_;
    std::uint64_t plainRounds_ = 0; // rounds' worth of bits for the single chain, before the next lanes
    std::uint64_t backOff_ = 1;
    bool missedLast_ = false;
};

} // namespace

bool decodeLanesOneThread(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                          std::uint64_t first, std::uint8_t* out, std::size_t n, std::uint64_t spanBits,
                          std::uint64_t& pos, std::size_t& done, std::uint8_t* sum) {
    LaneRounds rounds(d, data, bytes, base, out, n, spanBits, pos, done, sum);
    return rounds.run(first);
}

} // namespace huffman::detail
