/*
 * Replaces the contents of a caller's buffer with their packed or unpacked form. EncodeByte checks
 * the length and takes the coded form when encodeCoded yields one, otherwise the stored form,
 * which is the identification followed by the plain bytes. DecodeByte tells the two apart by the
 * kind byte. Two process-wide helpers also live here, for choosing BMI2 code and for asking for
 * huge pages.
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

// The base class is initialised first, so it copies description before the last initialiser moves
// the string away.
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

// The processor is asked once, but the flag is read on each call, so setBaselineOnly also affects
// calls made after the first. Relaxed order is enough because the flag announces no other data.
bool useBmi2() {
#if defined(ZORVIX_HUFFMAN_BMI2)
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
    // Rounds the start up and the end down to 2 MiB borders, so the advice covers only whole huge
    // pages inside the block. A block from 3 MiB to 8 MiB gives 4 to 8 MiB; one that contains no
    // whole page gives none.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // only a hint
#endif
}

} // namespace huffman

using namespace huffman;

namespace {

// Length 0 skips the coder and yields a stored stream of the identification alone.
void encodeInPlace(ByteBuffer& buffer, std::size_t length, unsigned threads) {
    if (length > 0) {
        if (auto coded = encodeCoded(buffer.data(), length, {threads, 0})) {
            buffer.swap(*coded);
            return;
        }
    }
    const std::uint8_t id[kIdSize] = {kIdByte0, kIdByte1, kIdStored, kIdByte3};
    if (buffer.capacity() >= length + kIdSize) {
        // In place: neither step can reallocate, so neither can fail half way.
        buffer.resize(length);
        // The resize before this drops bytes beyond length, which would otherwise end up in the
        // stream; the insert then shifts the data up by kIdSize.
        buffer.insert(buffer.begin(), id, id + kIdSize);
        return;
    }
    // The copy is complete before the swap, so running out of memory here leaves the caller's
    // buffer unchanged.
    ByteBuffer stored(length + kIdSize);
    std::memcpy(stored.data(), id, kIdSize);
    if (length > 0)
        std::memcpy(stored.data() + kIdSize, buffer.data(), length);
    buffer.swap(stored);
}

} // namespace

// ByteLen may be smaller than the buffer; the rest is not packed and is gone afterwards. Memory
// exhaustion leaves as a HuffmanError like the other refusals.
void clsHuffman::EncodeByte(ByteBuffer& ByteArray, std::size_t ByteLen) {
    if (ByteLen > kMaxInputLength)
        fail(kEncodeSource, kTooLargeDescription);
    if (ByteLen > ByteArray.size())
        fail(kEncodeSource, kLengthBeyondBufferDescription);
    try {
        encodeInPlace(ByteArray, ByteLen, threads_);
    } catch (const std::bad_alloc&) {
        fail(kEncodeSource, kPackOutOfMemoryDescription);
    }
}

void clsHuffman::DecodeByte(ByteBuffer& ByteArray, std::size_t ByteLen) {
    if (ByteLen > ByteArray.size())
        fail(kDecodeSource, kLengthBeyondBufferDescription);
    if (ByteLen < kIdSize)
        fail(kDecodeSource, kShortHeaderDescription);
    const std::uint8_t* s = ByteArray.data();
    // With the three fixed bytes in place the kind byte decides: stored is unwrapped here, coded
    // goes on to decodeCoded, and another value is refused.
    if (s[0] == kIdByte0 && s[1] == kIdByte1 && s[3] == kIdByte3) {
        if (s[kIdKindOffset] == kIdStored) {
            // Source and destination overlap, shifted by kIdSize, so memmove is required. The
            // resize only shrinks, and the plain bytes stay in the same storage.
            std::memmove(ByteArray.data(), s + kIdSize, ByteLen - kIdSize);
            ByteArray.resize(ByteLen - kIdSize);
            return;
        }
        if (s[kIdKindOffset] != kIdCoded)
            fail(kIdentificationSource, kIdentificationDescription);
    }
    // Anything else is read as a coded stream, whose checks catch the damage.
    if (auto unpacked = decodeCoded(s, ByteLen, {threads_, 0}))
        ByteArray.swap(*unpacked);
}
