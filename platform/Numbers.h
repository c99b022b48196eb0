#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The separators of the user's number format; a group separator 0 is none.
struct NumberLocale {
    char16_t decimalPoint = u'.';
    char16_t groupSeparator = u',';

    // The user's: on Windows the system's own settings; elsewhere those of the locale that
    // LC_ALL, LC_NUMERIC or LANG names (the first one set), as named().
    static NumberLocale system();
    // A POSIX locale name ("ru_RU.UTF-8", "de", "C"): the separators of that language in that
    // territory, else of the language where the territory is not known, else those of C.
    static NumberLocale named(std::string_view name);
};

// Parses a key text by the platform's numeric rules: blanks around; an optional sign; decimal
// digits with the locale's decimal separator and digit grouping; an optional exponent (E, an
// optional sign, digits); or &H hexadecimal / &O octal digits (at most 32 bits, read as a
// two's-complement value, so &HFFFFFFFF is -1). Returns nothing when the text is not numeric.
std::optional<double> parseNumber(std::u16string_view text, const NumberLocale& locale);

bool isNumeric(std::u16string_view text, const NumberLocale& locale);

// The value of a numeric text rounded to the nearest integer, halves to even, as a 32-bit
// signed integer. Throws RuntimeError 13 when the text is not numeric and 6 when the value
// lies outside the 32-bit range.
std::int32_t toInt32(std::u16string_view text, const NumberLocale& locale);

// Rounds to the nearest integer, halves to even.
double roundHalfEven(double value);

namespace testing {
// Puts other separators in the place of the user's for NumberLocale::system(); nullptr
// restores the user's.
void setSystemNumberLocale(const NumberLocale* locale);
} // namespace testing

} // namespace platform
