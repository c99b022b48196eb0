#pragma once

// The codec's byte buffer: a std::vector of bytes whose resize leaves new bytes uninitialised,
// so that a fresh output buffer is first touched by the threads that fill it, not zero-filled
// by one. Large buffers are aligned to 2 MiB and asked to be backed by huge pages where the
// system offers them: faulting in a fresh 64 MiB buffer page by page costs as much as coding it.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace huffman {

void adviseHugePages(void* p, std::size_t bytes);

template <class T> class UninitialisedAllocator {
public:
    using value_type = T;

    static constexpr std::size_t kLargeBlock = std::size_t{4} << 20;
    static constexpr std::size_t kLargeAlignment = std::size_t{2} << 20;

    UninitialisedAllocator() noexcept = default;
    template <class U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock)
            return static_cast<T*>(::operator new(bytes));
        void* p = ::operator new (bytes, std::align_val_t{kLargeAlignment});
        adviseHugePages(p, bytes);
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock)
            ::operator delete(p);
        else
            ::operator delete (p, std::align_val_t{kLargeAlignment});
    }

    // Default-initialisation: no value is written into a new element.
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const UninitialisedAllocator<U>&) const noexcept { return true; }
};

using ByteBuffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Where a caller wants the codec's result once its exact size is known, instead of a buffer of
// the codec's own: a file's own pages, so that the result is not copied once more.
class OutputPlace {
public:
    // Room for `bytes` bytes of result and `slack` bytes after them that the codec may overwrite
    // and that are not part of the result; nullptr lets the codec use a buffer of its own.
    virtual std::uint8_t* reserve(std::size_t bytes, std::size_t slack) = 0;

protected:
    ~OutputPlace() = default;
};

} // namespace huffman

using huffman::ByteBuffer;
