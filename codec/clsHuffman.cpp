/*
 * Checks a caller's buffer, runs the codec on it and reports where the result went. The four
 * public methods funnel into encodeChecked and decodeChecked, which pass a Recorded wrapper to the
 * codec so that a nonzero return means bytes at the caller's place and 0 means the buffer holds
 * the outcome. Input that encodeCoded declines is stored behind a short identification instead.
 * Also kept here are the error type's constructor, the process-wide switch that turns BMI2 off,
 * and a huge-page hint.
 */
#include "clsHuffman.h"

#include "HuffmanCodec.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <utility>

// The base is initialised before the members, so description is copied into runtime_error before
// the last initialiser moves it away.
HuffmanError::HuffmanError(std::int32_t number, std::string source, std::string description)
    : std::runtime_error(description), number_(number), source_(std::move(source)),
      description_(std::move(description)) {}

namespace huffman {

void fail(const char* source, const char* description) {
    throw HuffmanError(kHuffmanErrorNumber, source, description);
}

namespace {
std::atomic<bool> baselineOnly{false};
}

bool useBmi2() {
#if defined(ZORVIX_HUFFMAN_BMI2)
    // The CPU is probed once, on the first call. baselineOnly is read on every call, so flipping
    // it affects later calls.
    static const bool cpuHasBmi2 = __builtin_cpu_supports("bmi2");
    return cpuHasBmi2 && !baselineOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void setBaselineOnly(bool on) {
    baselineOnly.store(on, std::memory_order_relaxed);
}

void adviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    // Rounds the start up and the end down to whole huge pages. With begin 0x300000 and 0x500000
    // bytes, first is 0x400000 and last 0x800000, so 4 MiB are advised.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    // A range holding no whole huge page gives last <= first, and the unsigned difference could
    // wrap.
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // only a hint
#endif
}

} // namespace huffman

using namespace huffman;

namespace {

// Notes how many bytes the codec put at the caller's place.
class Recorded final : public OutputPlace {
public:
    explicit Recorded(OutputPlace* place) : place_(place) {}
    std::uint8_t* reserve(std::size_t bytes, std::size_t slack) override {
        std::uint8_t* room = place_ != nullptr ? place_->reserve(bytes, slack) : nullptr;
        if (room != nullptr)
            placed_ = bytes;
        return room;
    }
    std::size_t placed() const { return placed_; }
    // Without a place the codec must get null, not a wrapper that refuses every request.
    OutputPlace* orNull() { return place_ != nullptr ? this : nullptr; }

private:
    OutputPlace* place_;
    std::size_t placed_ = 0;
};

// Where the place took the stream, the number of its bytes; else 0 and the stream is in buffer.
std::size_t encodeInPlace(ByteBuffer& buffer, std::size_t length, unsigned threads, OutputPlace* place) {
    if (length > 0) {
        Recorded recorded(place);
        if (auto coded = encodeCoded(buffer.data(), length, {threads, 0}, recorded.orNull())) {
            // Tested before the swap, because a stream at the place must leave buffer as it was.
            if (recorded.placed() != 0)
                return recorded.placed();
            buffer.swap(*coded);
            return 0;
        }
    }
    const std::uint8_t id[kIdSize] = {kIdByte0, kIdByte1, kIdStored, kIdByte3};
    if (buffer.capacity() >= length + kIdSize) {
        // In place: neither step can reallocate, so neither can fail half way.
        buffer.resize(length);
        buffer.insert(buffer.begin(), id, id + kIdSize);
        return 0;
    }
    // Built aside and swapped in last, so a failed allocation leaves buffer unchanged.
    ByteBuffer stored(length + kIdSize);
    std::memcpy(stored.data(), id, kIdSize);
    // An empty buffer may have a null data(), which memcpy must not be given even for zero bytes.
    if (length > 0)
        std::memcpy(stored.data() + kIdSize, buffer.data(), length);
    buffer.swap(stored);
    return 0;
}

std::size_t encodeChecked(ByteBuffer& buffer, std::size_t length, unsigned threads, OutputPlace* place) {
    if (length > kMaxInputLength)
        fail(kEncodeSource, kTooLargeDescription);
    if (length > buffer.size())
        fail(kEncodeSource, kLengthBeyondBufferDescription);
    try {
        return encodeInPlace(buffer, length, threads, place);
    } catch (const std::bad_alloc&) {
        // Only bad_alloc is translated; a HuffmanError from below passes through as it is.
        fail(kEncodeSource, kPackOutOfMemoryDescription);
    }
}

std::size_t decodeChecked(ByteBuffer& buffer, std::size_t length, unsigned threads, OutputPlace* place) {
    if (length > buffer.size())
        fail(kDecodeSource, kLengthBeyondBufferDescription);
    if (length < kIdSize)
        fail(kDecodeSource, kShortHeaderDescription);
    const std::uint8_t* s = buffer.data();
    if (s[0] == kIdByte0 && s[1] == kIdByte1 && s[3] == kIdByte3) {
        if (s[kIdKindOffset] == kIdStored) {
            // Source and target overlap, hence memmove. Shrinking comes afterwards, since resizing
            // first would cut off the tail still to be moved.
            std::memmove(buffer.data(), s + kIdSize, length - kIdSize);
            buffer.resize(length - kIdSize);
            return 0;
        }
        if (s[kIdKindOffset] != kIdCoded)
            fail(kIdentificationSource, kIdentificationDescription);
    }
    // Anything else is read as a coded stream, whose checks catch the damage.
    Recorded recorded(place);
    // s points into buffer, so buffer must stay untouched until this returns.
    auto unpacked = decodeCoded(s, length, {threads, 0}, recorded.orNull());
    // decodeCoded returns an engaged but empty buffer when the place took the bytes; swapping
    // first would wipe the caller's stream.
    if (recorded.placed() != 0)
        return recorded.placed();
    if (unpacked)
        buffer.swap(*unpacked);
    return 0;
}

} // namespace

void clsHuffman::EncodeByte(ByteBuffer& ByteArray, std::size_t ByteLen) {
    encodeChecked(ByteArray, ByteLen, threads_, nullptr);
}

void clsHuffman::DecodeByte(ByteBuffer& ByteArray, std::size_t ByteLen) {
    decodeChecked(ByteArray, ByteLen, threads_, nullptr);
}

std::size_t clsHuffman::EncodeInto(ByteBuffer& ByteArray, std::size_t ByteLen, OutputPlace& place) {
    return encodeChecked(ByteArray, ByteLen, threads_, &place);
}

std::size_t clsHuffman::DecodeInto(ByteBuffer& ByteArray, std::size_t ByteLen, OutputPlace& place) {
    return decodeChecked(ByteArray, ByteLen, threads_, &place);
}
