#include "Decoder.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Several threads on one stream: speculative segments, proved in step one after another.

namespace huffman::detail {

namespace {

constexpr std::size_t kSegmentsPerThread = 16;
constexpr std::uint64_t kMinSegmentBits = std::uint64_t{1} << 16;

// One stretch of the data bits, decoded as if a code started at its beginning.
struct Segment {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;   // the next segment's begin
    std::uint64_t exit = 0;  // the first code start at or past end; below end if a code ran past the data
    std::uint64_t count = 0; // codes that start in [begin, end)
    std::vector<std::uint64_t> marks; // bit i: a code starts at begin + i, within the first kMarkedBits
    std::vector<std::pair<std::uint64_t, std::uint64_t>> checkpoints; // (code start, codes before it)

    std::uint64_t marksEnd() const { return std::min(begin + kMarkedBits, end); }
    bool marked(std::uint64_t p) const {
        const std::uint64_t d = p - begin;
        return (marks[d / 64] >> (d % 64)) & 1u;
    }
    std::uint64_t marksBefore(std::uint64_t p) const {
        const std::uint64_t d = p - begin;
        std::uint64_t n = 0;
        for (std::uint64_t w = 0; w < d / 64; ++w)
            n += static_cast<std::uint64_t>(std::popcount(marks[w]));
        if (d % 64 != 0)
            n += static_cast<std::uint64_t>(
                std::popcount(marks[d / 64] & ((std::uint64_t{1} << (d % 64)) - 1)));
        return n;
    }
};

// Marks the code starts of the first kMarkedBits one code at a time; false when a code runs past the
// data there (the segment's exit then says where).
bool mark(const Decoder& d, const std::uint8_t* data, std::size_t bytes, Segment& g, std::uint64_t& pos) {
    pos = g.begin;
    const std::uint64_t until = g.marksEnd();
    g.marks.assign((until - g.begin + 63) / 64, 0);
    while (pos < until) {
        const unsigned length = d.stepLength(data, bytes, pos);
        if (length == 0) {
            g.exit = pos;
            return false;
        }
        const std::uint64_t at = pos - g.begin;
        g.marks[at / 64] |= std::uint64_t{1} << (at % 64);
        pos += length;
        ++g.count;
    }
    return true;
}

// Scans up to kLanes segments, the rest of each after its marked bits counted interleaved.
void scan(const Decoder& d, const std::uint8_t* data, std::size_t bytes, Segment* group, std::size_t size) {
    Decoder::CountRun runs[kLanes];
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spare[kLanes];
    bool counting[kLanes] = {};
    int real = -1;
    for (std::size_t l = 0; l < size; ++l) {
        counting[l] = mark(d, data, bytes, group[l], runs[l].pos);
        if (counting[l]) {
            runs[l].stop = group[l].end;
            runs[l].checkpoints = &group[l].checkpoints;
            real = static_cast<int>(l);
        }
    }
    if (real < 0)
        return;
    // Lanes without a segment of their own repeat one that has, into spare checkpoints.
    for (int l = 0; l < kLanes; ++l) {
        if (static_cast<std::size_t>(l) < size && counting[l])
            continue;
        runs[l] = runs[real];
        runs[l].checkpoints = &spare[l];
    }
    d.countRuns(data, bytes, runs);
    for (std::size_t l = 0; l < size; ++l) {
        if (!counting[l])
            continue;
        for (std::size_t i = 0; i < group[l].checkpoints.size(); ++i)
            group[l].checkpoints[i].second += group[l].count;
        group[l].count += runs[l].count;
        group[l].exit = runs[l].pos;
    }
}

// What the decode of one segment, carried on past its end, says about the segments after it,
// should that decode be the true one: their true first code starts and code counts.
struct Verdict {
    struct Truth {
        std::size_t segment;
        std::uint64_t start;
        std::uint64_t count;
    };
    enum class Outcome {
        Through,    // through every later segment without falling into step: exit is past the last
        InStep,     // the last truth's segment's own decode was met: it is true from there on
        Ended,      // a code ran past the data: nothing follows
        Stopped,    // given up, as an earlier decode ran through this one's successor
        Unfinished, // not in step by the last segment it was allowed to look at
    };
    std::vector<Truth> truths;
    Outcome outcome = Outcome::Through;
    std::uint64_t exit = 0; // where the decode ended when it met no later one: past the last segment
};

// Carries segment k's decode on until it falls into step with a later segment's decode: at a
// code start that one marked, or at one of its checkpoints. Through a segment it never meets,
// it counts that segment's codes itself. passedThrough (when given) marks such segments, and
// the decode gives up once its own segment is marked: an earlier one then speaks for it.
Verdict carryOn(const Decoder& d, const std::uint8_t* data, std::size_t bytes,
                const std::vector<Segment>& segments, std::size_t k, std::atomic<bool>* passedThrough,
                std::size_t through = SIZE_MAX) {
    Verdict v;
    if (segments[k].exit < segments[k].end) {
        v.outcome = Verdict::Outcome::Ended;
        return v;
    }
    std::uint64_t p = segments[k].exit;
    for (std::size_t j = k + 1; j < segments.size(); ++j) {
        if (j > through) {
            v.outcome = Verdict::Outcome::Unfinished;
            return v;
        }
        const Segment& g = segments[j];
        const std::uint64_t entry = p;
        std::uint64_t codes = 0;
        auto checkpoint = g.checkpoints.begin();
        while (p < g.end) {
            unsigned symbols = 1;
            unsigned length;
            if (p < g.marksEnd()) {
                if (g.marked(p)) {
                    v.truths.push_back({j, entry, codes + g.count - g.marksBefore(p)});
                    v.outcome = Verdict::Outcome::InStep;
                    return v;
                }
                length = d.stepLength(data, bytes, p);
            } else {
                while (checkpoint != g.checkpoints.end() && checkpoint->first < p)
                    ++checkpoint;
                if (checkpoint != g.checkpoints.end() && checkpoint->first == p) {
                    v.truths.push_back({j, entry, codes + g.count - checkpoint->second});
                    v.outcome = Verdict::Outcome::InStep;
                    return v;
                }
                const std::uint64_t target = checkpoint != g.checkpoints.end() ? checkpoint->first : g.end;
                if (passedThrough && passedThrough[k].load(std::memory_order_relaxed)) {
                    v.outcome = Verdict::Outcome::Stopped;
                    return v;
                }
                // A lookup that ends before target skips no code start that could be target.
                length = p + kLookupBits <= target ? d.stepMulti(data, bytes, p, symbols)
                                                   : d.stepLength(data, bytes, p);
            }
            if (length == 0) {
                v.truths.push_back({j, entry, codes});
                v.outcome = Verdict::Outcome::Ended;
                v.exit = p;
                return v;
            }
            p += length;
            codes += symbols;
        }
        v.truths.push_back({j, entry, codes});
        if (passedThrough) {
            passedThrough[j].store(true, std::memory_order_relaxed);
            if (passedThrough[k].load(std::memory_order_relaxed)) {
                v.outcome = Verdict::Outcome::Stopped;
                return v;
            }
        }
    }
    v.exit = p;
    return v;
}

} // namespace

struct LegSegments::State {
    const Decoder* d = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    std::uint64_t first = 0;
    std::vector<Segment> segments;
    std::vector<Verdict> verdicts;
    // Per boundary between two groups: scans finished beside it; the second carries across.
    std::unique_ptr<std::atomic<int>[]> beside;
    std::vector<std::uint64_t> start;
    std::vector<std::uint64_t> codes;
    std::vector<std::uint64_t> offset;
    std::uint64_t total = 0;
    std::uint64_t exit = 0;
    std::uint8_t* out = nullptr;
    std::uint64_t n = 0;
    bool clearFirst = false;
    std::vector<std::uint8_t> sums;

