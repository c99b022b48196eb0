/*
 * Does the same packing or unpacking twice, on a whole buffer with one thread and then in pieces,
 * and reports the first difference. mismatch() drives it: the source hands out ranges of the input
 * and counts the views it lends, the sink collects the output and counts the writes to each byte.
 * A mutex guards the counting, since pieces may come from several threads. A HuffmanError becomes
 * text to compare; other exceptions reach the caller.
 */
#pragma once

// The codec in pieces, on vectors standing in for files, against the codec on whole buffers: the
// same bytes or the same failure. The sink checks that the pieces cover the result once each.

#include "CodecOnVectors.h"

#include "codec/HuffmanPieces.h"

#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace pieces {

using Bytes = std::vector<std::uint8_t>;

// inPlace: the bytes are also seen in place, as a mapped file gives them.
class VectorSource final : public huffman::PieceSource {
public:
    explicit VectorSource(const Bytes& bytes, bool inPlace = false) : bytes_(bytes), inPlace_(inPlace) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void readAt(std::uint8_t* into, std::size_t n, std::uint64_t offset) override {
        if (offset + n > bytes_.size())
            throw huffman::SourceChanged();
        // An empty vector may have a null data(), which memcpy must not be given even for no
        // bytes.
        if (n > 0)
            std::memcpy(into, bytes_.data() + offset, n);
    }
    const std::uint8_t* view(std::uint64_t offset, std::size_t n) override {
        // A refused view is not counted, so it must not be released either.
        if (!inPlace_ || offset + n > bytes_.size())
            return nullptr;
        const std::lock_guard<std::mutex> lock(lock_);
        ++views_;
        return bytes_.data() + offset;
    }
    void release(const std::uint8_t* at, std::size_t n) override {
        const std::lock_guard<std::mutex> lock(lock_);
        // A range outside the vector cannot be a view. The flag stays set, so later calls cannot
        // hide it.
        if (at < bytes_.data() || at + n > bytes_.data() + bytes_.size())
            badRelease_ = true;
        --views_;
    }
    // Every view given back once, and only views.
    bool viewsReleased() const { return views_ == 0 && !badRelease_; }

private:
    // Held by reference: the vector must outlive the source and must not reallocate while views
    // are out.
    const Bytes& bytes_;
    bool inPlace_;
    std::mutex lock_;
    int views_ = 0;
    bool badRelease_ = false;
};

class VectorSink final : public huffman::PieceSink {
public:
    void begin(std::uint64_t size) override {
        const std::lock_guard<std::mutex> lock(lock_);
        ++begun;
        bytes.assign(size, 0);
        written.assign(size, 0);
    }
    void writeAt(const std::uint8_t* data, std::size_t n, std::uint64_t offset) override {
        const std::lock_guard<std::mutex> lock(lock_);
        // Flagged, not thrown, so that the run goes on and coveredOnce() tells of it. Data written
        // before begin() ends here too, as bytes is still empty.
        if (offset + n > bytes.size()) {
            outside = true;
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            bytes[offset + i] = data[i];
            ++written[offset + i];
        }
    }
    // Every byte written exactly once.
    bool coveredOnce() const {
        // bytes starts as zeros, so a piece of zeros that was never written would compare equal;
        // its count of 0 gives it away, as a 2 does for a piece written twice.
        for (const std::uint8_t w : written)
            if (w != 1)
                return false;
        // An empty result has no counts to check, but begin() must still have come once.
        return !outside && begun == 1;
    }

    Bytes bytes;
    Bytes written;
    bool outside = false;
    int begun = 0;

private:
    std::mutex lock_;
};

struct Outcome {
    bool ok = false;
    Bytes bytes;
    std::string failure; // source: description
};

inline std::string describe(const HuffmanError& e) {
    return e.source() + ": " + e.description();
}

inline Outcome whole(const Bytes& input, bool pack) {
    Outcome o;
    // The codec works in place, so it gets a copy. On failure o.bytes stays empty.
    Bytes b = input;
    try {
        if (pack)
            codec::encode(b, b.size(), 1);
        else
            codec::decode(b, b.size(), 1);
        o.ok = true;
        o.bytes = b;
    } catch (const HuffmanError& e) {
        o.failure = describe(e);
    }
    return o;
}

// "" when the pieces give what the whole buffer gives, else what differs.
inline std::string mismatch(const Bytes& input, bool pack, unsigned threads, std::size_t piece,
                            bool inPlace = false, std::size_t threadInput = 0) {
    const Outcome expected = whole(input, pack);
    VectorSource source(input, inPlace);
    VectorSink sink;
    Outcome got;
    std::uint64_t size = 0;
    try {
        // piece sets chunk for packing and leg for unpacking; the other keeps its default.
        huffman::PieceSizes sizes;
        (pack ? sizes.chunk : sizes.leg) = piece;
        sizes.threadInput = threadInput;
        size = pack ? huffman::packPieces(source, sink, threads, sizes)
                    : huffman::unpackPieces(source, sink, threads, sizes);
        got.ok = true;
        got.bytes = sink.bytes;
    } catch (const HuffmanError& e) {
        got.failure = describe(e);
    }
    // Bytes and coverage are compared only after success, but views must be given back after a
    // failure too.
    std::ostringstream why;
    if (expected.ok != got.ok || expected.failure != got.failure)
        why << "whole: " << (expected.ok ? "ok" : expected.failure)
            << ", pieces: " << (got.ok ? "ok" : got.failure);
    else if (got.ok && (got.bytes != expected.bytes || size != got.bytes.size()))
        why << "bytes differ (" << got.bytes.size() << " against " << expected.bytes.size() << ")";
    else if (got.ok && !sink.coveredOnce())
        why << "the pieces do not cover the result once each";
    else if (!source.viewsReleased())
        why << "the bytes seen in place were not given back once each";
    return why.str();
}

} // namespace pieces
