// Arbitrary bytes as input to pack: the stream must be byte for byte the reference encoder's,
// and unpacking it must give the input back.

#include "HuffmanReference.h"

#include "codec/clsHuffman.h"
#include "CodecOnVectors.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    std::vector<std::uint8_t> buffer = input;
    codec::encode(buffer, buffer.size());
    if (buffer != reference::encode(input)) {
        std::fprintf(stderr, "packed stream differs from the reference encoder's\n");
        std::abort();
    }
    codec::decode(buffer, buffer.size());
    if (buffer != input) {
        std::fprintf(stderr, "unpacking did not give the input back\n");
        std::abort();
    }
    return 0;
}
