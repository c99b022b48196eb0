// Packing and unpacking in pieces, as large files are, against the codec on whole buffers: the
// same bytes or the same failure. The first byte chooses the thread count, the direction and
// whether the source is seen in place; the second the chunk or leg size (small, so that short
// inputs cross many of them). Unpacking takes the rest as a stream, or its packed form.

#include "PiecesOnVectors.h"

#include "codec/HuffmanCodec.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const bool pack = (data[0] >> 2) & 1;
    // Three threads or more take the segments when unpacking.
    const unsigned threads = ((data[0] >> 3) & 1 ? 3 : 1) + data[0] % 4;
    // Packing sees the first chunks in place twice and gives them back once (they stay mapped
    // between its passes), which the vector source would count as a view not given back.
    const bool inPlace = !pack && ((data[0] >> 4) & 1);
    const bool packedFirst = (data[0] >> 5) & 1;
    const std::size_t piece = 1 + data[1] * std::size_t{5};
    std::vector<std::uint8_t> input(data + 2, data + size);
    if (!pack && packedFirst && !input.empty()) {
        if (auto packed = huffman::encodeCoded(input.data(), input.size(), {1, 0}))
            input.assign(packed->begin(), packed->end());
    }
    const std::string diff = pieces::mismatch(input, pack, threads, piece, inPlace);
    if (!diff.empty()) {
        std::fprintf(stderr, "%s in pieces on %u threads differs: %s\n", pack ? "packing" : "unpacking",
                     threads, diff.c_str());
        std::abort();
    }
    return 0;
}
