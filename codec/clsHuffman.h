#pragma once

// Static Huffman codec of the packed files (.pqz). Plain C++ on byte buffers, no Qt; the stream
// layout is described in FORMAT.md beside this file.

#include "ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// Every codec failure: number kHuffmanErrorNumber, the routine that raised it, and a description
// that the windows show as it is (what() returns the description).
class HuffmanError : public std::runtime_error {
public:
    HuffmanError(std::int32_t number, std::string source, std::string description);

    std::int32_t number() const noexcept { return number_; }
    const std::string& source() const noexcept { return source_; }
    const std::string& description() const noexcept { return description_; }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
};

inline constexpr std::int32_t kHuffmanErrorNumber = static_cast<std::int32_t>(0x80040000);

class clsHuffman {
public:
    // threads: how many threads one call may use; 0 is every core, 1 the single-thread path.
    // The packed and unpacked bytes and the failures are the same for every count.
    explicit clsHuffman(unsigned threads = 0) : threads_(threads) {}

    // Packs the first ByteLen bytes of ByteArray and replaces the whole vector by the packed
    // stream. Refuses (HuffmanError) a ByteLen above the vector's size or of 2^31 or more, which
    // the stream's 32-bit length field cannot describe. On any failure ByteArray is unchanged.
    void EncodeByte(ByteBuffer& ByteArray, std::size_t ByteLen);

    // Unpacks the stream held in the first ByteLen bytes of ByteArray and replaces the whole
    // vector by the unpacked bytes. A malformed, damaged or foreign stream raises HuffmanError
    // and leaves ByteArray unchanged. Bytes after the end of the data are ignored.
    void DecodeByte(ByteBuffer& ByteArray, std::size_t ByteLen);

    // As EncodeByte and DecodeByte, but a result whose size is known before it is made (a coded
    // stream, the N bytes of one) goes to place where it gives room: the number of bytes put
    // there is returned and ByteArray is left as it was. 0: the result is in ByteArray, as the
    // two above leave it. The bytes and the failures are the same either way.
    std::size_t EncodeInto(ByteBuffer& ByteArray, std::size_t ByteLen, huffman::OutputPlace& place);
    std::size_t DecodeInto(ByteBuffer& ByteArray, std::size_t ByteLen, huffman::OutputPlace& place);

private:
    unsigned threads_;
};
