// Pack and unpack throughput on 64 MiB corpora, on one thread and on every core, each beside a
// memcpy of the same buffer so that the ratio can be compared across machines and noisy runs.
// Unpacking is also timed on the plain single chain of lookups, the decoder every other path
// must not fall behind, and on shapes that are hard for the lanes and the segments.
// Bytes per second count the unpacked size in both directions.

#include "HuffmanSamples.h"

#include "codec/clsHuffman.h"
#include "codec/HuffmanCodec.h"
#include "platform/Cores.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(ZORVIX_PEER_HUFF0)
#define HUF_STATIC_LINKING_ONLY
extern "C" {
#include "huf.h"
}
#endif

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
    const huffman::Histogram counts = huffman::countBytes(source.data(), source.size());
    const huffman::CodeTable codes = huffman::buildCodes(counts);
    std::uint64_t bits = 0;
    for (int v = 0; v < huffman::kSymbols; ++v)
        bits += counts[v] * codes[v].length;
    Bytes out(source.size() + 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            huffman::writeCodedData(out.data(), source.data(), source.size(), codes, bits));
        benchmark::ClobberMemory();
    }
    label(state, static_cast<int>(state.range(0)));
}

std::int64_t cores() {
    return static_cast<std::int64_t>(platform::allowedCores());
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

// Files named on the command line (real text, a binary corpus), on one thread in memory, each
// into a buffer already faulted in, beside the peer library when it was built in: it packs in
// blocks of 128 KiB, four streams a block, and unpacks with its fastest decoder.
struct FileCase {
    std::string name;
    Bytes source;
    Bytes packed;
    Bytes result; // faulted in once, reused
};

class Prefaulted final : public huffman::OutputPlace {
public:
    explicit Prefaulted(Bytes& buffer) : buffer_(buffer) {}
    std::uint8_t* reserve(std::size_t bytes, std::size_t slack) override {
        if (buffer_.size() < bytes + slack) {
            buffer_.resize(bytes + slack);
            std::memset(buffer_.data(), 0, buffer_.size());
        }
        return buffer_.data();
    }

private:
    Bytes& buffer_;
};

void fileLabel(benchmark::State& state, const FileCase& c, std::size_t packed) {
    state.SetLabel(c.name + ", packed to " +
                   std::to_string(100.0 * static_cast<double>(packed) / static_cast<double>(c.source.size()))
                       .substr(0, 4) +
                   "%");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.source.size()));
}

void fileUnpack(benchmark::State& state, FileCase* c) {
    Prefaulted place(c->result);
    for (auto _ : state)
        huffman::decodeCoded(c->packed.data(), c->packed.size(), {1, 0, true}, &place);
    if (c->result.size() < c->source.size() ||
        std::memcmp(c->result.data(), c->source.data(), c->source.size()))
        state.SkipWithError("round trip failed");
    fileLabel(state, *c, c->packed.size());
}

void filePack(benchmark::State& state, FileCase* c) {
    Bytes out;
    Prefaulted place(out);
    for (auto _ : state)
        huffman::encodeCoded(c->source.data(), c->source.size(), {1, 0, true}, &place);
    fileLabel(state, *c, c->packed.size());
}

#if defined(ZORVIX_PEER_HUFF0)
constexpr std::size_t kPeerBlock = 128 * 1024;

// The peer's frame per block: raw size, coded size (0 stored, 1 one repeated byte), coded bytes.
std::size_t peerPack(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t o = 0;
    for (std::size_t at = 0; at < n; at += kPeerBlock) {
        const auto r = static_cast<std::uint32_t>(std::min(n - at, kPeerBlock));
        std::size_t c = HUF_compress(out + o + 8, HUF_compressBound(kPeerBlock), in + at, r);
        if (HUF_isError(c))
            return 0;
        auto cs = static_cast<std::uint32_t>(c);
        if (c == 0) {
            std::memcpy(out + o + 8, in + at, r);
            c = r;
        } else if (c == 1) {
            out[o + 8] = in[at];
        }
        std::memcpy(out + o, &r, 4);
        std::memcpy(out + o + 4, &cs, 4);
        o += 8 + c;
    }
    return o;
}

bool peerUnpack(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t o = 0;
    for (std::size_t at = 0; at < n;) {
        std::uint32_t r, cs;
        std::memcpy(&r, in + at, 4);
        std::memcpy(&cs, in + at + 4, 4);
        at += 8;
        if (cs == 0) {
            std::memcpy(out + o, in + at, r);
            at += r;
        } else if (cs == 1) {
            std::memset(out + o, in[at], r);
            at += 1;
        } else {
            if (HUF_isError(HUF_decompress4X2(out + o, r, in + at, cs)))
                return false;
            at += cs;
        }
        o += r;
    }
    return true;
}

void peerFilePack(benchmark::State& state, FileCase* c) {
    Bytes out(c->source.size() + c->source.size() / 16 + 65536);
    std::memset(out.data(), 0, out.size());
    std::size_t packed = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(packed = peerPack(c->source.data(), c->source.size(), out.data()));
    if (packed == 0)
        state.SkipWithError("peer packing failed");
    fileLabel(state, *c, packed);
}

void peerFileUnpack(benchmark::State& state, FileCase* c) {
    Bytes packed(c->source.size() + c->source.size() / 16 + 65536);
    packed.resize(peerPack(c->source.data(), c->source.size(), packed.data()));
    Bytes out(c->source.size() + 64);
    std::memset(out.data(), 0, out.size());
    bool ok = true;
    for (auto _ : state)
        ok = peerUnpack(packed.data(), packed.size(), out.data()) && ok;
    if (!ok || std::memcmp(out.data(), c->source.data(), c->source.size()))
        state.SkipWithError("peer round trip failed");
    fileLabel(state, *c, packed.size());
}
#endif

std::vector<FileCase*> readFiles(int argc, char** argv) {
    std::vector<FileCase*> cases;
    for (int i = 1; i < argc; ++i) {
        std::FILE* f = std::fopen(argv[i], "rb");
        if (f == nullptr) {
            std::perror(argv[i]);
            std::exit(2);
        }
        auto* c = new FileCase;
        std::string path = argv[i];
        c->name = path.substr(path.find_last_of('/') + 1);
        std::uint8_t chunk[1 << 16];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            c->source.insert(c->source.end(), chunk, chunk + got);
        std::fclose(f);
        auto packed = huffman::encodeCoded(c->source.data(), c->source.size(), {1, 0, true});
        if (!packed) {
            std::fprintf(stderr, "%s: packs to its stored form\n", argv[i]);
            std::exit(2);
        }
        c->packed = std::move(*packed);
        cases.push_back(c);
    }
    return cases;
}

} // namespace

// bench_codec [benchmark flags] [FILE...]
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (FileCase* c : readFiles(argc, argv)) {
        auto reg = [](const std::string& name, auto fn, FileCase* c) {
            benchmark::RegisterBenchmark((name + "/" + c->name).c_str(), fn, c)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5)
                ->UseRealTime();
        };
        reg("BM_FileUnpack", fileUnpack, c);
        reg("BM_FilePack", filePack, c);
#if defined(ZORVIX_PEER_HUFF0)
        reg("BM_PeerUnpack", peerFileUnpack, c);
        reg("BM_PeerPack", peerFilePack, c);
#else
        static bool said = false;
        if (!said)
            std::fprintf(stderr, "No peer Huffman library was built in: its benchmarks are skipped\n");
        said = true;
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
