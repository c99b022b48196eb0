#include "compression/PackedFile.h"

#include "codec/HuffmanFormat.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"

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
    // Through the platform, which finds a name that is no UTF-8 as it was given.
    try {
        platform::InputFile file(path);
        char head[huffman::kIdSize];
        qint64 got = 0;
        while (got < qint64(sizeof head)) {
            const qint64 more = file.read(head + got, qint64(sizeof head) - got);
            if (more == 0)
                break;
            got += more;
        }
        return startsAsPacked(QByteArrayView(head, got));
    } catch (const platform::RuntimeError&) {
        return false;
    }
}

} // namespace compression
