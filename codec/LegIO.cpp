#include "LegIO.h"

#include <atomic>
#include <vector>

namespace huffman::detail {

namespace {

constexpr std::size_t kPiece = std::size_t{256} << 10; // bytes read by one task

} // namespace

// Copies source[from, from + n) to sink[to, to + n), a piece per task.
void copyPieces(WorkerPool& pool, PieceSource& source, std::uint64_t from, PieceSink& sink, std::uint64_t to,
                std::uint64_t n) {
    const std::size_t pieces = static_cast<std::size_t>((n + kPiece - 1) / kPiece);
    std::vector<ByteBuffer> buffers(pool.threads());
    std::atomic<std::size_t> next{0};
    pool.run(pool.threads(), [&](std::size_t slot) {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            const std::uint64_t at = std::uint64_t{i} * kPiece;
            const auto m = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, n - at));
            buffers[slot].resize(m);
            source.readAt(buffers[slot].data(), m, from + at);
            sink.writeAt(buffers[slot].data(), m, to + at);
        }
    });
}

// Reads source[from, from + n) into into, pieces on the pool's threads.
void readPieces(WorkerPool& pool, PieceSource& source, std::uint64_t from, std::uint8_t* into,
                std::size_t n) {
    const std::size_t pieces = (n + kPiece - 1) / kPiece;
    pool.run(pieces, [&](std::size_t i) {
        const std::size_t at = i * kPiece;
        source.readAt(into + at, std::min(kPiece, n - at), from + at);
    });
}

} // namespace huffman::detail
