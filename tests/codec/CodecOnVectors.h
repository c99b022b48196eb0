#pragma once

// clsHuffman on plain zero-initialising vectors, which the tests build bit by bit: copied into
// the codec's buffer type and back, also when the codec throws, so that a test still sees what
// a failing call left in the buffer.

#include "codec/clsHuffman.h"

#include <vector>

namespace codec {

template <class Call> void onBuffer(std::vector<std::uint8_t>& bytes, const Call& call) {
    ByteBuffer buffer(bytes.begin(), bytes.end());
    try {
        call(buffer);
    } catch (...) {
        bytes.assign(buffer.begin(), buffer.end());
        throw;
    }
    bytes.assign(buffer.begin(), buffer.end());
}

inline void encode(std::vector<std::uint8_t>& bytes, std::size_t length, unsigned threads = 0) {
    onBuffer(bytes, [&](ByteBuffer& b) { clsHuffman(threads).EncodeByte(b, length); });
}

inline void decode(std::vector<std::uint8_t>& bytes, std::size_t length, unsigned threads = 0) {
    onBuffer(bytes, [&](ByteBuffer& b) { clsHuffman(threads).DecodeByte(b, length); });
}

} // namespace codec
