#include "BitReader.h"
#include "Decoder.h"

#include <algorithm>

#if defined(ZORVIX_HUFFMAN_BMI2)
#include <cpuid.h>
#endif

// The decoder's loops and the one-code steps they fall back on near the end of the data, for
// long codes and where a decode must stop exactly at a bit. The steps sit in the loops' own
// file so that the compiler sees what the loops call. The loops of DecodeLoops.inc come in two
// variants: the baseline, and one for x86-64 CPUs with BMI2 (shifts by any register without
// touching the flags), which the loops do all the time, and LZCNT (where a one-thread lane
// stands); each call picks its variant at run time (useFast()).

namespace huffman::detail {

#if defined(ZORVIX_HUFFMAN_BMI2)
namespace {
// LZCNT asked of the CPU itself: not every compiler's __builtin_cpu_supports knows its name.
bool cpuHasLzcnt() {
    unsigned a, b, c, d;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & bit_LZCNT) != 0;
}

bool useFast() {
    static const bool cpuHasAll = __builtin_cpu_supports("bmi") && cpuHasLzcnt();
    return cpuHasAll && useBmi2();
}
} // namespace
#endif

// Continues the walk bit by bit from node at data bit pos; codes this long are rare.
std::uint8_t Decoder::walkFrom(int node, const std::uint8_t* data, std::uint64_t bits,
                               std::uint64_t& pos) const {
    for (;;) {
        if (pos >= bits)
            corrupt(kDataTooShortDescription);
        const bool one = (data[pos >> 3] >> (pos & 7)) & 1u;
        ++pos;
        node = one ? one_[node] : zero_[node];
        if (node == -1)
            corrupt(kNoSuchCodeDescription);
        if (symbol_[node] >= 0)
            return static_cast<std::uint8_t>(symbol_[node]);
    }
}

// A special entry met at data bit pos: throws, or decodes the long code and advances pos.
std::uint8_t Decoder::special(std::uint32_t e, const std::uint8_t* data, std::uint64_t bits,
                              std::uint64_t& pos) const {
    if (pos + entryLength(e) > bits)
        corrupt(kDataTooShortDescription);
    if (e & kErrorFlag)
        corrupt(kNoSuchCodeDescription);
    pos += kLookupBits;
    return walkFrom(static_cast<int>((e >> kSymbolShift) & 0xFFFF), data, bits, pos);
}

unsigned Decoder::stepLength(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos) const {
    const std::uint64_t w = peek(data, bytes, pos);
    const std::uint32_t e = single_[w & kLookupMask];
    unsigned length;
    if ((e & kCountMask) != 0)
        length = entryLength(e);
    else
        longCode(w, e, length);
    return pos + length <= std::uint64_t{bytes} * 8 ? length : 0;
}

unsigned Decoder::stepMulti(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                            unsigned& symbols) const {
    const std::uint32_t e = multi_[peek(data, bytes, pos) & kLookupMask];
    if ((e & kCountMask) != 0 && pos + entryLength(e) <= std::uint64_t{bytes} * 8) {
        symbols = entryCount(e);
        return entryLength(e);
    }
    symbols = 1;
    return stepLength(data, bytes, pos);
}

std::uint64_t Decoder::countTo(const std::uint8_t* data, std::size_t bytes, std::uint64_t& pos,
                               std::uint64_t stop, Checkpoints& checkpoints) const {
    std::uint64_t count = 0;
    std::uint64_t nextCheckpoint = pos + kCheckpointBits;
    const std::uint8_t* const inEnd = data + bytes;
    // The fast loop of decode without the stores, while four lookups stay before stop. The
    // reader lives inside the branch only: declared before it, GCC allocates other registers.
    if (pos < stop && inEnd - (data + (pos >> 3)) >= 8) {
        BitReader r;
        r.seek(data, pos);
        r.load(pos);
        for (;;) {
            const std::uint64_t at = r.position(data);
            if (at + 4 * kLookupBits > stop || inEnd - r.in < 8) {
                pos = at;
                break;
            }
            if (at >= nextCheckpoint) {
                checkpoints.emplace_back(at, count);
                nextCheckpoint = at + kCheckpointBits;
            }
            r.refill();
            std::uint32_t e;
#define ZORVIX_COUNT()                                                                                       \
    e = multi_[r.bitbuf & kLookupMask];                                                                      \
    if ((e & kCountMask) == 0)                                                                               \
        goto long_code;                                                                                      \
    count += entryCount(e);                                                                                  \
    r.consume(entryLength(e));
            ZORVIX_COUNT()
            ZORVIX_COUNT()
            ZORVIX_COUNT()
            ZORVIX_COUNT()
#undef ZORVIX_COUNT
            continue;
        long_code : {
            pos = r.position(data);
            const unsigned length = stepLength(data, bytes, pos);
            if (length == 0)
                return count;
            pos += length;
            ++count;
            r.seek(data, pos);
            if (inEnd - r.in < 8)
                break;
            r.load(pos);
        }
        }
    }
    // Near stop, lookups that cannot reach past it, then single symbols.
    while (pos < stop) {
        unsigned symbols = 1;
        const unsigned length =
            pos + kLookupBits <= stop ? stepMulti(data, bytes, pos, symbols) : stepLength(data, bytes, pos);
        if (length == 0)
            return count;
        pos += length;
        count += symbols;
    }
    return count;
}

