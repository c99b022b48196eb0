/*
 * Converts notes between UTF-16 text and two byte formats, plain code page 1251 text and a list of
 * decimal numbers, each being a character's code XORed with the key. XOR with the same key undoes
 * itself, so both directions share one operation. Decoding pulls numbers from EncryptedValueReader
 * one at a time; malformed or oversized numbers throw, while a key that doesn't fit is returned as
 * a flag.
 */
#include "notes/NoteFormats.h"

#include "platform/CodePage.h"
#include "platform/Numbers.h"
#include "platform/RuntimeError.h"

namespace notes {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

bool isSkippedBeforeValue(char b) {
    return b == ' ' || b == '\t' || b == kCr || b == kLf;
}
// Not the same set as above: a comma ends a value but isn't skipped before one, so "1,,2" holds an
// empty field, which is a type mismatch. A tab is skipped but ends nothing, so "1\t2" is one
// malformed field.
bool endsValue(char b) {
    return b == ' ' || b == ',' || b == kCr || b == kLf;
}

// An optionally signed run of decimal digits, as 32 bits.
std::int32_t parseValueField(std::string_view field) {
    std::size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (!field.empty() && (field[0] == '-' || field[0] == '+'))
        ++i;
    if (i == field.size())
        throw platform::RuntimeError(platform::kTypeMismatch);
    constexpr std::int64_t kLimit = std::int64_t(1) << 31; // magnitude of the most negative value
    std::int64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < field.size(); ++i) {
        const char b = field[i];
        if (b < '0' || b > '9')
            throw platform::RuntimeError(platform::kTypeMismatch);
        // Adding digits stops once the limit is passed, which keeps the 64-bit sum from
        // overflowing, but the loop still checks the rest: "99999999999x" is a type mismatch, not
        // an overflow.
        if (!tooLarge) {
            magnitude = magnitude * 10 + (b - '0');
            tooLarge = magnitude > kLimit;
        }
    }
    // 2147483648 fits 32 bits only with a minus sign.
    if (tooLarge || (!negative && magnitude == kLimit))
        throw platform::RuntimeError(platform::kOverflow);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

bool isUsableKey(std::u16string_view keyText, const platform::NumberLocale& locale) {
    return !keyText.empty() && platform::isNumeric(keyText, locale);
}

std::int32_t keyValue(std::u16string_view keyText, const platform::NumberLocale& locale) {
    return platform::toInt32(keyText, locale);
}

std::string valueText(std::int32_t value) {
    // Widened first, because the magnitude of -2147483648 has no 32-bit form. 5 becomes " 5 " and
    // -5 becomes "-5 ".
    const std::int64_t wide = value;
    std::string text;
    text += wide < 0 ? '-' : ' ';
    text += std::to_string(wide < 0 ? -wide : wide);
    text += ' ';
    return text;
}

std::string encodeEncryptedNote(std::u16string_view note, std::u16string_view keyText,
                                const platform::NumberLocale& locale) {
    std::string bytes;
    if (note.empty())
        return bytes;
    const std::int32_t key = keyValue(keyText, locale);
    bytes.reserve(note.size() * 12); // the longest value text: "-2147483648 "
    for (char16_t c : note)
        bytes += valueText(key ^ static_cast<std::int32_t>(platform::toCp1251(c)));
    return bytes;
}

std::optional<std::int32_t> EncryptedValueReader::next() {
    while (pos_ < bytes_.size() && isSkippedBeforeValue(bytes_[pos_]))
        ++pos_;
    if (pos_ == bytes_.size())
        return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < bytes_.size() && !endsValue(bytes_[pos_]))
        ++pos_;
    const std::string_view field = bytes_.substr(start, pos_ - start);
    // Stepping over one delimiter guarantees progress even when the field is empty.
    if (pos_ < bytes_.size())
        ++pos_; // the delimiter belongs to the value it ends
    return parseValueField(field);
}

DecodedNote decodeEncryptedNote(std::string_view bytes, std::u16string_view keyText,
                                const platform::NumberLocale& locale) {
    DecodedNote result;
    EncryptedValueReader reader(bytes);
    std::optional<std::int32_t> key;
    // The loop tests whether there is a value, not what it is, so a value of 0 doesn't end it.
    while (const std::optional<std::int32_t> value = reader.next()) {
        if (!key)
            key = keyValue(keyText, locale);
        // With key 100, the value 37 gives 65, the letter A; with key 1000 it gives 973, which is
        // no single-byte code, so the key is reported as wrong and the text decoded so far is
        // dropped.
        const std::int32_t code = *key ^ *value;
        if (code < 0 || code > 255) {
            result.wrongKey = true;
            result.text.clear();
            return result;
        }
        result.text += platform::fromCp1251(static_cast<unsigned char>(code));
    }
    return result;
}

// The closing break is added even to an empty note, so "ab" is read back by decodeTextNote() as
// "ab" with a line break after it.
std::string encodeTextNote(std::u16string_view note) {
    std::string bytes = platform::toCp1251(note);
    bytes += kCr;
    bytes += kLf;
    return bytes;
}

std::u16string decodeTextNote(std::string_view bytes) {
    std::u16string note;
    note.reserve(bytes.size() + 2);
    bool lineOpen = false; // characters read since the last line break
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == kCr) {
            // CR LF is taken as one break; without the skip, the LF would open a new line.
            // "a\rb\n" becomes "a\r\nb\n\r\n": the lone LF stays as a character, and the line it
            // leaves open is closed at the end.
            if (i + 1 < bytes.size() && bytes[i + 1] == kLf)
                ++i;
            note += u"\r\n";
            lineOpen = false;
        } else {
            note += platform::fromCp1251(static_cast<unsigned char>(b));
            lineOpen = true;
        }
    }
    if (lineOpen)
        note += u"\r\n";
    return note;
}

} // namespace notes
