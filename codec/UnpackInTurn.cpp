#include "clsHuffman.h"
#include "UnpackLegs.h"

#include <algorithm>
#include <functional>

namespace huffman::detail {

// One leg of a normal code on one thread: lanes as far as the data allows, then the single
// chain, which in the last leg decodes every code that is due and elsewhere only as many as
// surely end within the bytes read, so that a failure it meets is a failure.
std::size_t decodeAlone(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                        std::uint64_t first, bool last, std::uint8_t* out, std::size_t outSize, bool lanes,
                        unsigned longest, std::uint64_t& end, std::uint8_t& x) {
    std::size_t made = 0;
    end = first;
    if (lanes) {
        std::uint8_t sum = 0;
        if (!decodeLanesOneThread(d, data, bytes, base, first, out, outSize, kLaneSpanBits, end, made, &sum))
            corrupt(kDataTooShortDescription);
        x ^= sum;
    }
    const std::size_t chain =
        last ? outSize - made
             : static_cast<std::size_t>(std::min<std::uint64_t>(
                   outSize - made,
                   (std::uint64_t{bytes} * 8 - std::min<std::uint64_t>(end, bytes * 8)) / longest));
    if (chain > 0)
        x ^= d.decode(data, bytes, end, out + made, chain, &end);
    return made + chain;
}

namespace {

// What one leg's decode gave.
struct Decoded {
    std::size_t made = 0;  // symbols
    std::uint64_t end = 0; // where it ended, in the leg's bits
    std::uint8_t x = 0;    // XOR of the symbols
};

// Decodes leg w into out: on one thread (decodeAlone), or a byte-wise code on the pool's.
// False when a byte-wise leg holds more symbols than fit: it is to be done
// again at the safe size.
bool decodeInTurn(const Decoder& d, const std::uint8_t* data, const LegBounds& w, std::uint8_t* out,
                  const LegPlan& plan, const InTurn& how, bool atSafeSize, Decoded& result) {
    // Normal codes fail only thus; other codes fail where the single chain finds it, which is
    // never later than `most` codes in.
    if (w.last && w.due > w.most && d.normal())
        corrupt(kDataTooShortDescription);
    result.end = w.first;
    if (!how.shared) {
        result.made = decodeAlone(d, data, w.bytes, w.base(), w.first, w.last, out, w.take, how.lanes,
                                  plan.longest, result.end, result.x);
        return true;
    }
    LegDecode decoded;
    // The last leg is decoded to its end where its symbols fit, else as any other.
    const bool toTheEnd = w.last && w.due <= plan.capacity;
    if (!decodeLeg(d, data, w.bytes, w.base(), w.first, w.stop, out, toTheEnd ? w.most : plan.capacity, w.due,
                   toTheEnd, how.threads, 0, how.share, decoded)) {
        if (toTheEnd || atSafeSize)
            corrupt(kDataTooShortDescription);
        return false;
    }
    result.made = static_cast<std::size_t>(decoded.codes);
    if (w.last && result.made < w.take)
        corrupt(kDataTooShortDescription);
    result.end = decoded.exit;
    result.x = decoded.x;
    return true;
}

} // namespace

std::uint8_t unpackInTurn(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
                          WorkerPool& pool, const LegPlan& plan, const InTurn& how) {
    ByteBuffer in;
    // Two output legs where one is written while the next is decoded, else one.
    ByteBuffer outs[2];
    LegWriter writer(sink, how.threads > 1);
    std::size_t leg = 0;
    std::uint64_t pos = 0; // the next true code start, in data bits
    std::size_t done = 0;  // symbols written
    std::uint8_t x = 0;
    std::uint64_t legBits = plan.safeBits;
    while (done < plan.n) {
        const LegBounds w = plan.bounds(pos, done, legBits);
        LegInput input(source, pool, in, plan.inCapacity, dataStart + w.a, w.bytes);
        // The leg not being written; a leg decoded again after a retry keeps its buffer.
        ByteBuffer& own = outs[writer.beside() ? leg % 2 : 0];
        if (own.empty())
            own.resize(plan.capacity);
        std::uint8_t* const outAt = own.data();
        Decoded r;
        bool fits;
        try {
            fits = decodeInTurn(d, input.data(), w, outAt, plan, how, legBits == plan.safeBits, r);
            input.done();
        } catch (const HuffmanError&) {
            input.done();
            throw;
        }
        if (!fits) {
            legBits = plan.safeBits; // more symbols than fit: again, at the safe size
            continue;
        }
        x ^= r.x;
        writer.submit(outAt, r.made, done);
        ++leg;
        done += r.made;
        pos = w.base() + r.end;
        legBits = plan.nextBits(r.end - w.first, r.made, legBits);
    }
    writer.drain();
    return x;
}

} // namespace huffman::detail