unsigned Decoder::stepSymbol(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                             std::uint8_t& symbol) const {
    const std::uint64_t w = peek(data, bytes, pos);
    const std::uint32_t e = single_[w & kLookupMask];
    if ((e & kCountMask) != 0) {
        symbol = static_cast<std::uint8_t>(e >> kSymbolShift);
        return entryLength(e);
    }
    unsigned length;
    symbol = longCode(w, e, length);
    return length;
}

bool Decoder::finishSpan(const std::uint8_t* data, std::size_t bytes, Span& span) const {
    const std::uint64_t bits = std::uint64_t{bytes} * 8;
    while (span.pos < span.stop && span.out < span.end) {
        // A lookup whose codes all start before stop and whose 4-byte store fits, else one code.
        if (span.pos + kLookupBits <= span.stop && span.end - span.out >= 4) {
            const std::uint32_t e = multi_[peek(data, bytes, span.pos) & kLookupMask];
            if ((e & kCountMask) != 0 && span.pos + entryLength(e) <= bits) {
                store32(span.out, e >> kSymbolShift);
                span.out += entryCount(e);
                span.pos += entryLength(e);
                continue;
            }
        }
        std::uint8_t symbol;
        const unsigned length = checkedSymbol(data, bytes, span.pos, symbol);
        if (length == 0)
            return false;
        span.pos += length;
        *span.out++ = symbol;
    }
    return true;
}

#define ZORVIX_LOOP(name) name##Baseline
#define ZORVIX_LOOPS_TARGET
#include "DecodeLoops.inc"
#undef ZORVIX_LOOPS_TARGET
#undef ZORVIX_LOOP

#if defined(ZORVIX_HUFFMAN_BMI2)
#define ZORVIX_LOOP(name) name##Bmi2
#define ZORVIX_LOOPS_TARGET ZORVIX_DECODER_TARGET_BMI2
#include "DecodeLoops.inc"
#undef ZORVIX_LOOPS_TARGET
#undef ZORVIX_LOOP
#define ZORVIX_PICK(name, ...)                                                                               \
    if (useFast())                                                                                           \
        return name##Bmi2(__VA_ARGS__);                                                                      \
    return name##Baseline(__VA_ARGS__)
#else
#define ZORVIX_PICK(name, ...) return name##Baseline(__VA_ARGS__)
#endif

std::uint8_t Decoder::decode(const std::uint8_t* data, std::size_t bytes, std::uint64_t start,
                             std::uint8_t* out, std::size_t n, std::uint64_t* end) const {
    if (bytewise_ && start % 8 == 0 && bytes - start / 8 >= n) {
        if (end != nullptr)
            *end = start + std::uint64_t{n} * 8;
        const std::uint8_t* in = data + start / 8;
        std::uint8_t x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = substitution_[in[i]];
            x ^= out[i];
        }
        return x;
    }
#if defined(ZORVIX_HUFFMAN_BMI2)
    const Decoded r =
        useFast() ? decodeBmi2(data, bytes, start, out, n) : decodeBaseline(data, bytes, start, out, n);
#else
    const Decoded r = decodeBaseline(data, bytes, start, out, n);
#endif
    if (end != nullptr)
        *end = r.end;
    return r.x;
}

void Decoder::decodeRuns(const std::uint8_t* data, std::size_t bytes, DecodeRun* runs) const {
    ZORVIX_PICK(decodeRuns, data, bytes, runs);
}

void Decoder::countRuns(const std::uint8_t* data, std::size_t bytes, CountRun* runs) const {
    ZORVIX_PICK(countRuns, data, bytes, runs);
}

void Decoder::decodeSpans(const std::uint8_t* data, std::size_t bytes, Span* spans) const {
    ZORVIX_PICK(decodeSpans, data, bytes, spans);
}

bool Decoder::decodeSpan(const std::uint8_t* data, std::size_t bytes, Span& span) const {
    ZORVIX_PICK(decodeSpan, data, bytes, span);
}

#undef ZORVIX_PICK

} // namespace huffman::detail
