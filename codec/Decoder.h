#pragma once

// The decoder of the data bits: the tree rebuilt from the code table, its lookup tables, and the
// decodes that run over them. Internal to the codec.
//
// The decoder reproduces a literal walk of the rebuilt tree: from the root, one data bit at a
// time, a -1 link is an error, a node with a symbol (a leaf or, in a stream built by hand, an
// inner node) yields it and the walk restarts at the root, and it stops at N symbols. The lookup
// tables are that walk precomputed for every pattern of the next kLookupBits bits.

#include "BitReader.h"
#include "HuffmanCodec.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace huffman::detail {

#if defined(ZORVIX_HUFFMAN_BMI2)
// The decoder's fast variant also counts leading zeros in one step (LZCNT, which every CPU with
// BMI2 has; checked at run time all the same).
#define ZORVIX_DECODER_TARGET_BMI2 __attribute__((target("bmi,bmi2,lzcnt")))
#endif

constexpr unsigned kLookupBits = 13;
// Longest code a decode that may start anywhere handles: one 64-bit load at any bit holds it.
constexpr unsigned kMaxSteppedCode = 56;
// A speculative decode marks every code start of its first kMarkedBits bits, then leaves a
// checkpoint every kCheckpointBits bits, for the decode before it to fall into step with.
constexpr std::uint64_t kMarkedBits = 4096;
constexpr std::uint64_t kCheckpointBits = 2048;
// Runs interleaved on one thread: in the segment kernels, and in the one-thread lanes, whose
// chains are the longer (a fifth lane still keeps its word and output pointer in registers).
constexpr int kLanes = 4;
constexpr int kSpanLanes = 5;
constexpr std::uint32_t kLookupSize = 1u << kLookupBits;
// The interleaved lanes' second lookup, for codes longer than kLookupBits.
constexpr unsigned kLaneLongBits = 8;
constexpr std::size_t kLaneLongEntries = 4096;
constexpr std::uint64_t kLookupMask = kLookupSize - 1;

// A table entry, 32 bits:
//   bits 0-5    bits consumed (the low bits, so that a shift by the entry consumes them)
//   bits 6-7    number of symbols, 1 to 3; 0 marks one of the two special entries below
//   bits 8-31   the symbols, the first in bits 8-15; unused symbol bytes are zero
// Special entries:
//   bit 31 set    the walk meets a -1 link at the consumed bit (an error if that bit exists)
//   bit 31 clear  no symbol within kLookupBits bits; bits 8-23 hold the node reached
constexpr unsigned kCountShift = 6;
constexpr std::uint32_t kCountMask = 3u << kCountShift;
constexpr unsigned kSymbolShift = 8;
constexpr std::uint32_t kErrorFlag = 1u << 31;

constexpr std::uint32_t symbolEntry(unsigned symbols, unsigned length, unsigned count) {
    return symbols << kSymbolShift | count << kCountShift | length;
}
constexpr unsigned entryLength(std::uint32_t e) {
    return e & 63u;
}
constexpr unsigned entryCount(std::uint32_t e) {
    return (e >> kCountShift) & 3u;
}

[[noreturn]] void corrupt(const char* description);

// XOR of p[0, n), 32 bytes at a time in four independent words.
inline std::uint8_t xorBytes(const std::uint8_t* p, std::size_t n) {
    std::uint64_t x0 = 0, x1 = 0, x2 = 0, x3 = 0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        x0 ^= load64(p + i);
        x1 ^= load64(p + i + 8);
        x2 ^= load64(p + i + 16);
        x3 ^= load64(p + i + 24);
    }
    for (; i + 8 <= n; i += 8)
        x0 ^= load64(p + i);
    for (; i < n; ++i)
        x1 ^= p[i];
    std::uint64_t x = x0 ^ x1 ^ x2 ^ x3;
    x ^= x >> 32;
    x ^= x >> 16;
    x ^= x >> 8;
    return static_cast<std::uint8_t>(x);
}

using Checkpoints = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

class Decoder {
public:
    // Inserts the code of every value with a length, in ascending order, reading the code bits
    // from codes (checked by the caller to hold them all); throws when the pool runs out.
    // (DecodeTables.cpp)
    Decoder(const std::uint8_t* codes, const std::uint8_t* lengths);

    int shortestCode() const { return shortest_; }

    // Builds the lookup tables; before any decoding.
    void buildTables();

    // A complete tree whose symbols all sit on leaves, no deeper than kMaxSteppedCode: every
    // bit pattern decodes, so a decode may start anywhere and still land in step.
    bool normal() const { return normal_; }
    // The greatest common divisor of the code lengths: every code boundary is a multiple of it.
    unsigned lengthGcd() const { return gcd_; }
    // Every code 8 bits long: each data byte is one symbol, substitution_[byte].
    bool bytewise() const { return bytewise_; }
    const std::uint8_t* substitution() const { return substitution_; }

