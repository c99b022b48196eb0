#pragma once

// Inputs and streams shared by the pack job, window and command tests.

#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <random>

namespace packtest {

// "abc" and its coded form, byte for byte.
inline const QByteArray kThreeBytes = QByteArrayLiteral("abc");
inline const QByteArray kThreeBytesPacked = QByteArray::fromHex("4845330d60030000000300610262026301"
                                                                "0d0d");

inline const QString kIdentificationDescription = QStringLiteral(
    "The data either was not compressed with HE3 or is corrupt (identification string not found)");
inline const QString kChecksumDescription =
    QStringLiteral("The data might be corrupted (checksum did not match expected value)");

// Text-like bytes: words from a small skewed vocabulary, some Windows-1251 letters, line breaks.
inline QByteArray textLike(qsizetype size, std::uint32_t seed = 7) {
    static const char* const kWords[] = {"the ",      "packed ",       "file ", "holds ",  "a ",
                                         "tree ",     "\xEF\xF0\xE8 ", "of ",   "codes, ", "and ",
                                         "bits.\r\n", "Zorvix ",       "1999 "};
    std::mt19937 rng(seed);
    std::geometric_distribution<int> pick(0.3);
    QByteArray out;
    out.reserve(size + 16);
    while (out.size() < size)
        out += kWords[std::min<int>(pick(rng), int(std::size(kWords)) - 1)];
    out.truncate(size);
    return out;
}

// Uniformly random bytes, which the codec cannot shrink.
inline QByteArray randomBytes(qsizetype size, std::uint32_t seed = 11) {
    std::mt19937 rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = static_cast<char>(rng() & 0xFF);
    return out;
}

using testsupport::readFile;
using testsupport::writeFile;

} // namespace packtest
