/*
 * Packs bytes into a Huffman-coded stream and unpacks such streams. Packing counts the values,
 * merges a tree, takes a code from each leaf, then writes header, length table, code bits and data
 * bits. Unpacking rebuilds the tree from the table and code bits and walks it with the data bits.
 * Both sides depend on the same two orders: codes stand by ascending value, and bits fill a byte
 * from the lowest up.
 */
#include "HuffmanReference.h"

#include <cstddef>

namespace reference {

namespace {

// Links are indices into the node array, -1 for none; Symbol is -1 on an inner node.
struct CodeNode {
    std::int16_t Parent;
    std::int16_t OneChild;
    std::int16_t ZeroChild;
    std::int16_t Symbol;
    std::int32_t Weight;
};

// One byte per bit, first bit at index 0; entries from Length on are leftovers. A tree of 256
// leaves is at most 255 deep, so Length fits its byte.
struct CodeBits {
    std::uint8_t Length = 0;
    std::uint8_t Bits[256] = {};
};

constexpr std::uint8_t kBitValue[8] = {1, 2, 4, 8, 16, 32, 64, 128};

// Walks depth first, path holding the branches taken so far. The calls share one path: a leaf
// copies it out, so overwriting Bits[depth] for the other branch leaves finished codes alone. A
// tree of a single leaf gives its value Length 0.
void AssignCodes(const CodeNode* nodes, int node, CodeBits& path, int depth, CodeBits* codes) {
    if (nodes[node].Symbol >= 0) {
        codes[nodes[node].Symbol] = path;
        codes[nodes[node].Symbol].Length = static_cast<std::uint8_t>(depth);
        return;
    }
    if (nodes[node].ZeroChild != -1) {
        path.Bits[depth] = 0;
        AssignCodes(nodes, nodes[node].ZeroChild, path, depth + 1, codes);
    }
    if (nodes[node].OneChild != -1) {
        path.Bits[depth] = 1;
        AssignCodes(nodes, nodes[node].OneChild, path, depth + 1, codes);
    }
}

// Gathers bits into a byte with the bit weights and appends it when eight have gathered.
struct BitAppender {
    std::vector<std::uint8_t>& out;
    std::uint8_t byte = 0;
    int count = 0;

    // The first bit has the lowest weight: 1, 0, 1 and then pad() give the byte 5.
    void put(std::uint8_t bit) {
        if (bit)
            byte = static_cast<std::uint8_t>(byte + kBitValue[count]);
        if (++count == 8) {
            out.push_back(byte);
            byte = 0;
            count = 0;
        }
    }
    void pad() {
        if (count > 0) {
            out.push_back(byte);
            byte = 0;
            count = 0;
        }
    }
};

} // namespace

std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& input) {
    const std::size_t len = input.size();
    if (len == 0)
        return {0x48, 0x45, 0x30, 0x0D};

    std::int32_t count[256] = {};
    for (std::size_t i = 0; i < len; ++i)
        count[input[i]] = count[input[i]] + 1;

    // At most 256 leaves and 255 merged nodes. Leaves go in by ascending value, which matters
    // because equal weights are settled by position.
    CodeNode nodes[512];
    int nodesUsed = 0;
    for (int v = 0; v < 256; ++v) {
        if (count[v] > 0)
            nodes[nodesUsed++] = {-1, -1, -1, static_cast<std::int16_t>(v), count[v]};
    }
    const int n = nodesUsed;
    for (int merge = 0; merge < n - 1; ++merge) {
        int a = -1;
        int b = -1;
        int considered = 0;
        // Finds the two lightest nodes without a parent. A lighter node replaces the heavier of
        // the pair, or a when the two tie: after weights 3 and 5 a 2 replaces b, after 5 and 3 it
        // replaces a. The comparisons are strict, so a later node of equal weight does not push
        // out an earlier one; another tie rule could change the codes.
        for (int x = 0; x < nodesUsed; ++x) {
            if (nodes[x].Parent != -1)
                continue;
            ++considered;
            if (considered == 1) {
                a = x;
                continue;
            }
            if (considered == 2) {
                b = x;
                continue;
            }
            const std::int32_t w = nodes[x].Weight;
            const std::int32_t wA = nodes[a].Weight;
            const std::int32_t wB = nodes[b].Weight;
            if (w < wA) {
                if (w < wB && wA < wB)
                    b = x;
                else
                    a = x;
            } else if (w < wB) {
                b = x;
            }
        }
        nodes[nodesUsed] = {-1, static_cast<std::int16_t>(b), static_cast<std::int16_t>(a), -1,
                            nodes[a].Weight + nodes[b].Weight};
        nodes[a].Parent = static_cast<std::int16_t>(nodesUsed);
        nodes[b].Parent = static_cast<std::int16_t>(nodesUsed);
        ++nodesUsed;
    }

    CodeBits codes[256];
    CodeBits path;
    AssignCodes(nodes, nodesUsed - 1, path, 0, codes);

    std::uint64_t totalBits = 0;
    for (int v = 0; v < 256; ++v)
        totalBits += static_cast<std::uint64_t>(codes[v].Length) * static_cast<std::uint64_t>(count[v]);
    const std::uint64_t d = (totalBits + 7) / 8;
    // d counts the data bits alone, not header or table. A single distinct value has a code of
    // length 0, so d is 0 and the input is stored. The two bytes "ab" need 2 bits, d is 1, and
    // they are coded although the result takes 17 bytes.
    if (d == 0 || d > len) {
        std::vector<std::uint8_t> stored = {0x48, 0x45, 0x30, 0x0D};
        stored.insert(stored.end(), input.begin(), input.end());
        return stored;
    }

    std::vector<std::uint8_t> work;
    work.reserve(523);
    std::uint8_t checksum = 0;
    for (std::size_t i = 0; i < len; ++i)
        checksum ^= input[i];
    work = {0x48, 0x45, 0x33, 0x0D, checksum};
    for (int i = 0; i < 4; ++i)
        work.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(len) >> (8 * i)));
    int k = 0;
    for (int v = 0; v < 256; ++v)
        k += codes[v].Length > 0;
    // K can be 256, one more than a byte holds; that is written as 00 01.
    work.push_back(static_cast<std::uint8_t>(k & 0xFF));
    work.push_back(static_cast<std::uint8_t>(k >> 8));
    for (int v = 0; v < 256; ++v) {
        if (codes[v].Length > 0) {
            work.push_back(static_cast<std::uint8_t>(v));
            work.push_back(codes[v].Length);
        }
    }
    // The codes follow each other without gaps and are padded once, so the data bits start on a
    // byte boundary, where decode() looks for them.
    BitAppender bits{work};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < codes[v].Length; ++i)
            bits.put(codes[v].Bits[i]);
    bits.pad();
    for (std::size_t i = 0; i < len; ++i)
        for (int j = 0; j < codes[input[i]].Length; ++j)
            bits.put(codes[input[i]].Bits[j]);
    bits.pad();
    return work;
}