    // The tables: one symbol per entry, the exact, bit-checked path; and up to three symbols
    // per entry, the fast path.
    const std::uint32_t* single() const { return single_; }
    const std::uint32_t* multi() const { return multi_; }

    // --- One code at a time (DecodeLoops.cpp) ---

    // One symbol of a normal code at data bit pos: its length, or 0 when its code runs past bits.
    unsigned stepLength(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos) const;
    // As many symbols as one lookup decides (1 to 3) when their codes end at most kLookupBits
    // bits on and within bits, else one; their number goes to symbols.
    unsigned stepMulti(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                       unsigned& symbols) const;
    // One symbol of a normal code at pos: its length, and the symbol.
    unsigned stepSymbol(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                        std::uint8_t& symbol) const;
    // One symbol of a normal code at pos, into symbol: its length, or 0 past the data.
    unsigned checkedSymbol(const std::uint8_t* data, std::size_t bytes, std::uint64_t pos,
                           std::uint8_t& symbol) const {
        const unsigned length = stepSymbol(data, bytes, pos, symbol);
        return pos + length <= std::uint64_t{bytes} * 8 ? length : 0;
    }
    // A special entry met at data bit pos: throws, or decodes the long code and advances pos.
    std::uint8_t special(std::uint32_t e, const std::uint8_t* data, std::uint64_t bits,
                         std::uint64_t& pos) const;

    // Symbols of a normal code whose codes start in [pos, stop) when a code starts at pos;
    // pos ends at the first code start at or past stop, or where a code would run past the
    // data. A checkpoint (position, symbols before it) is recorded every kCheckpointBits bits.
    std::uint64_t countTo(const std::uint8_t* data, std::size_t bytes, std::uint64_t& pos, std::uint64_t stop,
                          Checkpoints& checkpoints) const;

    // --- The loops (DecodeLoops.cpp), each in a baseline and a BMI2 variant ---

    // Fills out[0, n) with the symbols whose codes start at data bit `start` on, reading the
    // data bits data[0, bytes), and returns the XOR of out[0, n). Writes nothing outside
    // out[0, n). end, where given, gets the data bit after the last code.
    std::uint8_t decode(const std::uint8_t* data, std::size_t bytes, std::uint64_t start, std::uint8_t* out,
                        std::size_t n, std::uint64_t* end = nullptr) const;

    // Several independent runs on one thread, interleaved lookup by lookup so that their chains
    // of dependent table lookups overlap. Normal codes only; a run with nothing to do is fine.
    struct DecodeRun {
        std::uint64_t start = 0; // a true code start
        std::uint8_t* out = nullptr;
        std::size_t n = 0;    // symbols to write to out; their codes lie within the data
        std::uint8_t sum = 0; // result: the XOR of out[0, n)
    };
    struct CountRun {
        std::uint64_t pos = 0; // as for countTo
        std::uint64_t stop = 0;
        std::uint64_t count = 0; // result
        Checkpoints* checkpoints = nullptr;
    };
    void decodeRuns(const std::uint8_t* data, std::size_t bytes, DecodeRun* runs) const;
    void countRuns(const std::uint8_t* data, std::size_t bytes, CountRun* runs) const;

    // Symbols of the codes that start in [pos, stop), written from out on, at most up to end;
    // pos and out advance. decodeSpans does kSpanLanes spans interleaved as far as all have room
    // and leaves the rest to finishSpan, which returns false when a code runs past the data.
    struct Span {
        std::uint64_t pos = 0;
        std::uint64_t stop = 0;
        std::uint8_t* out = nullptr;
        std::uint8_t* end = nullptr;
    };
    void decodeSpans(const std::uint8_t* data, std::size_t bytes, Span* spans) const;
    // Whether a round of decodeSpans still fits a span: four lookups that start before its stop
    // however many bits they take, room for their stores, and data for four of the longest codes
    // and two loads after them. decodeSpans makes at least one round while all spans fit.
    static constexpr std::uint64_t kSpanRoundBits = 4 * kMaxSteppedCode + 128;
    bool roundFits(const Span& span, std::uint64_t bits) const {
        return bits >= kSpanRoundBits && span.pos <= bits - kSpanRoundBits &&
               span.pos + laneRoundBits_ <= span.stop && span.end - span.out >= 16;
    }
    bool finishSpan(const std::uint8_t* data, std::size_t bytes, Span& span) const;
    // One span on one chain as fast as decode, then finishSpan for its last bits.
    bool decodeSpan(const std::uint8_t* data, std::size_t bytes, Span& span) const;

private:
    // What decode's variants return: the data bit after the last code, and the XOR of the symbols.
    // Returned rather than stored through decode's end: a pointer kept live across the loop gave
    // it other registers, and the single chain was 4 to 9% slower.
    struct Decoded {
        std::uint64_t end;
        std::uint8_t x;
    };

