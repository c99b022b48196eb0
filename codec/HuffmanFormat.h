#pragma once

// Constants of the packed stream and the codec's messages, named once for the codec and its
// tests. Layout: FORMAT.md.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace huffman {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZORVIX_HUFFMAN_BMI2 1
#define ZORVIX_HUFFMAN_TARGET_BMI2 __attribute__((target("bmi2")))
#endif

inline constexpr std::size_t kIdSize = 4;
inline constexpr std::uint8_t kIdByte0 = 0x48;  // 'H'
inline constexpr std::uint8_t kIdByte1 = 0x45;  // 'E'
inline constexpr std::uint8_t kIdStored = 0x30; // '0': the input follows unchanged
inline constexpr std::uint8_t kIdCoded = 0x33;  // '3': the Huffman-coded form
inline constexpr std::uint8_t kIdByte3 = 0x0D;  // carriage return
inline constexpr std::size_t kIdKindOffset = 2;

// Coded form header, little-endian.
inline constexpr std::size_t kChecksumOffset = 4; // 1 byte, XOR of the unpacked bytes
inline constexpr std::size_t kLengthOffset = 5;   // signed 32-bit N
inline constexpr std::size_t kCountOffset = 9;    // signed 16-bit K
inline constexpr std::size_t kTableOffset = 11;   // K entries of (byte value, code length)
inline constexpr std::size_t kTableEntrySize = 2;

inline constexpr int kSymbols = 256;
inline constexpr int kMaxCodeLength = 255; // a chain tree over all 256 values
inline constexpr int kNodePoolSize = 512;  // the decoder's tree, node 0 the root
inline constexpr std::size_t kMaxInputLength = std::numeric_limits<std::int32_t>::max();

inline constexpr char kIdentificationSource[] = "HuffmanDecode()";
inline constexpr char kIdentificationDescription[] =
    "The data either was not compressed with HE3 or is corrupt (identification string not found)";
inline constexpr char kChecksumSource[] = "clsHuffman.Decode()";
inline constexpr char kChecksumDescription[] =
    "The data might be corrupted (checksum did not match expected value)";

inline constexpr char kEncodeSource[] = "clsHuffman.EncodeByte()";
inline constexpr char kDecodeSource[] = "clsHuffman.DecodeByte()";

inline constexpr char kTooLargeDescription[] =
    "Данные слишком велики для упаковки: упакованный файл вмещает не более 2147483647 байт";
inline constexpr char kLengthBeyondBufferDescription[] = "Длина, переданная кодеку, больше буфера";
inline constexpr char kShortHeaderDescription[] = "Данные повреждены (они кончаются внутри заголовка)";
inline constexpr char kNegativeLengthDescription[] =
    "Данные повреждены (длина распакованных данных в них отрицательна)";
inline constexpr char kNegativeCountDescription[] = "Данные повреждены (число кодов в них отрицательно)";
inline constexpr char kTablePastEndDescription[] = "Данные повреждены (таблица кодов выходит за их конец)";
inline constexpr char kCodesPastEndDescription[] = "Данные повреждены (биты кодов выходят за их конец)";
inline constexpr char kTreeTooLargeDescription[] =
    "Данные повреждены (их кодам нужно больше 512 узлов дерева)";
inline constexpr char kNoCodesDescription[] = "Данные повреждены (ни у одного значения байта нет кода)";
inline constexpr char kDataTooShortDescription[] =
    "Данные повреждены (биты данных кончаются раньше, чем распакованы все байты)";
inline constexpr char kNoSuchCodeDescription[] =
    "Данные повреждены (в битах данных есть код, которого нет в таблице)";
inline constexpr char kOutOfMemoryDescription[] = "Недостаточно памяти, чтобы распаковать данные";
inline constexpr char kPackOutOfMemoryDescription[] = "Недостаточно памяти, чтобы упаковать данные";

} // namespace huffman
