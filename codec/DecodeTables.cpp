/*
 * Rebuilds the code tree from packed code bits, then flattens it into tables indexed by the next
 * kLookupBits data bits, lowest bit first. The constructor builds and classifies the tree;
 * buildTables has to run after it and fills single_, then multi_ from that, then the lane tables
 * from both. Incomplete or too deep trees are left without normal_ set, and get no long-code lane
 * tables.
 */
#include "Decoder.h"

#include <algorithm>
#include <numeric>

// The tree rebuilt from the code table and the lookup tables precomputed from it.

namespace huffman::detail {

void corrupt(const char* description) {
    fail(kDecodeSource, description);
}

Decoder::Decoder(const std::uint8_t* codes, const std::uint8_t* lengths) {
    zero_[0] = one_[0] = symbol_[0] = -1;
    int nextFree = 1;
    std::uint64_t bit = 0; // position in the code-bit area
    for (int v = 0; v < kSymbols; ++v) {
        const int length = lengths[v];
        if (length == 0)
            continue;
        int node = 0;
        // The codes lie end to end without padding, so bit runs on across values: after a 3-bit
        // code, a 7-bit one takes bits 3 to 9 and ends in the second byte.
        for (int i = 0; i < length; ++i, ++bit) {
            const bool one = (codes[bit >> 3] >> (bit & 7)) & 1u;
            std::int16_t& link = one ? one_[node] : zero_[node];
            if (link == -1) {
                if (nextFree == kNodePoolSize)
                    corrupt(kTreeTooLargeDescription);
                zero_[nextFree] = one_[nextFree] = symbol_[nextFree] = -1;
                link = static_cast<std::int16_t>(nextFree++);
            }
            node = link;
        }
        // If two values share a code, the later one wins. A code that is a prefix of another puts
        // a symbol on an inner node, which classify turns down.
        symbol_[node] = static_cast<std::int16_t>(v);
        if (shortest_ == 0 || length < shortest_)
            shortest_ = length;
    }
    used_ = nextFree;
    classify();
}

void Decoder::classify() {
    // Every node either a leaf with a symbol or an inner node with both children.
    for (int i = 0; i < used_; ++i) {
        const bool leaf = zero_[i] == -1 && one_[i] == -1;
        if (leaf != (symbol_[i] >= 0) || (!leaf && (zero_[i] == -1 || one_[i] == -1)))
            return;
    }
    if (symbol_[0] >= 0)
        return;
    unsigned longest = 0;
    unsigned g = 0;
    bool allEight = true;
    struct Visit {
        int node;
        unsigned depth;
    };
    // A node is pushed at most once, by its single parent, so the pool size bounds the stack.
    Visit stack[kNodePoolSize];
    int top = 0;
    stack[top++] = {0, 0};
    while (top > 0) {
        const Visit at = stack[--top];
        if (symbol_[at.node] >= 0) {
            longest = std::max(longest, at.depth);
            // Starting from 0 works because gcd(0, d) is d; lengths 4 and 6 then give 2.
            g = std::gcd(g, at.depth);
            allEight = allEight && at.depth == 8;
            continue;
        }
        stack[top++] = {zero_[at.node], at.depth + 1};
        stack[top++] = {one_[at.node], at.depth + 1};
    }
    if (longest > kMaxSteppedCode)
        return;
    normal_ = true;
    gcd_ = g;
    bytewise_ = allEight;
    if (bytewise_) {
        // A full tree with every leaf at depth 8 has a leaf for all 256 patterns, so this walk
        // meets no missing link.
        for (unsigned b = 0; b < 256; ++b) {
            int node = 0;
            for (unsigned i = 0; i < 8; ++i)
                node = (b >> i) & 1u ? one_[node] : zero_[node];
            substitution_[b] = static_cast<std::uint8_t>(symbol_[node]);
        }
    }
}

// Every pattern whose low `depth` bits are `path` starts with the walk to `node`.
void Decoder::fillSingle(int node, unsigned depth, std::uint32_t path) {
    const std::uint32_t step = 1u << depth;
    if (symbol_[node] >= 0) {
        const std::uint32_t e = symbolEntry(static_cast<unsigned>(symbol_[node]), depth, 1);
        // With depth 3 and path 5, step is 8 and the entries are 5, 13, 21 and so on.
        for (std::uint32_t i = path; i < kLookupSize; i += step)
            single_[i] = e;
        return;
    }
    // Tested after the symbol, so a code of exactly kLookupBits still gets a symbol entry. Here
    // the entry holds the inner node reached, with a symbol count of zero.
    if (depth == kLookupBits) {
        single_[path] = static_cast<std::uint32_t>(node) << kSymbolShift | kLookupBits;
        return;
    }
    for (std::uint32_t b = 0; b < 2; ++b) {
        const int child = b ? one_[node] : zero_[node];
        const std::uint32_t childPath = path | b << depth;
        if (child == -1) {
            // The length includes the bit whose link is missing.
            const std::uint32_t e = kErrorFlag | (depth + 1);
            for (std::uint32_t i = childPath; i < kLookupSize; i += step << 1)
                single_[i] = e;
        } else {
            fillSingle(child, depth + 1, childPath);
        }
    }
}

void Decoder::buildTables() {
    fillSingle(0, 0, 0);
    for (std::uint32_t i = 0; i < kLookupSize; ++i) {
        std::uint32_t e = single_[i];
        if ((e & kCountMask) == 0) {
            multi_[i] = e;
            continue;
        }
        unsigned symbols = e >> kSymbolShift;
        unsigned used = entryLength(e);
        unsigned count = 1;
        // The bits above kLookupBits - used are not part of the pattern: a further symbol
        // counts only if it is decided by the bits that are.
        while (count < 3 && used < kLookupBits) {
            const std::uint32_t next = single_[i >> used];
            if ((next & kCountMask) == 0 || used + entryLength(next) > kLookupBits)
                break;
            // Codes of 2, 3 and 4 bits put their symbols at shifts 0, 8 and 16, with used ending
            // at 9.
            symbols |= (next >> kSymbolShift) << (8 * count);
            used += entryLength(next);
            ++count;
        }
        multi_[i] = symbolEntry(symbols, used, count);
    }
    for (std::uint32_t i = 0; i < kLookupSize; ++i) {
        const std::uint32_t e = multi_[i];
        const bool symbols = (e & kCountMask) != 0;
        laneSymbols_[i] = symbols ? e >> kSymbolShift : 0;
        laneLength_[i] = static_cast<std::uint8_t>(symbols ? entryLength(e) : 0);
        laneCount_[i] = static_cast<std::uint8_t>(symbols ? entryCount(e) : 0);
    }
    // Has to come last: it finds long codes by their zero laneCount_ and reuses their laneSymbols_
    // slots.
    fillLaneLong();
}

unsigned Decoder::depthBelow(int node) const {
    if (symbol_[node] >= 0)
        return 0;
    return 1 + std::max(depthBelow(zero_[node]), depthBelow(one_[node]));
}

// Only for a normal code, whose every link exists: its longest code is at most kMaxSteppedCode,
// so the recursion is shallow.
void Decoder::fillLaneLong() {
    // Slot 0 stays reserved as the empty answer; entries without a sub-table keep laneSymbols_ at
    // 0 and so point here.
    laneLong_[0] = 0;
    if (!normal_)
        return;
    std::size_t used = 1;
    unsigned longest = kLookupBits;
    for (std::uint32_t i = 0; i < kLookupSize; ++i) {
        if (laneCount_[i] != 0)
            continue;
        const int node = static_cast<int>((single_[i] >> kSymbolShift) & 0xFFFF);
        const unsigned below = depthBelow(node);
        const unsigned bits = std::min(below, kLaneLongBits);
        // A later, smaller sub-table may still fit, so the loop goes on.
        if (used + (std::size_t{1} << bits) > kLaneLongEntries)
            continue; // left to the one-code step
        longest = std::max(longest, kLookupBits + bits);
        // With used at 1 and 3 bits below, the sub-table takes slots 1 to 8, and the next starts
        // at 9.
        laneSymbols_[i] = static_cast<std::uint32_t>(used) | bits << 16;
        for (std::uint32_t p = 0; p < (1u << bits); ++p) {
            int at = node;
            unsigned depth = 0;
            while (symbol_[at] < 0 && depth < bits) {
                at = (p >> depth) & 1u ? one_[at] : zero_[at];
                ++depth;
            }
            // The length counts from the code's first bit, not from the sub-table. A code shorter
            // than bits repeats over the patterns of its unused high bits; 0 means the walk ended
            // on an inner node.
            laneLong_[used + p] = static_cast<std::uint16_t>(
                symbol_[at] >= 0 ? static_cast<unsigned>(symbol_[at]) | (kLookupBits + depth) << 8 : 0);
        }
        used += std::size_t{1} << bits;
    }
    laneRoundBits_ = 4 * longest;
}

} // namespace huffman::detail
