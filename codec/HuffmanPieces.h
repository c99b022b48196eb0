#pragma once

// Packing and unpacking in pieces: the input read at offsets and the result written at offsets,
// a leg at a time, so that memory stays bounded whatever the size. The bytes written and the
// failures raised are those of clsHuffman::EncodeByte and DecodeByte on the whole input.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace huffman {

// An input that can be read at any offset, by several threads at once (a regular file).
class PieceSource {
public:
    virtual std::uint64_t size() const = 0;
    // Fills into[0, n) with the bytes from offset on. Throws when they cannot be read, and
    // SourceChanged when fewer are there than size() said.
    virtual void readAt(std::uint8_t* into, std::size_t n, std::uint64_t offset) = 0;

    // Where the source can give them, the bytes [offset, offset + n) to be read in place instead
    // of copied, else nullptr and readAt() is used. release() gives them back, and throws
    // SourceChanged when they were not what the source held (it was cut short meanwhile).
    virtual const std::uint8_t* view(std::uint64_t offset, std::size_t n) {
        (void)offset;
        (void)n;
        return nullptr;
    }
    virtual void release(const std::uint8_t* at, std::size_t n) {
        (void)at;
        (void)n;
    }

protected:
    ~PieceSource() = default;
};

// Where the result goes: begin() once with its size, then pieces at their offsets, from several
// threads at once and in any order; together they cover [0, size) once each.
class PieceSink {
public:
    virtual void begin(std::uint64_t size) = 0;
    virtual void writeAt(const std::uint8_t* data, std::size_t n, std::uint64_t offset) = 0;

protected:
    ~PieceSink() = default;
};

// Packing reads its input twice (counts, then codes); an input whose content changed in between
// is reported thus, and nothing written so far is a valid stream.
class SourceChanged : public std::runtime_error {
public:
    SourceChanged() : std::runtime_error("the input changed while it was read") {}
};

// How large the pieces are; 0 lets the codec choose. Tests choose small ones, so that short
// inputs cross many legs.
struct PieceSizes {
    std::size_t chunk = 0; // packing: input bytes counted and coded as one chunk
    std::size_t leg = 0;   // unpacking: output bytes per leg at most
    // unpacking: input bytes each thread is started for, so that a small input starts no more
    // threads than it can use (1 for every thread asked for; 0 lets the codec choose, and keeps
    // every thread where the leg is chosen)
    std::size_t threadInput = 0;
};

// The packed stream of the whole source, written to sink; its size is returned. The source
// holds at most 2^31 - 1 bytes (HuffmanError beyond). threads 0 is every core.
std::uint64_t packPieces(PieceSource& source, PieceSink& sink, unsigned threads, PieceSizes sizes = {});

// The unpacked bytes of the stream in source, written to sink; their number is returned.
// HuffmanError as DecodeByte raises it; sink may then hold any of the result's bytes.
std::uint64_t unpackPieces(PieceSource& source, PieceSink& sink, unsigned threads, PieceSizes sizes = {});

} // namespace huffman
