/*
 * Recognises packed data by its identification bytes alone: isPackedFile reads just that many from
 * the file and startsAsPacked compares them. Nothing behind them is examined, so a true result
 * does not promise that unpacking will succeed.
 */
#include "compression/PackedFile.h"

#include "codec/HuffmanFormat.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"

namespace compression {

bool startsAsPacked(std::string_view bytes) {
    if (bytes.size() < huffman::kIdSize)
        return false;
    // Plain char may be signed, and a byte of 128 or more would then compare as a negative number.
    const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const std::uint8_t kind = byte(huffman::kIdKindOffset);
    return byte(0) == huffman::kIdByte0 && byte(1) == huffman::kIdByte1 && byte(3) == huffman::kIdByte3 &&
           (kind == huffman::kIdStored || kind == huffman::kIdCoded);
}

bool isPackedFile(const std::string& path) {
    try {
        platform::InputFile file(path);
        char head[huffman::kIdSize];
        std::int64_t got = 0;
        // One read may deliver less than was asked for, so reading goes on until the head is full
        // or a read gives 0. A file that ends early leaves got below kIdSize, which startsAsPacked
        // refuses.
        while (got < std::int64_t(sizeof head)) {
            const std::int64_t more = file.read(head + got, std::int64_t(sizeof head) - got);
            if (more == 0)
                break;
            got += more;
        }
        return startsAsPacked(std::string_view(head, std::size_t(got)));
    } catch (const platform::RuntimeError&) {
        // A file that cannot be opened or read counts as not packed.
        return false;
    }
}

} // namespace compression
