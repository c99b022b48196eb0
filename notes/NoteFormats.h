#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
struct NumberLocale;
}

namespace notes {

// Notes are UTF-16 text: the file formats have one value or code per 16-bit character.

// The longest note an encrypted save accepts; a longer one is overflow (6).
inline constexpr std::size_t kMaxEncryptedNoteLength = 32767;
// The largest note file read: the longest value text is 12 bytes, and a file of another writer
// may space its values more widely, hence the margin over 12 bytes a character.
inline constexpr std::int64_t kMaxNoteFileBytes = std::int64_t(4) * 12 * kMaxEncryptedNoteLength;

// What the Key field shows after a wrong key, and the limit it needs to hold it in full.
inline constexpr std::u16string_view kWrongKeyMessage = u"Ключ не верен";
inline constexpr int kWrongKeyLimit = 13;

// A key text the encrypted operations accept: not empty and numeric.
bool isUsableKey(std::u16string_view keyText, const platform::NumberLocale& locale);

// The key value: the number the key text denotes, halves to even, as 32 bits.
// Throws RuntimeError 6 when it lies outside the 32-bit range.
std::int32_t keyValue(std::u16string_view keyText, const platform::NumberLocale& locale);

// One value text: the sign position (blank or '-'), the decimal magnitude, one blank.
std::string valueText(std::int32_t value);

// The whole ".kvr" content of a note: one value text per 16-bit character (code XOR key), nothing
// else. The key text is converted only when there is a character to encrypt, so an empty note
// gives 0 bytes whatever the key. Throws RuntimeError 6 for a key outside the 32-bit range.
std::string encodeEncryptedNote(std::u16string_view note, std::u16string_view keyText,
                                const platform::NumberLocale& locale);

// Reads the values of a ".kvr" content one by one: blanks, tabs and line breaks before a value are
// skipped; a value is an optionally signed decimal integer ended by a blank, a comma, a line
// break or the end, and that delimiter goes with it.
class EncryptedValueReader {
public:
    explicit EncryptedValueReader(std::string_view bytes) : bytes_(bytes) {}

    // The next value, or nothing at the end. Throws RuntimeError 13 for a field that is not a
    // number and 6 for one outside the 32-bit range.
    std::optional<std::int32_t> next();

private:
    std::string_view bytes_;
    std::size_t pos_ = 0; // start of the unread rest; never past bytes_.size()
};

struct DecodedNote {
    bool wrongKey = false; // a decoded code fell outside 0 to 255; text is then empty
    std::u16string text;
};

// Decodes a ".kvr" content with a key text. Stops at the first value that the key does not
// turn into a code 0 to 255 (a wrong key). The key text is converted only when there is a value,
// so an empty file gives an empty note whatever the key. Throws RuntimeError for a read failure
// (13, 6) or a key outside the 32-bit range (6).
DecodedNote decodeEncryptedNote(std::string_view bytes, std::u16string_view keyText,
                                const platform::NumberLocale& locale);

// The ".txt" content of a note: its codes, then CR LF.
std::string encodeTextNote(std::u16string_view note);

// The note of a ".txt" content: every line (ended by CR LF, a lone CR or the end; a lone LF is
// part of its line) followed by CR LF. An empty content gives an empty note.
std::u16string decodeTextNote(std::string_view bytes);

} // namespace notes
