#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace platform {

// The separators of the user's number format.
struct NumberLocale {
    QChar decimalPoint = u'.';
    QChar groupSeparator = u',';

    static NumberLocale system();
};

// Parses a key text by the platform's numeric rules: blanks around; an optional sign; decimal
// digits with the locale's decimal separator and digit grouping; an optional exponent (E, an
// optional sign, digits); or &H hexadecimal / &O octal digits (at most 32 bits, read as a
// two's-complement value, so &HFFFFFFFF is -1). Returns nothing when the text is not numeric.
std::optional<double> parseNumber(QStringView text, const NumberLocale& locale);

bool isNumeric(QStringView text, const NumberLocale& locale);

// The value of a numeric text rounded to the nearest integer, halves to even, as a 32-bit
// signed integer. Throws RuntimeError 13 when the text is not numeric and 6 when the value
// lies outside the 32-bit range.
std::int32_t toInt32(QStringView text, const NumberLocale& locale);

// Rounds to the nearest integer, halves to even.
double roundHalfEven(double value);

} // namespace platform
