// The packed stream through clsHuffman: worked examples byte for byte, the stored form, the two
// worded errors, malformed streams, and round trips of many shapes checked against the
// reference implementation.

#include "HuffmanReference.h"
#include "HuffmanSamples.h"

#include "codec/clsHuffman.h"
#include "codec/HuffmanFormat.h"
#include "CodecOnVectors.h"
#include "PiecesOnVectors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns pairs of hex digits into bytes, skipping spaces. The text is not checked: other characters
// give wrong values, and a single digit left at the end is dropped, because a byte is pushed only
// once two digits are in.
Bytes hex(const std::string& text) {
    Bytes out;
    unsigned v = 0;
    int digits = 0;
    for (char c : text) {
        if (c == ' ')
            continue;
        // OR with 0x20 folds A-F to a-f, so both cases work: for "0D" v is 0, then 0 * 16 + 13 =
        // 13.
        v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (++digits == 2) {
            out.push_back(static_cast<std::uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    return out;
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Takes the bytes by value because encode replaces the contents of the vector it is given; the
// caller's input stays intact for the later comparison.
Bytes packed(Bytes data) {
    codec::encode(data, data.size());
    return data;
}

Bytes unpacked(Bytes data) {
    codec::decode(data, data.size());
    return data;
}

// Decoding must fail with exactly this error and leave the buffer as it was.
void expectDecodeError(const Bytes& stream, const std::string& source, const std::string& description) {
    // The call works on a copy, so the stream as given is still there to compare with afterwards.
    Bytes buffer = stream;
    try {
        codec::decode(buffer, buffer.size());
        ADD_FAILURE() << "no error; unpacked to " << buffer.size() << " bytes";
    } catch (const HuffmanError& e) {
        EXPECT_EQ(e.number(), kHuffmanErrorNumber);
        // The literal pins the value behind the constant: changing kHuffmanErrorNumber would still
        // pass the check above but fail here.
        EXPECT_EQ(e.number(), -2147221504);
        EXPECT_EQ(e.source(), source);
        EXPECT_EQ(e.description(), description);
        EXPECT_STREQ(e.what(), description.c_str());
    }
    EXPECT_EQ(buffer, stream) << "the buffer changed on failure";
}

// Malformed streams share one source and differ only in the description. Identification and
// checksum errors carry sources of their own, so their tests call expectDecodeError directly.
void expectMalformed(const Bytes& stream, const std::string& description) {
    expectDecodeError(stream, huffman::kDecodeSource, description);
}

// In order: four id bytes, the checksum 61 ^ 62 ^ 63 = 60, the length 3 in four bytes and the
// table count 3 in two, both low byte first, three pairs of value and code length, the code bits,
// the data bits. Bits are taken from the lowest up: 0D is 1 0 1 1 0, so a = 10, b = 11 and c = 0.
// The data a b c then happens to be the same five bits, hence the second 0D.
const Bytes kAbcStream = hex("48 45 33 0D 60 03 00 00 00 03 00 61 02 62 02 63 01 0D 0D");

// --- worked examples and the stored form ---

struct Example {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string input;
    const char* stream;
};

class WorkedExample : public testing::TestWithParam<Example> {};

TEST_P(WorkedExample, PacksToTheGivenBytesAndBack) {
    const Example& ex = GetParam();
    const Bytes stream = packed(bytesOf(ex.input));
    EXPECT_EQ(stream, hex(ex.stream));
    EXPECT_EQ(unpacked(stream), bytesOf(ex.input));
}

// In aab the code byte 02 reads 0 1, so a = 0 and b = 1, and the data 0 0 1 makes 04. Input with a
// single distinct value, or none, takes the stored form: the id with 30 as its third byte, then
// the input itself.
INSTANTIATE_TEST_SUITE_P(
    Examples, WorkedExample,
    testing::Values(Example{"abc", "abc", "48 45 33 0D 60 03 00 00 00 03 00 61 02 62 02 63 01 0D 0D"},
                    Example{"aab", "aab", "48 45 33 0D 62 03 00 00 00 02 00 61 01 62 01 02 04"},
                    Example{"aaaa", "aaaa", "48 45 30 0D 61 61 61 61"}, Example{"empty", "", "48 45 30 0D"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredForm, OneRepeatedValueIsStoredUnchangedBehindTheId) {
    for (std::size_t size : {1u, 2u, 7u, 1000u, 100000u}) {
        SCOPED_TRACE(size);
        const Bytes input(size, 0xA7);
        const Bytes stream = packed(input);
        // A wrong size ends the test here, since the iterators below would reach past the end of a
        // stream shorter than four bytes.
        ASSERT_EQ(stream.size(), size + 4);
        EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 4), hex("48 45 30 0D"));
        EXPECT_EQ(Bytes(stream.begin() + 4, stream.end()), input);
        EXPECT_EQ(unpacked(stream), input);
    }
    EXPECT_TRUE(unpacked(hex("48 45 30 0D")).empty());
}

// The tie is the point: data bits that fill exactly as many bytes as the input still select the
// coded form, so an encoder that demanded a real saving would fail here.
TEST(CodedForm, ChosenByTheDataBitsAloneNotTheHeader) {
    // 256 values three times: 8-bit codes, D = 768 = the input, so coded although 1547 > 768.
    Bytes input;
    for (int r = 0; r < 3; ++r)
        for (int v = 0; v < 256; ++v)
            input.push_back(static_cast<std::uint8_t>(v));
    const Bytes stream = packed(input);
    // 11 header bytes + 256 * 2 table bytes + 256 code bytes + 768 data bytes = 1547.
    ASSERT_EQ(stream.size(), 1547u);
    // The checksum is 00 because the XOR of 0 to 255 is 0. The length 768 is 00 03 00 00, and the
    // count 256 is 00 01, a case where the second count byte is not zero.
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 11), hex("48 45 33 0D 00 00 03 00 00 00 01"));
    for (int v = 0; v < 256; ++v) {
        // The table runs in ascending order of value, two bytes an entry, starting right after the
        // 11 header bytes.
        EXPECT_EQ(stream[11 + 2 * v], v);
        EXPECT_EQ(stream[12 + 2 * v], 8) << "value " << v;
    }
    EXPECT_EQ(unpacked(stream), input);
}

// With two values the tree is a root with two leaves, so each code is one bit however uneven the
// counts are.
TEST(CodedForm, TwoValuesGetOneBitCodes) {
    for (const std::string& input : {std::string("ab"), std::string("abbbbbbbbbbbbbbb"),
                                     std::string("zzzzzzzzzzzza"), std::string("\x01\xFF\x01\xFF\xFF")}) {
        SCOPED_TRACE(input);
        const Bytes stream = packed(bytesOf(input));
        ASSERT_EQ(stream[2], 0x33);
        ASSERT_EQ(stream[9], 2);
        EXPECT_EQ(stream[12], 1);
        EXPECT_EQ(stream[14], 1);
        // Header, two table entries, one byte for the two code bits, then one bit for each input
        // byte, rounded up: 9 input bytes would give 11 + 4 + 1 + 2 = 18.
        EXPECT_EQ(stream.size(), 11 + 4 + 1 + (input.size() + 7) / 8);
        EXPECT_EQ(unpacked(stream), bytesOf(input));
    }
}

TEST(Encode, UsesOnlyByteLenBytesAndReplacesTheWholeBuffer) {
    // XYZ must neither enter the checksum nor survive behind the stream, and the buffer has to
    // grow from 6 bytes to 19.
    Bytes buffer = bytesOf("abcXYZ");
    codec::encode(buffer, 3);
    EXPECT_EQ(buffer, kAbcStream);

    buffer = bytesOf("aaaaXY");
    codec::encode(buffer, 4);
    EXPECT_EQ(buffer, hex("48 45 30 0D 61 61 61 61"));

    buffer = bytesOf("XY");
    // A zero length is valid even when the buffer holds bytes: they are discarded and the four id
    // bytes remain.
    codec::encode(buffer, 0);
    EXPECT_EQ(buffer, hex("48 45 30 0D"));
}

TEST(Encode, RefusesLengthsTheStreamCannotHoldAndLeavesTheBuffer) {
    const Bytes input = bytesOf("abc");
    // 2^31 is one more than a signed 32-bit length can hold. 2^32 + 3 would pass for a harmless 3
    // if it were cut to 32 bits before the check. 4 fits the field but exceeds the three bytes in
    // the buffer.
    for (std::size_t length : {std::size_t{1} << 31, (std::size_t{1} << 32) + 3, std::size_t{4}}) {
        SCOPED_TRACE(length);
        Bytes buffer = input;
        try {
            codec::encode(buffer, length);
            ADD_FAILURE() << "no error";
        } catch (const HuffmanError& e) {
            EXPECT_EQ(e.number(), kHuffmanErrorNumber);
            EXPECT_EQ(e.source(), huffman::kEncodeSource);
            // The first two lengths exceed the buffer as well, yet must be reported as too large,
            // so the format's limit has to be tested before the buffer's size.
            EXPECT_EQ(e.description(),
                      length == 4 ? huffman::kLengthBeyondBufferDescription : huffman::kTooLargeDescription);
        }
        EXPECT_EQ(buffer, input);
    }
}

// --- the decoder's rules ---

TEST(Decode, IdentificationErrorForEveryOtherThirdByte) {
    // The other three id bytes stay right, which is what makes the third one count; 30 and 33 mark
    // the stored and the coded form.
    for (int kind = 0; kind < 256; ++kind) {
        if (kind == 0x30 || kind == 0x33)
            continue;
        SCOPED_TRACE(kind);
        Bytes stream = kAbcStream;
        stream[2] = static_cast<std::uint8_t>(kind);
        expectDecodeError(stream, huffman::kIdentificationSource, huffman::kIdentificationDescription);
    }
}

// In the plain text at the end, the letters r and l fall on the count field and read as 6C72, so
// the table would need 27762 entries, far more than the text holds.
TEST(Decode, WithoutTheIdBytesTheStreamIsReadAsCodedAllTheSame) {
    // Only bytes 4 on matter then: a foreign first four bytes decode like the real ones.
    for (const char* id : {"00 00 00 00", "48 45 58 0A", "58 45 30 0D", "48 46 31 0D"}) {
        SCOPED_TRACE(id);
        // Each id after the first has one wrong byte among bytes 0, 1 and 3. That is enough to
        // skip the look at the third byte, so 58 45 30 0D is not taken for the stored form.
        Bytes stream = hex(id);
        stream.insert(stream.end(), kAbcStream.begin() + 4, kAbcStream.end());
        EXPECT_EQ(unpacked(stream), bytesOf("abc"));
    }
    // A file that was never packed usually fails a later check.
    expectMalformed(bytesOf("Hello, world! This is plain text."), huffman::kTablePastEndDescription);
}

// A zero length must be acted on before anything behind it is read. The first stream ends there
// without a count; the second has a count of FF FF, negative if it were read, and a checksum of 7F
// that empty output would not match.
TEST(Decode, ZeroLengthLeavesTheBufferAsItWas) {
    for (const char* stream : {"48 45 33 0D 00 00 00 00 00", "48 45 33 0D 7F 00 00 00 00 FF FF 12 34 56",
                               "01 02 03 04 05 00 00 00 00 09"}) {
        SCOPED_TRACE(stream);
        EXPECT_EQ(unpacked(hex(stream)), hex(stream));
    }
}

TEST(Decode, BytesAfterTheDataAreIgnored) {
    Bytes stream = kAbcStream;
    stream.insert(stream.end(), {0xFF, 0x00, 0x13, 0x37});
    EXPECT_EQ(unpacked(stream), bytesOf("abc"));

    // Bytes past ByteLen are not part of the stream at all, yet the whole buffer is replaced.
    Bytes buffer = hex("48 45 30 0D 41 42 43 44");
    // Length 6 covers the id and two stored bytes; 43 44 lie beyond it and must not remain in the
    // buffer.
    codec::decode(buffer, 6);
    EXPECT_EQ(buffer, bytesOf("AB"));
}

// The reference streams at the format's edges, on the whole buffer and in pieces on several
// threads: bytes after the data bits ignored for codes of 1, 2 and 8 bits, a coded stream of
// N = 0 returned as it is, the stored form of nothing empty.
struct EdgeStream {
    const char* name;
    std::string stream;   // hex
    std::string unpacked; // hex; "=" for the stream itself
};

class EdgeStreams : public testing::TestWithParam<EdgeStream> {};

TEST_P(EdgeStreams, UnpackAsTheFormatSays) {
    const Bytes stream = hex(GetParam().stream);
    const Bytes want = GetParam().unpacked == "=" ? stream : hex(GetParam().unpacked);
    EXPECT_EQ(unpacked(stream), want);
    for (const unsigned threads : {1u, 2u, 4u}) {
        // A new source and sink for each thread count, so that sink.bytes holds the output of one
        // run only.
        pieces::VectorSource source(stream);
        pieces::VectorSink sink;
        EXPECT_EQ(huffman::unpackPieces(source, sink, threads), want.size()) << threads << " threads";
        EXPECT_EQ(sink.bytes, want) << threads << " threads";
    }
}

// In the row of ones, FC reads 0 0 1 1 1 1 1 1: a a b and then five more 1 bits, each of which
// would be another b, so the decoder has to stop by the length and not by the end of the data. In
// the eight-bit row the code bytes 00 FF give value 00 eight 0 bits and value 01 eight 1 bits.
INSTANTIATE_TEST_SUITE_P(
    Reference, EdgeStreams,
    testing::Values(
        EdgeStream{"abc_and_one_byte_after", "48 45 33 0D 60 03 00 00 00 03 00 61 02 62 02 63 01 0D 0D 00",
                   "61 62 63"},
        EdgeStream{"abc_and_bytes_after",
                   "48 45 33 0D 60 03 00 00 00 03 00 61 02 62 02 63 01 0D 0D FF 00 13 37", "61 62 63"},
        EdgeStream{"aab_one_bit_codes_and_a_byte_after",
                   "48 45 33 0D 62 03 00 00 00 02 00 61 01 62 01 02 04 FF", "61 61 62"},
        EdgeStream{"aab_and_a_byte_after_of_ones", "48 45 33 0D 62 03 00 00 00 02 00 61 01 62 01 02 FC 00",
                   "61 61 62"},
        // 00 and 01 with codes of 8 bits each, the data bits beginning after a whole code byte.
        EdgeStream{"eight_bit_codes_and_bytes_after",
                   "48 45 33 0D 01 02 00 00 00 02 00 00 08 01 08 00 FF 00 FF 55 AA", "00 01"},
        EdgeStream{"n_zero", "48 45 33 0D 00 00 00 00 00", "="},
        EdgeStream{"n_zero_with_a_table_and_more", "48 45 33 0D 7F 00 00 00 00 FF FF 12 34 56", "="},
        EdgeStream{"stored_nothing", "48 45 30 0D", ""},
        EdgeStream{"stored_aaaa", "48 45 30 0D 61 61 61 61", "61 61 61 61"}),
    [](const testing::TestParamInfo<EdgeStream>& info) { return std::string(info.param.name); });

TEST(Decode, ChangedDataByteFailsTheChecksum) {
    // 00 reads c c c: XOR 63, not 60.
    Bytes stream = kAbcStream;
    stream.back() = 0x00;
    expectDecodeError(stream, huffman::kChecksumSource, huffman::kChecksumDescription);

    const Bytes input = samples::text(5000);
    const Bytes good = packed(input);
    int checksumErrors = 0;
    // Flips one bit in each of the last 200 bytes in turn. The reference decides which of these
    // streams end in a wrong checksum; a flip with any other outcome is passed over.
    for (std::size_t at = good.size() - 200; at < good.size(); ++at) {
        Bytes bad = good;
        bad[at] ^= 0x10;
        if (reference::decode(bad).outcome == reference::Outcome::Checksum) {
            ++checksumErrors;
            expectDecodeError(bad, huffman::kChecksumSource, huffman::kChecksumDescription);
        }
    }
    // Keeps the test from passing with hardly anything checked, which would happen if the
    // reference seldom reported a checksum error.
    EXPECT_GT(checksumErrors, 150);
}

// Streams built by hand: the header and table first, then the code bits and data bytes.
struct Malformed {
    const char* name;
    const char* stream;
    const char* description;
};

class MalformedStream : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedStream, FailsWithItsOwnDescriptionAndLeavesTheBuffer) {
    expectMalformed(hex(GetParam().stream), GetParam().description);
}

// Length and count are signed: FD FF FF FF is -3 and FF FF is -1. In codes_past_end two code
// lengths of C8 ask for 400 bits, or 50 bytes, where three bytes are left.
INSTANTIATE_TEST_SUITE_P(
    Streams, MalformedStream,
    testing::Values(
        Malformed{"empty", "", huffman::kShortHeaderDescription},
        Malformed{"three_bytes", "48 45 33", huffman::kShortHeaderDescription},
        Malformed{"no_length", "48 45 33 0D 60 03 00 00", huffman::kShortHeaderDescription},
        Malformed{"no_count", "48 45 33 0D 60 03 00 00 00 03", huffman::kShortHeaderDescription},
        Malformed{"negative_length", "48 45 33 0D 60 FD FF FF FF 03 00 61 02 62 02 63 01 0D 0D",
                  huffman::kNegativeLengthDescription},
        Malformed{"negative_count", "48 45 33 0D 60 03 00 00 00 FF FF 61 02 62 02 63 01 0D 0D",
                  huffman::kNegativeCountDescription},
        Malformed{"table_past_end", "48 45 33 0D 60 03 00 00 00 03 00 61 02 62 02 63",
                  huffman::kTablePastEndDescription},
        Malformed{"codes_past_end", "48 45 33 0D 60 03 00 00 00 02 00 61 C8 62 C8 00 00 00",
                  huffman::kCodesPastEndDescription},
        Malformed{"no_codes", "48 45 33 0D 61 01 00 00 00 01 00 61 00 00 00", huffman::kNoCodesDescription},
        // a = 0 only: the data bit 1 has no link.
        Malformed{"missing_link", "48 45 33 0D 61 01 00 00 00 01 00 61 01 00 01",
                  huffman::kNoSuchCodeDescription},
        // a = 10, b = 11 and no code starting with 0: data a b, then a 0 bit.
        Malformed{"missing_link_after_two_codes", "48 45 33 0D 00 04 00 00 00 02 00 61 02 62 02 0D 0D",
                  huffman::kNoSuchCodeDescription},
        // a = 0, b = 1111111111: 0 then seven 1 bits, and the byte ends inside b.
        Malformed{"data_runs_out_in_long_code", "48 45 33 0D 03 02 00 00 00 02 00 61 01 62 0A FE 07 FE",
                  huffman::kDataTooShortDescription},
        // Five one-bit codes cannot come out of one byte: refused before anything is reserved.
        Malformed{"more_bytes_than_bits", "48 45 33 0D 00 09 00 00 00 02 00 61 01 62 01 02 FF",
                  huffman::kDataTooShortDescription},
        Malformed{"huge_length_tiny_data", "48 45 33 0D 00 FF FF FF 7F 02 00 61 01 62 01 02 FF FF FF FF",
                  huffman::kDataTooShortDescription},
        Malformed{"no_data_bytes", "48 45 33 0D 61 01 00 00 00 01 00 61 01 00",
                  huffman::kDataTooShortDescription}),
    [](const auto& info) { return std::string(info.param.name); });

// The third code shares its leading 0 with the first one, so a length of L adds L - 1 nodes: 2
// takes node 511, while 3 would need node 512 as well.
TEST(Decode, CodesNeedingNode512AreRefused) {
    // 0^255 and 1^255 fill nodes 1 to 510; 01 1^253 needs 254 more.
    auto stream = [](int thirdLength) {
        // Checksum 00, length 1 and three table entries; the one output byte 00 agrees with that
        // checksum.
        Bytes s = hex("48 45 33 0D 00 01 00 00 00 03 00");
        s.insert(s.end(), {0x00, 0xFF, 0x01, 0xFF, 0x02, static_cast<std::uint8_t>(thirdLength)});
        std::vector<int> bits;
        bits.insert(bits.end(), 255, 0);
        bits.insert(bits.end(), 255, 1);
        bits.push_back(0);
        bits.insert(bits.end(), thirdLength - 1, 1);
        // Rounded up to whole bytes; the loop fills each from its lowest bit, the order in which
        // the decoder takes them.
        Bytes area((bits.size() + 7) / 8);
        for (std::size_t i = 0; i < bits.size(); ++i)
            area[i / 8] |= static_cast<std::uint8_t>(bits[i] << (i % 8));
        s.insert(s.end(), area.begin(), area.end());
        s.insert(s.end(), 40, 0x00); // data: 255 zero bits give value 0
        return s;
    };
    // 0 1: one new node, 511 in all: still fine, and the data decodes.
    EXPECT_EQ(unpacked(stream(2)), Bytes{0x00});
    expectMalformed(stream(3), huffman::kTreeTooLargeDescription);
    expectMalformed(stream(255), huffman::kTreeTooLargeDescription);
}

TEST(Decode, RefusesAByteLenBeyondTheBuffer) {
    Bytes buffer = kAbcStream;
    EXPECT_THROW(codec::decode(buffer, buffer.size() + 1), HuffmanError);
    EXPECT_EQ(buffer, kAbcStream);
}

// --- round trips ---

struct Shape {
    const char* name;
    // A function rather than the bytes, so that inputs of several megabytes are built when the
    // test runs and not when the suite is registered. The lambdas below convert to it only as long
    // as they capture nothing.
    Bytes (*make)();
};

class RoundTrip : public testing::TestWithParam<Shape> {};

TEST_P(RoundTrip, PacksExactlyAsTheReferenceAndUnpacksToTheInput) {
    const Bytes input = GetParam().make();
    const Bytes stream = packed(input);
    // Comes before the round trip because that alone would also pass if encoder and decoder shared
    // a mistake.
    ASSERT_EQ(stream, reference::encode(input)) << "packed differently from the reference";
    ASSERT_EQ(unpacked(stream), input);
    const reference::Result again = reference::decode(stream);
    ASSERT_EQ(again.outcome, reference::Outcome::Unpacked);
    EXPECT_EQ(again.bytes, input);
}

// values must lie in 1 to 256: zero would divide by zero, and a larger remainder would not fit a
// byte. The mt19937 sequence is fixed by the standard and no distribution is used, so a seed gives
// the same bytes on every platform.
Bytes randomBytes(std::size_t size, unsigned values, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng() % values);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RoundTrip,
    testing::Values(Shape{"one_byte", [] { return Bytes{0x42}; }},
                    Shape{"two_values", [] { return randomBytes(1000, 2, 1); }},
                    Shape{"three_values", [] { return randomBytes(17, 3, 2); }},
                    Shape{"uniform_small", [] { return randomBytes(300, 256, 3); }},
                    Shape{"uniform_large", [] { return randomBytes(2 << 20, 256, 4); }},
                    Shape{"uniform_100_values", [] { return randomBytes(1 << 20, 100, 5); }},
                    Shape{"text", [] { return samples::text(4 << 20); }},
                    Shape{"binary", [] { return samples::binary(1 << 20); }},
                    Shape{"skewed", [] { return samples::skewed(1 << 20); }},
                    Shape{"fibonacci_codes_to_29_bits", [] { return samples::fibonacci(30); }},
                    Shape{"all_values_once", [] { return randomBytes(256, 256, 6); }},
                    Shape{"one_rare_value",
                          [] {
                              // Two values mean one-bit codes, so 100000 bytes pack to 11 + 4 + 1
                              // + 12500 = 12516.
                              Bytes b(100000, 'x');
                              b[77777] = 'y';
                              return b;
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoundTrip, EverySmallSizeAndAlphabet) {
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const std::size_t size = 1 + rng() % 200;
        // Every third round draws from 1 to 4 values, the others from 1 to 256. One value leads to
        // the stored form, so both forms can come up.
        const unsigned values = 1 + rng() % (i % 3 == 0 ? 4 : 256);
        const Bytes input = randomBytes(size, values, rng());
        const Bytes stream = packed(input);
        ASSERT_EQ(stream, reference::encode(input)) << "size " << size << " values " << values;
        ASSERT_EQ(unpacked(stream), input) << "size " << size << " values " << values;
    }
}

} // namespace