    std::size_t count() const { return segments.size(); }
    std::size_t groups() const { return (count() + kLanes - 1) / kLanes; }
    // Segment k's decode carried into k + 1 only: the scans that run beside it have done no more.
    void carry(std::size_t k) { verdicts[k] = carryOn(*d, data, bytes, segments, k, nullptr, k + 1); }
};

LegSegments::LegSegments() : s_(std::make_unique<State>()) {}
LegSegments::~LegSegments() = default;

void LegSegments::cut(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                      std::uint64_t first, std::uint64_t stop, unsigned threads, std::size_t segmentSize) {
    State& s = *s_;
    s.d = &d;
    s.data = data;
    s.bytes = bytes;
    s.first = first;
    const std::uint64_t step =
        segmentSize != 0
            ? segmentSize
            : std::max<std::uint64_t>(kMinSegmentBits, (stop - first) / (threads * kSegmentsPerThread) + 1);
    // Starts on multiples of the lengths' divisor, counted from the start of the data bits
    // (base bits before data): with every code 8 bits long, every byte start is a true code start.
    // The segments of the leg before are used again, their bookkeeping's memory with them:
    // given back and taken anew each leg, it made the threads' heaps shrink and grow, which
    // stops every thread's page faults while the system changes the mapping.
    const std::uint64_t g = d.lengthGcd();
    std::size_t used = 0;
    for (std::uint64_t at = first; at < stop; at += step) {
        const std::uint64_t begin = at == first ? first : (base + at) / g * g - base;
        if (used == 0 || begin > s.segments[used - 1].begin) {
            if (used > 0)
                s.segments[used - 1].end = begin;
            if (used == s.segments.size())
                s.segments.emplace_back();
            Segment& segment = s.segments[used++];
            segment.begin = begin;
            segment.end = begin;
            segment.exit = 0;
            segment.count = 0;
            segment.marks.clear();
            segment.checkpoints.clear();
        }
    }
    s.segments.resize(used);
    if (used > 0)
        s.segments.back().end = stop;
    s.verdicts.assign(s.count(), Verdict{});
    const std::size_t groups = s.groups();
    s.beside = std::make_unique<std::atomic<int>[]>(groups);
    for (std::size_t i = 0; i < groups; ++i)
        s.beside[i].store(0, std::memory_order_relaxed);
    s.total = 0;
    s.exit = first;
}

std::size_t LegSegments::groups() const {
    return s_->groups();
}

void LegSegments::scan(std::size_t group) {
    State& s = *s_;
    const std::size_t from = group * kLanes;
    const std::size_t size = std::min<std::size_t>(kLanes, s.count() - from);
    huffman::detail::scan(*s.d, s.data, s.bytes, s.segments.data() + from, size);
    for (std::size_t l = 0; l + 1 < size; ++l)
        s.carry(from + l);
    // Across a boundary with a neighbouring group, the scan that finishes second carries.
    if (group > 0 && s.beside[group - 1].fetch_add(1, std::memory_order_acq_rel) == 1)
        s.carry(from - 1);
    if (group + 1 < s.groups() && s.beside[group].fetch_add(1, std::memory_order_acq_rel) == 1)
        s.carry(from + size - 1);
}

void LegSegments::prove(const ShareOut& share) {
    State& s = *s_;
    const std::size_t count = s.count();
    if (count == 0) {
        s.total = 0;
        s.exit = s.first;
        return;
    }
    // A decode not in step within the next segment counts its way on: those are carried again,
    // without a bound, each giving up where an earlier one has run through it.
    std::vector<std::size_t> again;
    for (std::size_t k = 0; k + 1 < count; ++k)
        if (s.verdicts[k].outcome == Verdict::Outcome::Unfinished)
            again.push_back(k);
    if (!again.empty()) {
        auto passedThrough = std::make_unique<std::atomic<bool>[]>(count);
        for (std::size_t i = 0; i < count; ++i)
            passedThrough[i].store(false, std::memory_order_relaxed);
        share(again.size(), [&](std::size_t i) {
            const std::size_t k = again[i];
            s.verdicts[k] = carryOn(*s.d, s.data, s.bytes, s.segments, k, passedThrough.get());
        });
    }

    // The first segment starts at a true code start; each verdict of a true decode makes the
    // segments it names true in turn.
    const std::vector<Segment>& segments = s.segments;
    s.start.assign(count, 0);
    s.codes.assign(count, 0);
    s.start[0] = s.first;
    s.codes[0] = segments[0].count;
    std::uint64_t exit = segments[0].exit;
    for (std::size_t k = 0; k + 1 < count;) {
        if (segments[k].exit < segments[k].end)
            break;
        Verdict& v = s.verdicts[k];
        if (v.outcome == Verdict::Outcome::Stopped || v.outcome == Verdict::Outcome::Unfinished)
            v = carryOn(*s.d, s.data, s.bytes, segments, k, nullptr);
        for (const Verdict::Truth& t : v.truths) {
            s.start[t.segment] = t.start;
            s.codes[t.segment] = t.count;
        }
        if (v.outcome != Verdict::Outcome::InStep) {
            exit = v.exit;
            break;
        }
        k = v.truths.back().segment;
        exit = segments[k].exit;
    }
    s.offset.assign(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        s.offset[i + 1] = s.offset[i] + s.codes[i];
    s.total = s.offset[count];
    s.exit = exit;
}

std::uint64_t LegSegments::codes() const {
    return s_->total;
}

std::uint64_t LegSegments::exit() const {
    return s_->exit;
}

void LegSegments::setOutput(std::uint8_t* out, std::uint64_t n, bool clearFirst) {
    State& s = *s_;
    s.out = out;
    s.n = n;
    s.clearFirst = clearFirst;
    s.sums.assign(s.groups(), 0);
}

void LegSegments::decode(std::size_t group) {
    State& s = *s_;
    const std::size_t count = s.count();
    Decoder::DecodeRun runs[kLanes];
    int real = -1;
    for (std::size_t l = 0; l < kLanes; ++l) {
        const std::size_t i = group * kLanes + l;
        if (i >= count || s.offset[i] >= s.n || s.codes[i] == 0)
            continue;
        runs[l].start = s.start[i];
        runs[l].out = s.out + s.offset[i];
        runs[l].n = static_cast<std::size_t>(std::min<std::uint64_t>(s.codes[i], s.n - s.offset[i]));
        real = static_cast<int>(l);
    }
    if (real < 0)
        return;
    bool own[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        own[l] = runs[l].out != nullptr;
        if (!own[l])
            runs[l] = runs[real]; // the same bytes again, from the same thread
    }
    if (s.clearFirst)
        for (int l = 0; l < kLanes; ++l)
            if (own[l])
                std::memset(runs[l].out, 0, runs[l].n);
    s.d->decodeRuns(s.data, s.bytes, runs);
    std::uint8_t sum = 0;
    for (int l = 0; l < kLanes; ++l)
        if (own[l])
            sum ^= runs[l].sum;
    s.sums[group] = sum;
}

std::uint8_t LegSegments::sum() const {
    std::uint8_t x = 0;
    for (const std::uint8_t sum : s_->sums)
        x ^= sum;
    return x;
}

bool decodeLeg(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
               std::uint64_t first, std::uint64_t stop, std::uint8_t* out, std::size_t outSize,
               std::size_t limit, bool last, unsigned threads, std::size_t segmentSize, const ShareOut& share,
               LegDecode& result) {
    if (d.bytewise()) {
        // Every code is one data byte: first is on a byte.
        const std::uint64_t available = (stop - first) / 8;
        if (last ? available < limit : available > outSize)
            return false;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(available, limit));
        const std::size_t at = static_cast<std::size_t>(first / 8);
        const std::size_t segment =
            segmentSize != 0 ? segmentSize
                             : std::max<std::size_t>(n / (threads * kSegmentsPerThread) + 1, 1 << 16);
        const std::size_t segments = (n + segment - 1) / segment;
        std::vector<std::uint8_t> sums(segments);
        share(segments, [&](std::size_t i) {
            const std::size_t m = std::min(segment, n - i * segment);
            sums[i] = d.decode(data, bytes, std::uint64_t{at + i * segment} * 8, out + i * segment, m);
        });
        result.x = 0;
        for (std::uint8_t sum : sums)
            result.x ^= sum;
        result.codes = n;
        result.exit = first + std::uint64_t{n} * 8;
        return true;
    }

    LegSegments w;
    w.cut(d, data, bytes, base, first, stop, threads, segmentSize);
    share(w.groups(), [&](std::size_t i) { w.scan(i); });
    w.prove(share);
    const std::uint64_t total = w.codes();
    if (last ? total < limit : total > outSize)
        return false;
    w.setOutput(out, std::min<std::uint64_t>(total, limit));
    share(w.groups(), [&](std::size_t i) { w.decode(i); });
    result.x = w.sum();
    result.codes = std::min<std::uint64_t>(total, limit);
    result.exit = w.exit();
    return true;
}

bool decodeParallel(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint8_t* out,
                    std::size_t n, unsigned threads, std::size_t segmentSize, std::uint8_t& x) {
    const ShareOut share = [threads](std::size_t tasks, const std::function<void(std::size_t)>& task) {
        runParallel(tasks, threads, task);
    };
    if (d.bytewise() && bytes < n)
        return false;
    LegDecode result;
    if (!decodeLeg(d, data, bytes, 0, 0, std::uint64_t{bytes} * 8, out, n, n, true, threads, segmentSize,
                   share, result))
        return false;
    x = result.x;
    return true;
}

} // namespace huffman::detail
