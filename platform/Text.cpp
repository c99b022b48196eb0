/*
 * Converts between native file names, UTF-8 and UTF-16. Both ways into UTF-16 read one strict
 * sequence at a time through decodeAt and differ in what a bad byte does: utf16FromNative keeps it
 * as a lone surrogate, while utf16FromUtf8 gives up. On the way back, forEachCharacter joins
 * surrogate pairs into code points, and its two callers choose what a lone surrogate becomes. No
 * state is shared, so the calls need no order.
 */
#include "platform/Text.h"

namespace platform {

namespace {

// The length and value of the UTF-8 sequence at i, or length 0 where it is none.
struct Decoded {
    int length = 0;
    char32_t code = 0;
};

// The caller must pass i < text.size(), since the lead byte is read unchecked. For D1 8F the lead
// gives 0x11, and shifting in 0x0F makes U+044F with length 2.
Decoded decodeAt(std::string_view text, std::size_t i) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char lead = bytes[i];
    const int length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // Has to come before the loop, which would otherwise read past the end of a sequence that is
    // cut off.
    if (length == 0 || i + std::size_t(length) > text.size())
        return {};
    for (int k = 1; k < length; ++k) {
        if ((bytes[i + std::size_t(k)] & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (bytes[i + std::size_t(k)] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8 either.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80, for example, decodes to 0, below the least value 0x80 for two bytes, and is refused.
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {length, code};
}

// U+1F600 leaves 0xF600 after the subtraction, which gives the pair D83D DE00.
void appendUtf16(std::u16string& to, char32_t code) {
    if (code >= 0x10000) {
        to += char16_t(0xD800 + ((code - 0x10000) >> 10));
        to += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
        to += char16_t(code);
    }
}

// Writes a surrogate like any other three-byte value, so callers must filter those out first.
// U+20AC becomes E2 82 AC.
void appendUtf8(std::string& to, char32_t code) {
    if (code < 0x80) {
        to += char(code);
    } else if (code < 0x800) {
        to += char(0xC0 | (code >> 6));
        to += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        to += char(0xE0 | (code >> 12));
        to += char(0x80 | ((code >> 6) & 0x3F));
        to += char(0x80 | (code & 0x3F));
    } else {
        to += char(0xF0 | (code >> 18));
        to += char(0x80 | ((code >> 12) & 0x3F));
        to += char(0x80 | ((code >> 6) & 0x3F));
        to += char(0x80 | (code & 0x3F));
    }
}

bool isHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Each UTF-16 character in turn: a pair as one, a lone surrogate as itself (0xD800..0xDFFF).
template <class Each> void forEachCharacter(std::u16string_view text, Each&& each) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHigh(unit) && i + 1 < text.size() && isLow(text[i + 1])) {
            each(char32_t(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            each(char32_t(unit));
        }
    }
}

} // namespace

std::u16string utf16FromNative(std::string_view name) {
    std::u16string result;
    result.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const Decoded d = decodeAt(name, i);
        if (d.length == 0) {
            // Bytes below 0x80 always decode, so this yields only U+DC80..U+DCFF, units that
            // decodeAt never lets through from valid UTF-8. That keeps the way back unambiguous.
            result += char16_t(0xDC00 + static_cast<unsigned char>(name[i]));
            ++i;
            continue;
        }
        appendUtf16(result, d.code);
        i += std::size_t(d.length);
    }
    return result;
}

std::string nativeFromUtf16(std::u16string_view name) {
    std::string result;
    result.reserve(name.size());
    forEachCharacter(name, [&](char32_t code) {
        // This range must be tested before the wider surrogate range below, or a kept byte would
        // come back as '?'.
        if (code >= 0xDC80 && code <= 0xDCFF)
            result += char(code - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            result += '?';
        else
            appendUtf8(result, code);
    });
    return result;
}

std::optional<std::u16string> utf16FromUtf8(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (d.length == 0)
            return std::nullopt;
        appendUtf16(result, d.code);
        i += std::size_t(d.length);
    }
    return result;
}

std::string utf8FromUtf16(std::u16string_view text) {
    std::string result;
    // Only a lower bound: a unit takes up to three bytes, and the string grows as needed.
    result.reserve(text.size());
    forEachCharacter(text, [&](char32_t code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            result += '?';
        else
            appendUtf8(result, code);
    });
    return result;
}

// The detour through UTF-16 turns each stray byte into a lone surrogate, which utf8FromUtf16 then
// shows as '?'.
std::string printableName(std::string_view name) {
    return utf8FromUtf16(utf16FromNative(name));
}

} // namespace platform