    // Each loop in its CPU variants, one per inclusion of DecodeLoops.inc: V names the variant,
    // TARGET is its function attribute. decodeSpan's variants are inline so that GCC puts the
    // baseline one into the entry that picks it, its only caller; decode's are not, since in the
    // entry the baseline loop would keep the end pointer live (0 to 6% slower, measured).
#define ZORVIX_DECODER_LOOPS(V, TARGET)                                                                      \
    [[gnu::always_inline]] TARGET inline void decodeRunsBody##V(const std::uint8_t* data, std::size_t bytes, \
                                                                DecodeRun* runs) const;                      \
    [[gnu::always_inline]] TARGET inline void countRunsBody##V(const std::uint8_t* data, std::size_t bytes,  \
                                                               CountRun* runs) const;                        \
    [[gnu::always_inline]] TARGET inline void decodeSpansBody##V(const std::uint8_t* data,                   \
                                                                 std::size_t bytes, Span* spans) const;      \
    [[gnu::always_inline]] TARGET inline bool decodeSpanBody##V(const std::uint8_t* data, std::size_t bytes, \
                                                                Span& span) const;                           \
    [[gnu::always_inline]] TARGET inline Decoded decodeBody##V(const std::uint8_t* data, std::size_t bytes,  \
                                                               std::uint64_t start, std::uint8_t* out,       \
                                                               std::size_t n) const;                         \
    TARGET Decoded decode##V(const std::uint8_t* data, std::size_t bytes, std::uint64_t start,               \
                             std::uint8_t* out, std::size_t n) const;                                        \
    TARGET void decodeRuns##V(const std::uint8_t* data, std::size_t bytes, DecodeRun* runs) const;           \
    TARGET void countRuns##V(const std::uint8_t* data, std::size_t bytes, CountRun* runs) const;             \
    TARGET void decodeSpans##V(const std::uint8_t* data, std::size_t bytes, Span* spans) const;              \
    TARGET inline bool decodeSpan##V(const std::uint8_t* data, std::size_t bytes, Span& span) const;
    ZORVIX_DECODER_LOOPS(Baseline, )
#if defined(ZORVIX_HUFFMAN_BMI2)
    ZORVIX_DECODER_LOOPS(Bmi2, ZORVIX_DECODER_TARGET_BMI2)
#endif
#undef ZORVIX_DECODER_LOOPS

    // The symbol of a normal code's code longer than one lookup, the bits w on, whose entry e
    // gives the node reached; its length goes to length.
    std::uint8_t longCode(std::uint64_t w, std::uint32_t e, unsigned& length) const {
        int node = static_cast<int>((e >> kSymbolShift) & 0xFFFF);
        length = kLookupBits;
        while (symbol_[node] < 0) {
            node = (w >> length) & 1u ? one_[node] : zero_[node];
            ++length;
        }
        return static_cast<std::uint8_t>(symbol_[node]);
    }
    void fillSingle(int node, unsigned depth, std::uint32_t path);
    unsigned depthBelow(int node) const;
    void fillLaneLong();
    void classify();
    std::uint8_t walkFrom(int node, const std::uint8_t* data, std::uint64_t bits, std::uint64_t& pos) const;

    std::int16_t zero_[kNodePoolSize];
    std::int16_t one_[kNodePoolSize];
    std::int16_t symbol_[kNodePoolSize];
    int shortest_ = 0; // shortest code length, 0 when no value has a code
    int used_ = 1;     // nodes in use, node 0 the root
    bool normal_ = false;
    bool bytewise_ = false;
    unsigned gcd_ = 1;
    std::uint8_t substitution_[kSymbols] = {};
    std::uint32_t single_[kLookupSize]; // one symbol per entry: the exact, bit-checked path
    std::uint32_t multi_[kLookupSize];  // up to three symbols per entry: the fast path
    // multi_ split for the interleaved lanes, which then store, shift and advance each straight
    // from a load: the symbols (the first in bits 0-7), the bits consumed and the number of
    // symbols, both 0 for a special entry.
    // A special entry's laneSymbols_ points into laneLong_, where a second lookup of up to
    // kLaneLongBits bits resolves the codes of up to kLookupBits + kLaneLongBits bits below it:
    // the offset in bits 0-15, the bits looked up in bits 16-23 (0 and 0, laneLong_[0], where no
    // table was made). An entry there is the symbol and, in bits 8-15, the whole code's length;
    // 0 for a longer code.
    std::uint32_t laneSymbols_[kLookupSize];
    std::uint8_t laneLength_[kLookupSize];
    std::uint8_t laneCount_[kLookupSize];
    std::uint16_t laneLong_[kLaneLongEntries];
    // The most bits one round of four lookups takes where no long code falls back.
    unsigned laneRoundBits_ = 4 * kLookupBits;
};

