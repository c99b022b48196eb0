/*
 * Turns input bytes into a prefix code in two steps: countBytes makes a histogram, then buildCodes
 * merges light nodes pairwise into a binary tree and reads each code off the path from root to
 * leaf. Only values that occur get a leaf. Node order and the handling of ties shape the codes as
 * much as the weights do.
 */
#include "HuffmanCodec.h"

#include <cstring>

// Counting the input and the code tree of the merge rule (FORMAT.md, "The code tree").

namespace huffman {

namespace {

// Links are indices into the node array, -1 for none; a symbol of -1 marks an inner node.
struct TreeNode {
    std::int16_t parent = -1;
    std::int16_t oneChild = -1;
    std::int16_t zeroChild = -1;
    std::int16_t symbol = -1;
    std::int64_t weight = 0;
};

void assignCodes(const TreeNode* nodes, int node, Code& path, int depth, CodeTable& codes) {
    if (nodes[node].symbol >= 0) {
        Code& code = codes[nodes[node].symbol];
        code = path;
        code.length = static_cast<std::uint8_t>(depth);
        return;
    }
    const std::uint64_t bit = std::uint64_t{1} << (depth % 64);
    if (nodes[node].zeroChild != -1) {
        path.words[depth / 64] &= ~bit;
        assignCodes(nodes, nodes[node].zeroChild, path, depth + 1, codes);
    }
    if (nodes[node].oneChild != -1) {
        path.words[depth / 64] |= bit;
        assignCodes(nodes, nodes[node].oneChild, path, depth + 1, codes);
        // Without this, a shallower leaf visited later would carry the bit above its own length.
        path.words[depth / 64] &= ~bit;
    }
}

} // namespace

Histogram countBytes(const std::uint8_t* data, std::size_t size) {
    // Sixteen tables, one per byte of a 16-byte step, so that a run of one value does not wait
    // on one counter's store before the next increment.
    constexpr int kTables = 16;
    // Each counter sees one position in every 16 bytes, so 32 bits suffice for inputs below 64
    // GiB.
    std::uint32_t c[kTables][kSymbols] = {};
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        std::uint64_t w0;
        std::uint64_t w1;
        std::memcpy(&w0, data + i, sizeof w0);
        std::memcpy(&w1, data + i + 8, sizeof w1);
        for (int k = 0; k < 8; ++k)
            ++c[k][(w0 >> (8 * k)) & 0xFF];
        for (int k = 0; k < 8; ++k)
            ++c[8 + k][(w1 >> (8 * k)) & 0xFF];
    }
    Histogram counts{};
    for (; i < size; ++i)
        ++counts[data[i]];
    for (int t = 0; t < kTables; ++t)
        for (int v = 0; v < kSymbols; ++v)
            counts[v] += c[t][v];
    return counts;
}

CodeTable buildCodes(const Histogram& counts) {
    // n leaves take n - 1 merges, so 256 values need at most 511 nodes.
    TreeNode nodes[2 * kSymbols - 1];
    int used = 0;
    for (int v = 0; v < kSymbols; ++v) {
        if (counts[v] > 0) {
            nodes[used].symbol = static_cast<std::int16_t>(v);
            nodes[used].weight = static_cast<std::int64_t>(counts[v]);
            ++used;
        }
    }
    CodeTable codes{};
    if (used == 0)
        return codes;
    const int leaves = used;
    for (int merge = 1; merge < leaves; ++merge) {
        int a = -1;
        int b = -1;
        for (int x = 0; x < used; ++x) {
            if (nodes[x].parent != -1)
                continue;
            if (a < 0) {
                a = x;
            } else if (b < 0) {
                b = x;
            } else {
                // A lighter node replaces the heavier of a and b, or a if they tie; one of equal
                // weight replaces neither. Weights 5, 3, 2 in nodes 0 to 2 first pair a = 2 with b
                // = 1, then node 0 with the new node 3, giving codes 0, 11 and 10, root bit first.
                const std::int64_t w = nodes[x].weight;
                if (w < nodes[a].weight) {
                    if (w < nodes[b].weight && nodes[a].weight < nodes[b].weight)
                        b = x;
                    else
                        a = x;
                } else if (w < nodes[b].weight) {
                    b = x;
                }
            }
        }
        TreeNode& inner = nodes[used];
        inner.weight = nodes[a].weight + nodes[b].weight;
        inner.zeroChild = static_cast<std::int16_t>(a);
        inner.oneChild = static_cast<std::int16_t>(b);
        nodes[a].parent = nodes[b].parent = static_cast<std::int16_t>(used);
        ++used;
    }
    // The last node made is the root; with one distinct value that is the leaf itself, and its
    // code has length 0.
    Code path;
    assignCodes(nodes, used - 1, path, 0, codes);
    return codes;
}

} // namespace huffman
