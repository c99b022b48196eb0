#pragma once

// The codec's inner steps, apart from the clsHuffman wrapper so that the tests can check them
// one by one. Outside the codec only for its tests, benchmarks and fuzz targets, and for the
// pack job's early look at a stream's first symbols (decodeCoded).

#include "ByteBuffer.h"
#include "HuffmanFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace huffman {

// One byte value's code. Bit i of the code, counted from the root, is bit i % 64 of
// words[i / 64]; bits at and above length are zero.
struct Code {
    std::uint8_t length = 0;
    std::array<std::uint64_t, 4> words{};

    int bit(int i) const { return static_cast<int>((words[i / 64] >> (i % 64)) & 1u); }
};
using CodeTable = std::array<Code, kSymbols>;
using Histogram = std::array<std::uint64_t, kSymbols>;

[[noreturn]] void fail(const char* source, const char* description);

// How one call shares its work out. threads 0 is every core, 1 the single-thread path. unit is
// the input bytes per chunk when packing, and when unpacking the data bits per segment on
// several threads or per lane on one; 0 lets the codec choose, and then short inputs stay on one
// thread and one chain. lanes false keeps unpacking on one chain of lookups (the plain decoder,
// which tests compare against). The result is the same for every setting: tests set small
// units so that short inputs cross many of their boundaries.
struct Parallelism {
    unsigned threads = 0;
    std::size_t unit = 0;
    bool lanes = true;
};

// The hot loops shift by variable amounts all the time; they are compiled a second time for
// x86-64 CPUs with BMI2 (shifts by any register) and that variant runs where the CPU has it.
// setBaselineOnly(true) makes the baseline variant run everywhere, so that tests cover both.
bool useBmi2();
void setBaselineOnly(bool on);

Histogram countBytes(const std::uint8_t* data, std::size_t size);

// The code tree of the merge rule (two lightest parentless nodes, first met wins a tie, pick A
// under bit 0) and the codes read off it, zero branch first. A single value gets length 0.
CodeTable buildCodes(const Histogram& counts);

// Writes the codes of data[0, size) one after another, least significant bit first, from out
// on. Returns one past the last byte that holds a bit (that byte is padded with zero bits).
// Eight bytes past the returned end may be written with zeros: the caller leaves room. dataBits,
// the number of bits written, chooses the writer.
std::uint8_t* writeCodedData(std::uint8_t* out, const std::uint8_t* data, std::size_t size,
                             const CodeTable& codes, std::uint64_t dataBits);

// The coded form of data[0, size), or nothing when the stored form is due (one distinct value,
// or data bits longer than the input). size is at most kMaxInputLength. Where place gives room,
// the stream is written there and the buffer returned is empty (a coded stream never is).
std::optional<ByteBuffer> encodeCoded(const std::uint8_t* data, std::size_t size, Parallelism how = {},
                                      OutputPlace* place = nullptr);

// Unpacks a coded-form stream of the given size (4 or more; the identification bytes are not
// looked at). Nothing when the stream's N is 0. Throws HuffmanError for a malformed stream or a
// checksum mismatch. Several threads are used only for a complete code whose every symbol sits
// on a leaf; every failure is decided by the single-thread decoder. Where place gives room once
// the stream's checks allow reserving N bytes, they are written there and the buffer returned is
// empty; a failure after that leaves the place holding partial bytes.
std::optional<ByteBuffer> decodeCoded(const std::uint8_t* stream, std::size_t size, Parallelism how = {},
                                      OutputPlace* place = nullptr);

// How many decodes so far the threads finished themselves (the rest fell to one thread), so
// that tests can tell the two paths apart.
std::uint64_t decodesFinishedOnThreads();
// The same for decodes that one thread finished in interleaved lanes.
std::uint64_t decodesFinishedInLanes();

} // namespace huffman
