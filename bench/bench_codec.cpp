// Pack and unpack throughput on 64 MiB corpora, on one thread and on every core, each beside a
// memcpy of the same buffer so that the ratio can be compared across machines and noisy runs.
// Unpacking is also timed on the plain single chain of lookups, the decoder every other path
// must not fall behind, and on shapes that are hard for the lanes and the segments.
// Bytes per second count the unpacked size in both directions.

#include "HuffmanSamples.h"

#include "codec/clsHuffman.h"
#include "codec/HuffmanCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = ByteBuffer;

constexpr std::size_t kCorpusSize = std::size_t{64} << 20;

// The first four are packed and unpacked; the rest, shapes chosen to be hard for the decoders
// that do not start at a known code start, only unpacked.
enum Corpus { Text, Binary, Random, Skewed, Runs, LongCodes, SevenBits };
constexpr int kCorpora = 7;
constexpr const char* kNames[kCorpora] = {
    "text", "binary", "random", "skewed", "zero runs in text", "codes to 36 bits", "7-bit codes"};

std::vector<std::uint8_t> randomBytes(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::mt19937_64 rng(5);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t r = rng();
        std::memcpy(out.data() + i, &r, std::min<std::size_t>(8, size - i));
    }
    return out;
}

// Text with runs of zero bytes, a third of the whole, 1 to 4 MiB each: a decode that starts
// out of phase in such a run can stay out of step with the true one through the whole run.
std::vector<std::uint8_t> zeroRunsInText(std::size_t size) {
    std::vector<std::uint8_t> out = samples::text(size);
    std::mt19937_64 rng(6);
    for (std::size_t at = 1 << 20; at < size;) {
        const std::size_t run = std::min<std::size_t>((1 + rng() % 4) << 20, size - at);
        std::memset(out.data() + at, 0, run);
        at += run + (2 + rng() % 6) * (std::size_t{1} << 20);
    }
    return out;
}

// Each corpus is generated on first use, so that a filtered run makes only the one it needs.
const Bytes& corpus(int which) {
    static Bytes made[kCorpora];
    if (made[which].empty()) {
        std::vector<std::uint8_t> v;
        switch (which) {
        case Text: v = samples::text(kCorpusSize); break;
        case Binary: v = samples::binary(kCorpusSize); break;
        case Random: v = randomBytes(kCorpusSize); break;
        case Skewed: v = samples::skewed(kCorpusSize); break;
        case Runs: v = zeroRunsInText(kCorpusSize); break;
        case LongCodes: // 63 MB: value i F(i+1) times, codes up to 36 bits
            v = samples::fibonacci(37);
            break;
        default: // uniform over 128 values: every code 7 bits long
            v = randomBytes(kCorpusSize);
            for (auto& b : v)
                b &= 0x7F;
            break;
        }
        made[which].assign(v.begin(), v.end());
    }
    return made[which];
}

const Bytes& packedCorpus(int which) {
    static Bytes packed[kCorpora];
    if (packed[which].empty()) {
        packed[which] = corpus(which);
        clsHuffman().EncodeByte(packed[which], packed[which].size());
    }
    return packed[which];
}

void label(benchmark::State& state, int which) {
    const Bytes& packed = packedCorpus(which);
    const std::size_t size = corpus(which).size();
    state.SetLabel(
        std::string(kNames[which]) + ", packed to " +
        std::to_string(100.0 * static_cast<double>(packed.size()) / static_cast<double>(size)).substr(0, 4) +
        "%");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_Memcpy(benchmark::State& state) {
    const Bytes& source = corpus(static_cast<int>(state.range(0)));
    Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    label(state, static_cast<int>(state.range(0)));
}

void BM_Pack(benchmark::State& state) {
    const Bytes& source = corpus(static_cast<int>(state.range(0)));
    Bytes buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = source;
        state.ResumeTiming();
        clsHuffman(static_cast<unsigned>(state.range(1))).EncodeByte(buffer, buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    label(state, static_cast<int>(state.range(0)));
}

// Unpacking straight from the packed stream, which stays as it is; the result is allocated,
// filled and released in every iteration. lanes 0 is the plain single chain.
void BM_Unpack(benchmark::State& state) {
    const Bytes& source = packedCorpus(static_cast<int>(state.range(0)));
    const huffman::Parallelism how{static_cast<unsigned>(state.range(1)), 0, state.range(2) != 0};
    for (auto _ : state) {
        auto out = huffman::decodeCoded(source.data(), source.size(), how);
        benchmark::DoNotOptimize(out->data());
    }
    label(state, static_cast<int>(state.range(0)));
}

// The two passes of packing on their own, to show which one limits it.
void BM_PackHistogram(benchmark::State& state) {
    const Bytes& source = corpus(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(huffman::countBytes(source.data(), source.size()));
    label(state, static_cast<int>(state.range(0)));
}

void BM_PackCodes(benchmark::State& state) {
    const Bytes& source = corpus(static_cast<int>(state.range(0)));
    const huffman::CodeTable codes = huffman::buildCodes(huffman::countBytes(source.data(), source.size()));
    Bytes out(source.size() + 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(huffman::writeCodedData(out.data(), source.data(), source.size(), codes));
        benchmark::ClobberMemory();
    }
    label(state, static_cast<int>(state.range(0)));
}

std::int64_t cores() {
    return static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()));
}

// Pack takes (corpus, threads): one thread, two, then every core.
void packCorpora(benchmark::internal::Benchmark* b) {
    for (int c = Text; c <= Skewed; ++c)
        for (std::int64_t threads : {std::int64_t{1}, std::int64_t{2}, cores()})
            b->Args({c, threads});
    b->ArgNames({"corpus", "threads"});
}

// Unpack takes (corpus, threads, lanes): the single chain, one thread, two, every core.
void unpackCorpora(benchmark::internal::Benchmark* b) {
    for (int c = Text; c < kCorpora; ++c) {
        b->Args({c, 1, 0});
        for (std::int64_t threads : {std::int64_t{1}, std::int64_t{2}, cores()})
            b->Args({c, threads, 1});
    }
    b->ArgNames({"corpus", "threads", "lanes"});
}

#define ZORVIX_CODEC_BENCH(fn)                                                                               \
    BENCHMARK(fn)->DenseRange(Text, Skewed)->Unit(benchmark::kMillisecond)->MinTime(1.0)

BENCHMARK(BM_Memcpy)->DenseRange(Text, kCorpora - 1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Pack)->Apply(packCorpora)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Unpack)->Apply(unpackCorpora)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
ZORVIX_CODEC_BENCH(BM_PackHistogram);
ZORVIX_CODEC_BENCH(BM_PackCodes);

} // namespace

BENCHMARK_MAIN();
