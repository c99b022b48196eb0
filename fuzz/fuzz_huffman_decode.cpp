// Arbitrary bytes as a packed stream: DecodeByte must not crash, read out of bounds or reserve
// more than the stream can yield (smoke.sh caps malloc), and must agree with the reference
// tree walk on every outcome.

#include "HuffmanDifferential.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> stream(data, data + size);
    const std::string diff = differential::mismatch(stream);
    if (!diff.empty()) {
        std::fprintf(stderr, "decoder and reference differ: %s\n", diff.c_str());
        std::abort();
    }
    return 0;
}
