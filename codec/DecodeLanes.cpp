#include "Decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace huffman::detail {

// One thread, four lanes, one pass: of every four consecutive spans the first starts at a true
// code start and is decoded straight into the output; the other three are decoded as if a code
// started at their beginning into small local buffers, their code starts over the first
// kSpanMarkBits noted. The true decode is then carried one code at a time into the next span
// until it meets a noted start: from there the local symbols are the true ones and are copied.
// A span not met within its noted bits is decoded from the true decode instead, on one chain.
// Where spans are not met (a long periodic run keeps a decode out of phase for megabytes) the
// lanes' work is lost, so after such a round the next rounds' bits go to the single chain, twice
// as many each time up to kMaxPlainRounds, until a round of lanes meets all its spans again.
// False when a code runs past the data: the caller then decodes on one chain and reports what
// that finds. Decodes from bit 0 into out until n symbols or until too little data is left for
// a round of spans; pos and done say where it stopped.
constexpr std::uint64_t kSpanMarkBits = 256;
constexpr std::uint64_t kMaxPlainRounds = 64;

bool decodeLanesOneThread(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                          std::uint64_t first, std::uint8_t* out, std::size_t n, std::uint64_t spanBits,
                          std::uint64_t& pos, std::size_t& done) {
    const std::uint64_t markBits = std::min(kSpanMarkBits, spanBits / 2);
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    const std::uint64_t roundBits = kLanes * spanBits;
    pos = first;
    done = 0;
    if (bits < first + roundBits + spanBits)
        return true;
    const std::uint64_t g = d.lengthGcd();
    const std::size_t capacity =
        static_cast<std::size_t>((spanBits + 64) / static_cast<unsigned>(d.shortestCode())) + 64;
    std::vector<std::uint8_t> local[kLanes - 1];
    struct Mark {
        std::uint64_t pos;
        std::size_t index;
    };
    std::vector<Mark> marks[kLanes - 1];
    for (auto& buffer : local)
        buffer.resize(capacity);
    std::uint64_t plainRounds = 0; // rounds' worth of bits for the single chain, before the next lanes
    std::uint64_t backOff = 1;
    while (done < n && pos + roundBits + spanBits <= bits) {
        if (plainRounds > 0) {
            Decoder::Span plain{pos, std::min(pos + plainRounds * roundBits, bits - spanBits), out + done,
                                out + n};
            if (!d.decodeSpan(data, bytes, plain))
                return false;
            done = static_cast<std::size_t>(plain.out - out);
            pos = plain.pos;
            plainRounds = 0;
            continue;
        }
        std::uint64_t start[kLanes + 1];
        start[0] = pos;
        for (int k = 1; k <= kLanes; ++k)
            start[k] = (base + pos + static_cast<std::uint64_t>(k) * spanBits) / g * g - base;
        Decoder::Span spans[kLanes];
        spans[0] = {start[0], start[1], out + done, out + n};
        for (int k = 1; k < kLanes; ++k) {
            std::vector<Mark>& m = marks[k - 1];
            m.clear();
            std::uint64_t at = start[k];
            std::size_t index = 0;
            while (at < start[k] + markBits) {
                std::uint8_t symbol;
                const unsigned length = d.checkedSymbol(data, bytes, at, symbol);
                if (length == 0)
                    return false;
                m.push_back({at, index});
                local[k - 1][index++] = symbol;
                at += length;
            }
            spans[k] = {at, start[k + 1], local[k - 1].data() + index, local[k - 1].data() + capacity};
        }
        d.decodeSpans(data, bytes, spans);
        for (Decoder::Span& span : spans)
            if (!d.decodeSpan(data, bytes, span))
                return false;
        done = static_cast<std::size_t>(spans[0].out - out);
        std::uint64_t p = spans[0].pos;
        bool missed = false;
        for (int k = 1; k < kLanes && done < n; ++k) {
            const std::vector<Mark>& m = marks[k - 1];
            std::size_t j = 0;
            for (;;) {
                while (j < m.size() && m[j].pos < p)
                    ++j;
                if (j < m.size() && m[j].pos == p) {
                    // In step: the span's own symbols from here on are the true ones.
                    const std::uint8_t* from = local[k - 1].data() + m[j].index;
                    const auto count =
                        std::min<std::size_t>(static_cast<std::size_t>(spans[k].out - from), n - done);
                    std::memcpy(out + done, from, count);
                    done += count;
                    p = spans[k].pos;
                    break;
                }
                if (j == m.size()) {
                    missed = true;
                    Decoder::Span rest{p, start[k + 1], out + done, out + n};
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
        if (missed) {
            plainRounds = backOff;
            backOff = std::min(backOff * 2, kMaxPlainRounds);
        } else {
            backOff = 1;
        }
    }
    return true;
}

} // namespace huffman::detail
