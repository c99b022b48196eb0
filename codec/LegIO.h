#pragma once

// What every way of unpacking a leg shares: the leg's input, the writer of its symbols,
// the legs' shape and the reads and copies in pieces.

#include "ByteBuffer.h"
#include "HuffmanPieces.h"
#include "HuffmanThreads.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace huffman::detail {

// Input bytes read past a leg's end: the last code that starts in it ends within them.
constexpr std::size_t kMargin = 64;

// Copies source[from, from + n) to sink[to, to + n), a piece per task.
void copyPieces(WorkerPool& pool, PieceSource& source, std::uint64_t from, PieceSink& sink, std::uint64_t to,
                std::uint64_t n);

// Reads source[from, from + n) into into, pieces on the pool's threads.
void readPieces(WorkerPool& pool, PieceSource& source, std::uint64_t from, std::uint8_t* into, std::size_t n);

// Writes one leg's symbols while the next is decoded: a thread of its own, one write at a
// time (writes into one file wait on one another in the system anyway). With one thread in all,
// the writes are made in turn instead.
class LegWriter {
public:
    LegWriter(PieceSink& sink, bool beside) : sink_(sink) {
        if (beside) {
            try {
                thread_ = std::thread([this] { serve(); });
            } catch (...) {
                // No thread to spare: written in turn.
            }
        }
    }
    LegWriter(const LegWriter&) = delete;
    LegWriter& operator=(const LegWriter&) = delete;
    ~LegWriter() {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(lock_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Whether the writes are made on a thread of their own, beside the decode.
    bool beside() const { return thread_.joinable(); }

    // Writes data[0, n) at offset to; data stays untouched until the next submit() returns.
    void submit(const std::uint8_t* data, std::size_t n, std::uint64_t to) {
        if (!thread_.joinable()) {
            if (n > 0)
                sink_.writeAt(data, n, to);
            return;
        }
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return !pending_; });
        if (error_)
            std::rethrow_exception(error_);
        data_ = data;
        n_ = n;
        to_ = to;
        pending_ = true;
        lock.unlock();
        changed_.notify_all();
    }

    // Waits for the last write; throws what any write threw.
    void drain() {
        if (!thread_.joinable())
            return;
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return !pending_; });
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ || closing_; });
            if (!pending_)
                return;
            lock.unlock();
            std::exception_ptr error;
            try {
                if (n_ > 0)
                    sink_.writeAt(data_, n_, to_);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !error_)
                error_ = error;
            pending_ = false;
            changed_.notify_all();
        }
    }

    PieceSink& sink_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool pending_ = false;
    bool closing_ = false;
    const std::uint8_t* data_ = nullptr;
    std::size_t n_ = 0;
    std::uint64_t to_ = 0;
    std::exception_ptr error_;
};

// A leg's data bits: seen in place where the source can give them, else read into a buffer.
class LegInput {
public:
    LegInput(PieceSource& source, WorkerPool& pool, ByteBuffer& buffer, std::size_t capacity,
             std::uint64_t from, std::size_t n)
        : source_(source), n_(n) {
        viewed_ = source.view(from, n);
        if (viewed_ != nullptr) {
            data_ = viewed_;
            return;
        }
        if (buffer.empty())
            buffer.resize(capacity);
        readPieces(pool, source, from, buffer.data(), n);
        data_ = buffer.data();
    }
    LegInput(const LegInput&) = delete;
    LegInput& operator=(const LegInput&) = delete;
    ~LegInput() {
        try {
            done();
        } catch (...) {
            // Only on the way out of a failure, which is reported instead.
        }
    }

    const std::uint8_t* data() const { return data_; }

    // Gives the bytes seen back; throws SourceChanged when they were not the file's (it was cut
    // short meanwhile), so that a decode of such bytes is not reported as damage.
    void done() {
        if (viewed_ != nullptr)
            source_.release(std::exchange(viewed_, nullptr), n_);
    }

private:
    PieceSource& source_;
    std::size_t n_;
    const std::uint8_t* viewed_ = nullptr;
    const std::uint8_t* data_ = nullptr;
};

// Where one leg lies in the data and how many symbols it may hold.
struct LegBounds {
    std::uint64_t a = 0;     // the leg's first byte in the data
    std::uint64_t first = 0; // its first code start, in its bits
    std::uint64_t stop = 0;  // the end of its bits
    bool last = false;       // it takes the rest of the data: its decode is exact to the end
    std::size_t bytes = 0;   // data bytes read, a margin past stop but in the last leg
    std::size_t most = 0;    // codes that can start in it at most
    std::size_t due = 0;     // symbols not yet written
    std::size_t take = 0;    // symbols it takes at most: the last leg must hold all that are due
    std::uint64_t base() const { return 8 * a; }
};

// The legs' shape, common to every way of decoding them.
struct LegPlan {
    std::size_t n = 0; // symbols of the whole result
    std::uint64_t dataBytes = 0;
    std::uint64_t safeBits = 0;
    std::uint64_t maxBits = 0;
    std::size_t capacity = 0; // output bytes a leg holds at most
    unsigned shortest = 1;
    unsigned longest = 1;
    std::size_t inCapacity = 0; // input bytes a leg reads at most

    // The bits of the leg after one that took `bits` for `made` symbols.
    std::uint64_t nextBits(std::uint64_t bits, std::size_t made, std::uint64_t current) const {
        if (made == 0)
            return current;
        return std::clamp<std::uint64_t>(bits * (capacity - 8 * kMargin - 16) / made * 7 / 8, safeBits,
                                         maxBits);
    }

    // The leg of about legBits from data bit pos on, done symbols in. A leg whose
    // margin would reach the end of the data takes the rest.
    LegBounds bounds(std::uint64_t pos, std::size_t done, std::uint64_t legBits) const {
        LegBounds w;
        w.a = pos / 8;
        w.first = pos % 8;
        const std::uint64_t want = w.first + legBits;
        w.last = w.a + (want + 7) / 8 + kMargin >= dataBytes;
        w.stop = w.last ? dataBytes * 8 - 8 * w.a : want;
        w.bytes = static_cast<std::size_t>(w.last ? dataBytes - w.a : (w.stop + 7) / 8 + kMargin);
        w.most = static_cast<std::size_t>((w.stop - w.first) / shortest + 1);
        w.due = n - done;
        w.take = std::min({w.due, w.most, capacity});
        return w;
    }
};

} // namespace huffman::detail
