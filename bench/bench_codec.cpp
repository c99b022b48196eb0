// Pack and unpack throughput on 64 MiB corpora, each beside a memcpy of the same buffer so that
// the ratio can be compared across machines and noisy runs. Bytes per second count the
// unpacked size in both directions.

#include "HuffmanSamples.h"

#include "compression/clsHuffman.h"
#include "compression/HuffmanCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = ByteBuffer;

constexpr std::size_t kCorpusSize = std::size_t{64} << 20;

enum Corpus { Text, Binary, Skewed };

// Each corpus is generated on first use, so that a filtered run makes only the one it needs.
const Bytes& corpus(int which) {
    static Bytes made[3];
    if (made[which].empty())
        made[which] = which == Text     ? samples::text(kCorpusSize)
                      : which == Binary ? samples::binary(kCorpusSize)
                                        : samples::skewed(kCorpusSize);
    return made[which];
}

const Bytes& packedCorpus(int which) {
    static Bytes packed[3];
    if (packed[which].empty()) {
        packed[which] = corpus(which);
        clsHuffman().EncodeByte(packed[which], packed[which].size());
    }
    return packed[which];
}

void label(benchmark::State& state, int which) {
    static const char* names[] = {"text", "binary", "skewed"};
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
        clsHuffman().EncodeByte(buffer, buffer.size());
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
        clsHuffman().DecodeByte(buffer, buffer.size());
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

#define ZORVIX_CODEC_BENCH(fn)                                                                               \
    BENCHMARK(fn)->DenseRange(Text, Skewed)->Unit(benchmark::kMillisecond)->MinTime(1.0)

ZORVIX_CODEC_BENCH(BM_Memcpy);
ZORVIX_CODEC_BENCH(BM_Pack);
ZORVIX_CODEC_BENCH(BM_Unpack);
ZORVIX_CODEC_BENCH(BM_PackHistogram);
ZORVIX_CODEC_BENCH(BM_PackCodes);

} // namespace

BENCHMARK_MAIN();
