// The threaded codec against the single-thread one. The first byte chooses the thread count and
// which of the comparisons runs, the second the chunk, segment or lane size (small, so that
// short inputs cross many boundaries); the rest is packed on threads (same bytes), or unpacked
// as a stream on threads or in lanes on one (same bytes or same failure as one chain), or its
// packed form unpacked one of those ways. One comparison an input, on a few threads, keeps an
// input cheap: starting threads is most of what it costs.

#include "HuffmanDifferential.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const unsigned threads = 2 + data[0] % 3;
    const unsigned check = (data[0] / 3) % 5;
    const std::size_t piece = 1 + data[1] * std::size_t{3};
    const std::vector<std::uint8_t> payload(data + 2, data + size);
    if (check == 0) {
        if (!differential::parallelEncodeAgrees(payload, {threads, piece})) {
            std::fprintf(stderr, "packing on %u threads differs from one thread\n", threads);
            std::abort();
        }
        return 0;
    }
    // Unpacking on threads (checks 1 and 3) or in lanes on one (2 and 4), of the payload itself
    // as a stream (1 and 2) or of its packed form (3 and 4).
    const huffman::Parallelism how{check % 2 == 1 ? threads : 1u, piece};
    std::string diff;
    if (check <= 2) {
        diff = differential::parallelMismatch(payload, how);
    } else if (!payload.empty()) {
        if (auto packed = huffman::encodeCoded(payload.data(), payload.size(), {1, 0}))
            diff = differential::parallelMismatch(std::vector<std::uint8_t>(packed->begin(), packed->end()),
                                                  how);
    }
    if (!diff.empty()) {
        std::fprintf(stderr, "unpacking on threads differs: %s\n", diff.c_str());
        std::abort();
    }
    return 0;
}