Result decode(const std::vector<std::uint8_t>& s, bool checkChecksum) {
    const std::size_t len = s.size();
    const Result malformed{Outcome::Malformed, {}};
    if (len < 4)
        return malformed;
    // The third byte decides the form only when the other three match; any other start is read on
    // as a coded stream.
    if (s[0] == 0x48 && s[1] == 0x45 && s[3] == 0x0D) {
        if (s[2] == 0x30)
            return {Outcome::Unpacked, std::vector<std::uint8_t>(s.begin() + 4, s.end())};
        if (s[2] != 0x33)
            return {Outcome::Identification, {}};
    }
    if (len < 9)
        return malformed;
    const std::uint8_t checksum = s[4];
    const auto n =
        static_cast<std::int32_t>(s[5] | s[6] << 8 | s[7] << 16 | static_cast<std::uint32_t>(s[8]) << 24);
    // Tested before the table count is needed, so nine bytes are enough for this outcome.
    if (n == 0)
        return {Outcome::Unchanged, s};
    if (n < 0)
        return malformed;
    if (len < 11)
        return malformed;
    const auto k = static_cast<std::int16_t>(s[9] | s[10] << 8);
    // A negative K reads no table, so the tree is the root alone and the first data bit, or the
    // lack of one, fails: malformed in every case.
    if (k < 0)
        return malformed;

    std::size_t pos = 11;
    std::uint8_t length[256] = {};
    // If a value is listed twice, the later length stands; a length of 0 means no code.
    for (int i = 0; i < k; ++i) {
        if (pos + 2 > len)
            return malformed;
        length[s[pos]] = s[pos + 1];
        pos += 2;
    }

    CodeNode tree[512];
    tree[0] = {-1, -1, -1, -1, 0};
    int nextFree = 1;
    std::size_t bitPos = pos * 8; // absolute bit number, byte * 8 + bit position
    // Goes by ascending value whatever order the table had, as encode() lays the codes down.
    for (int v = 0; v < 256; ++v) {
        if (length[v] == 0)
            continue;
        int node = 0;
        for (int i = 0; i < length[v]; ++i) {
            if (bitPos / 8 >= len)
                return malformed;
            const int bit = (s[bitPos / 8] & kBitValue[bitPos % 8]) ? 1 : 0;
            ++bitPos;
            std::int16_t& link = bit ? tree[node].OneChild : tree[node].ZeroChild;
            if (link == -1) {
                if (nextFree > 511)
                    return malformed;
                tree[nextFree] = {static_cast<std::int16_t>(node), -1, -1, -1, 0};
                link = static_cast<std::int16_t>(nextFree);
                ++nextFree;
            }
            node = link;
        }
        // Codes need not be prefix-free here. Of two equal codes the later value stays on the
        // node; with 0 for value 1 and 01 for value 2, the walk below stops at 1 and never reaches
        // 2.
        tree[node].Symbol = static_cast<std::int16_t>(v);
    }
    // Skips the padding: after two table entries pos is 15, two 1-bit codes move bitPos from 120
    // to 122, and the data starts at byte 16.
    const std::size_t dataStart = (bitPos + 7) / 8;

    std::vector<std::uint8_t> out;
    int node = 0;
    bool complete = false;
    for (std::size_t byte = dataStart; byte < len && !complete; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // A missing branch must be caught before node is used as an index. With an empty table
            // the root has no branches, so the first bit fails.
            node = (s[byte] & kBitValue[bit]) ? tree[node].OneChild : tree[node].ZeroChild;
            if (node == -1)
                return malformed;
            if (tree[node].Symbol >= 0) {
                out.push_back(static_cast<std::uint8_t>(tree[node].Symbol));
                // The count ends the walk; padding bits and any bytes after it are ignored.
                if (out.size() == static_cast<std::size_t>(n)) {
                    complete = true;
                    break;
                }
                node = 0;
            }
        }
    }
    if (!complete)
        return malformed; // the data ended before N bytes: a damaged stream, not a short result

    std::uint8_t x = 0;
    for (std::uint8_t b : out)
        x ^= b;
    if (checkChecksum && x != checksum)
        return {Outcome::Checksum, {}};
    return {Outcome::Unpacked, std::move(out)};
}

} // namespace reference
