// The threaded codec against the single-thread one. The first two bytes choose the thread count
// and the chunk, segment or lane size (small, so that short inputs cross many boundaries); the
// rest is packed on threads (same bytes), unpacked as a stream on threads and in lanes on one
// (same bytes or same failure as one chain), and its packed form unpacked the same ways.

#include "HuffmanDifferential.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const unsigned threads = 2 + data[0] % 15;
    const std::size_t piece = 1 + data[1] * std::size_t{3};
    const std::vector<std::uint8_t> payload(data + 2, data + size);
    if (!differential::parallelEncodeAgrees(payload, {threads, piece})) {
        std::fprintf(stderr, "packing on %u threads differs from one thread\n", threads);
        std::abort();
    }
    std::string diff = differential::parallelMismatch(payload, {threads, piece});
    if (diff.empty())
        diff = differential::parallelMismatch(payload, {1, piece}); // one thread, in lanes
    if (diff.empty() && !payload.empty()) {
        if (auto packed = huffman::encodeCoded(payload.data(), payload.size(), {1, 0})) {
            const std::vector<std::uint8_t> stream(packed->begin(), packed->end());
            diff = differential::parallelMismatch(stream, {threads, piece});
            if (diff.empty())
                diff = differential::parallelMismatch(stream, {1, piece});
        }
    }
    if (!diff.empty()) {
        std::fprintf(stderr, "unpacking on threads differs: %s\n", diff.c_str());
        std::abort();
    }
    return 0;
}
