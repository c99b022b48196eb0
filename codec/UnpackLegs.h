#pragma once

// The ways of unpacking a stream leg by leg, chosen by unpackPieces (DecodePieces.cpp).

#include "Decoder.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"
#include "LegIO.h"

#include <cstddef>
#include <cstdint>

namespace huffman::detail {

// One leg of a normal code on one thread: lanes as far as the data allows, then the single
// chain, which in the last leg decodes every code that is due and elsewhere only as many as
// surely end within the bytes read, so that a failure it meets is a failure.
std::size_t decodeAlone(const Decoder& d, const std::uint8_t* data, std::size_t bytes, std::uint64_t base,
                        std::uint64_t first, bool last, std::uint8_t* out, std::size_t outSize, bool lanes,
                        unsigned longest, std::uint64_t& end, std::uint8_t& x);

// What the classes of the strategies keep of their job: the code, the source and where the data
// bits start in it, the sink, the threads and the legs' shape.
class UnpackBase {
protected:
    UnpackBase(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
               WorkerPool& pool, const LegPlan& plan)
        : d_(d), source_(source), dataStart_(dataStart), sink_(sink), pool_(pool), plan_(plan) {}

    const Decoder& d_;
    PieceSource& source_;
    std::uint64_t dataStart_;
    PieceSink& sink_;
    WorkerPool& pool_;
    const LegPlan& plan_;
};

// How unpackInTurn decodes its legs.
struct InTurn {
    bool shared = false; // a byte-wise code, each leg shared out over the threads
    bool lanes = false;  // a normal code on one thread: lanes, then the single chain
    unsigned threads = 1;
    ShareOut share;
};

// Each leg decoded in turn, on one thread (lanes or the single chain) or, for a byte-wise
// code, on every thread, while the leg before is written.
std::uint8_t unpackInTurn(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
                          WorkerPool& pool, const LegPlan& plan, const InTurn& how);

// Unpacks a normal code that is not byte-wise on two threads, each leg cut in two halves,
// one a thread (UnpackOnTwo.cpp).
std::uint8_t unpackOnTwo(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
                         WorkerPool& pool, const LegPlan& plan, std::uint64_t splitMinBits);

// Three threads or more, a normal code that is not byte-wise: a leg's segments are decoded
// while the next leg's are counted, in one batch of tasks, so that the threads wait for one
// another once a leg. A leg holding more symbols than fit is counted again at
// the safe size before any of it is decoded. Each leg is written while the next is decoded.
std::uint8_t unpackShared(const Decoder& d, PieceSource& source, std::uint64_t dataStart, PieceSink& sink,
                          WorkerPool& pool, const LegPlan& plan, unsigned threads);

} // namespace huffman::detail
