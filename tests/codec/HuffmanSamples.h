#pragma once

// Deterministic inputs of the shapes the codec meets: text, binary files, skewed data. Shared by
// the tests and the benchmarks.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace samples {

// Prose-like text: words of a Zipf-distributed vocabulary made of letters with English letter
// frequencies, capitals after full stops, commas, line breaks near 72 columns, a few digits and
// some Windows-1251 Cyrillic words.
inline std::vector<std::uint8_t> text(std::size_t size, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    const std::string letters = "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrddddlll"
                                "luuucccmmmwwffggyyppbbvkjxqz";
    std::vector<std::string> words;
    std::geometric_distribution<int> wordLength(0.25);
    for (int i = 0; i < 4000; ++i) {
        std::string w;
        const int n = 1 + std::min(wordLength(rng), 13);
        const bool cyrillic = i % 17 == 5;
        for (int j = 0; j < n; ++j)
            w += cyrillic ? static_cast<char>(0xE0 + rng() % 32) : letters[rng() % letters.size()];
        words.push_back(w);
    }
    std::vector<double> weights(words.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = 1.0 / static_cast<double>(i + 1);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());

    std::vector<std::uint8_t> out;
    out.reserve(size + 32);
    std::size_t column = 0;
    bool capital = true;
    while (out.size() < size) {
        std::string w = rng() % 40 == 0 ? std::to_string(rng() % 2000) : words[pick(rng)];
        if (capital && w[0] >= 'a' && w[0] <= 'z')
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        capital = false;
        out.insert(out.end(), w.begin(), w.end());
        column += w.size();
        const unsigned r = rng() % 100;
        if (r < 7) {
            out.push_back('.');
            capital = true;
        } else if (r < 13) {
            out.push_back(',');
        }
        if (column > 72) {
            out.push_back('\r');
            out.push_back('\n');
            column = 0;
        } else {
            out.push_back(' ');
            ++column;
        }
    }
    out.resize(size);
    return out;
}

// Binary-file-like: zero runs, small little-endian integers, an opcode-like skewed byte mix and
// stretches of noise, in blocks.
inline std::vector<std::uint8_t> binary(std::size_t size, std::uint32_t seed = 2) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out;
    out.reserve(size + 4096);
    std::geometric_distribution<int> skew(0.08);
    while (out.size() < size) {
        const std::size_t block = 64 + rng() % 2048;
        switch (rng() % 4) {
        case 0: out.insert(out.end(), block, 0); break;
        case 1:
            for (std::size_t i = 0; i < block / 4; ++i) {
                const std::uint32_t v = rng() % 1000;
                for (int j = 0; j < 4; ++j)
                    out.push_back(static_cast<std::uint8_t>(v >> (8 * j)));
            }
            break;
        case 2:
            for (std::size_t i = 0; i < block; ++i)
                out.push_back(static_cast<std::uint8_t>(std::min(skew(rng), 255) * 37));
            break;
        default:
            for (std::size_t i = 0; i < block; ++i)
                out.push_back(static_cast<std::uint8_t>(rng()));
            break;
        }
    }
    out.resize(size);
    return out;
}

// Value v with probability about 2^-(v+1): code lengths grow by one per value, past 20 bits in
// a few megabytes.
inline std::vector<std::uint8_t> skewed(std::size_t size, std::uint32_t seed = 3) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) {
        const std::uint64_t r = rng() | (std::uint64_t{1} << 63);
        b = static_cast<std::uint8_t>(std::countr_zero(r));
    }
    return out;
}

// Counts that follow the Fibonacci numbers give the deepest trees an input of a given size can
// have: value i occurs F(i+1) times, so `values` values give codes up to values - 1 bits.
inline std::vector<std::uint8_t> fibonacci(int values, std::uint32_t seed = 4) {
    std::vector<std::uint8_t> out;
    std::uint64_t a = 1;
    std::uint64_t b = 1;
    for (int v = 0; v < values; ++v) {
        out.insert(out.end(), a, static_cast<std::uint8_t>(v));
        const std::uint64_t c = a + b;
        a = b;
        b = c;
    }
    std::shuffle(out.begin(), out.end(), std::mt19937(seed));
    return out;
}

} // namespace samples
