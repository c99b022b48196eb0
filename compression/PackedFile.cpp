#include "compression/PackedFile.h"

#include "codec/HuffmanFormat.h"

#include <QFile>

namespace compression {

bool startsAsPacked(QByteArrayView bytes) {
    if (bytes.size() < static_cast<qsizetype>(huffman::kIdSize))
        return false;
    const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const std::uint8_t kind = byte(huffman::kIdKindOffset);
    return byte(0) == huffman::kIdByte0 && byte(1) == huffman::kIdByte1 && byte(3) == huffman::kIdByte3 &&
           (kind == huffman::kIdStored || kind == huffman::kIdCoded);
}

bool isPackedFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return startsAsPacked(file.read(static_cast<qint64>(huffman::kIdSize)));
}

} // namespace compression
