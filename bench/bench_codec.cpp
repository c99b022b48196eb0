// Pack and unpack throughput on 64 MiB corpora, on one thread and on every core, each beside a
// memcpy of the same buffer so that the ratio can be compared across machines and noisy runs.
// Bytes per second count the unpacked size in both directions.

#include "HuffmanSamples.h"

#include "compression/clsHuffman.h"
#include "compression/HuffmanCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = ByteBuffer;

constexpr std::size_t kCorpusSize = std::size_t{64} << 20;

enum Corpus { Text, Binary, Random, Skewed };
constexpr int kCorpora = 4;

std::vector<std::uint8_t> randomBytes(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::mt19937_64 rng(5);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t r = rng();
        std::memcpy(out.data() + i, &r, std::min<std::size_t>(8, size - i));
    }
    return out;
}

// Each corpus is generated on first use, so that a filtered run makes only the one it needs.
const Bytes& corpus(int which) {
    static Bytes made[kCorpora];
    if (made[which].empty()) {
        const std::vector<std::uint8_t> v = which == Text     ? samples::text(kCorpusSize)
                                            : which == Binary ? samples::binary(kCorpusSize)
                                            : which == Random ? randomBytes(kCorpusSize)
                                                              : samples::skewed(kCorpusSize);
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
    static const char* names[] = {"text", "binary", "random", "skewed"};
    const Bytes& packed = packedCorpus(which);
    state.SetLabel(std::string(names[which]) + ", packed to " +
                   std::to_string(100.0 * static_cast<double>(packed.size()) / kCorpusSize).substr(0, 4) +
                   "%");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCorpusSize));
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

void BM_Unpack(benchmark::State& state) {
    const Bytes& source = packedCorpus(static_cast<int>(state.range(0)));
    Bytes buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = source;
        state.ResumeTiming();
        clsHuffman(static_cast<unsigned>(state.range(1))).DecodeByte(buffer, buffer.size());
        benchmark::DoNotOptimize(buffer.data());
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

// Pack and unpack take (corpus, threads): one thread, then every core.
void corporaByThreads(benchmark::internal::Benchmark* b) {
    const auto cores = static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()));
    for (int c = Text; c <= Skewed; ++c) {
        b->Args({c, 1});
        b->Args({c, cores});
    }
    b->ArgNames({"corpus", "threads"});
}

#define ZORVIX_CODEC_BENCH(fn)                                                                               \
    BENCHMARK(fn)->DenseRange(Text, Skewed)->Unit(benchmark::kMillisecond)->MinTime(1.0)

ZORVIX_CODEC_BENCH(BM_Memcpy);
BENCHMARK(BM_Pack)->Apply(corporaByThreads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Unpack)->Apply(corporaByThreads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
ZORVIX_CODEC_BENCH(BM_PackHistogram);
ZORVIX_CODEC_BENCH(BM_PackCodes);

} // namespace

BENCHMARK_MAIN();