// One thread, kSpanLanes lanes, one pass (DecodeLanes.cpp): decodes from bit first (a true code start)
// into out until n symbols or until too little data is left for a round of spans of spanBits;
// pos and done say where it stopped, sum (where given) the XOR of out[0, done). base is the
// number of data bits before data[0]. False
// when a code runs past the data: the caller then decodes on one chain and reports what that
// finds.
bool decodeLanesOneThread(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                          std::uint64_t first, std::uint8_t* out, std::size_t n, std::uint64_t spanBits,
                          std::uint64_t& pos, std::size_t& done, std::uint8_t* sum = nullptr);

// A coded stream's header, read and checked (DecodeStream.cpp).
struct CodedHeader {
    std::uint8_t checksum = 0;
    std::size_t n = 0; // 0: the stream is its own result, left as it is
    std::size_t dataStart = 0;
    unsigned longest = 0; // the longest code length listed: no symbol takes more data bits
    std::unique_ptr<Decoder> decoder;
};

// The most bytes a header, its table and its code bits can take.
inline constexpr std::size_t kLongestHead = kTableOffset + kTableEntrySize * 32767 + (kSymbols * 255 + 7) / 8;

// Reads the header of a coded stream of size bytes (at least kCountOffset, else it throws) from
// s, which holds its first min(size, kLongestHead) bytes; throws the decoder's errors in the
// order the decoder meets them, before any output is reserved.
CodedHeader readCodedHeader(const std::uint8_t* s, std::size_t size);

// Spans of the one-thread lanes.
constexpr std::uint64_t kLaneSpanBits = std::uint64_t{1} << 18;

// Runs task(i) for every i in [0, tasks) on the threads at hand, as runParallel does.
using ShareOut = std::function<void(std::size_t tasks, const std::function<void(std::size_t)>& task)>;

struct LegDecode {
    std::uint64_t codes = 0; // symbols written
    std::uint64_t exit = 0;  // the first code start at or past stop
    std::uint8_t x = 0;      // XOR of the symbols written
};

// The segments of one leg of a normal code that is not byte-wise, in the steps several threads
// share (DecodeSegments.cpp): cut(), then scan(i) for every i < groups() on any threads, prove(),
// then, once the output is set, decode(i) for every i < groups(). The steps of one leg may run
// beside those of another; data[0, bytes) stays readable until the last decode.
class LegSegments {
public:
    LegSegments();
    ~LegSegments();
    LegSegments(const LegSegments&) = delete;
    LegSegments& operator=(const LegSegments&) = delete;

    // [first, stop) of the data bits, first a true code start; base as for decodeLeg.
    void cut(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
             std::uint64_t first, std::uint64_t stop, unsigned threads, std::size_t segmentSize);
    std::size_t groups() const;
    // Counts a group of segments as if a code started at each, and falls into step with the
    // neighbouring groups already counted.
    void scan(std::size_t group);
    // After every scan: each segment's true start and codes; share runs the carries the scans
    // could not finish.
    void prove(const ShareOut& share);
    std::uint64_t codes() const; // that start in [first, stop)
    std::uint64_t exit() const;  // the first code start at or past stop
    // The first n codes go to out. clearFirst where out holds bytes written before (a buffer
    // used again): each segment's bytes are cleared right before its decode, by string stores that
    // take whole lines without reading them, so that the decode's stores find them in the cache
    // instead of reading each line in first (a fifth of the decode's time on every core).
    void setOutput(std::uint8_t* out, std::uint64_t n, bool clearFirst = false);
    void decode(std::size_t group);
    std::uint8_t sum() const; // XOR of the symbols decoded

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The codes of a normal code that start in [first, stop) of data[0, bytes), first a true code
// start, decoded on several threads into out (DecodeSegments.cpp); base is the number of data
// bits before data[0], so that segments start where codes can. Of them the first limit are
// written. In the last leg (stop the end of the data) false when there are fewer than limit;
// in any other, false when there are more than outSize (out's size), and bytes must hold every
// code that starts before stop. result says how many were written, where the decode goes on
// (valid when all were), and their XOR.
bool decodeLeg(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
               std::uint64_t first, std::uint64_t stop, std::uint8_t* out, std::size_t outSize,
               std::size_t limit, bool last, unsigned threads, std::size_t segmentSize, const ShareOut& share,
               LegDecode& result);

// Unpacks n symbols of a normal code into out on several threads (DecodeSegments.cpp). False
// when the data holds fewer than n codes (the single-thread decoder then says how it fails); x
// gets the checksum.
bool decodeParallel(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint8_t* out,
                    std::size_t n, unsigned threads, std::size_t segmentSize, std::uint8_t& x);

} // namespace huffman::detail
