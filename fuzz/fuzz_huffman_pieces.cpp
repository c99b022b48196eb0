// Packing and unpacking in pieces, as large files are, against the codec on whole buffers: the
// same bytes or the same failure. The first byte chooses the thread count, the direction,
// whether the sink gives room for the result and whether the source is seen in place; the
// second the chunk or leg size and the third the part of the room settled at a time (small,
// so that short inputs cross many of them). Unpacking takes the rest as a stream, or its packed
// form.

#include "PiecesOnVectors.h"

#include "codec/HuffmanCodec.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const bool pack = (data[0] >> 2) & 1;
    const bool room = (data[0] >> 3) & 1;
    // The room the sink gives is for the whole result, as packing takes it; unpacking writes its
    // legs whatever the sink gives, on any number of threads.
    const unsigned threads = (room && !pack ? 3 : 1) + data[0] % 4;
    // Packing sees the first chunks in place twice and gives them back once (they stay mapped
    // between its passes), which the vector source would count as a view not given back.
    const bool inPlace = !pack && ((data[0] >> 4) & 1);
    const bool packedFirst = (data[0] >> 5) & 1;
    const std::size_t piece = 1 + data[1] * std::size_t{5};
    const std::size_t part = 1 + data[2] * std::size_t{7};
    std::vector<std::uint8_t> input(data + 3, data + size);
    if (!pack && packedFirst && !input.empty()) {
        if (auto packed = huffman::encodeCoded(input.data(), input.size(), {1, 0}))
            input.assign(packed->begin(), packed->end());
    }
    std::string diff;
    if (room) {
        bool roomUsed = false;
        diff = pieces::mismatchInRoom(input, pack, threads, piece, part, roomUsed);
    } else {
        diff = pieces::mismatch(input, pack, threads, piece, inPlace);
    }
    if (!diff.empty()) {
        std::fprintf(stderr, "%s in pieces on %u threads differs: %s\n", pack ? "packing" : "unpacking",
                     threads, diff.c_str());
        std::abort();
    }
    return 0;
}
