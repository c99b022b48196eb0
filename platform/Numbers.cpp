#include "platform/Numbers.h"

#include "platform/RuntimeError.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace platform {

NumberLocale NumberLocale::system() {
    const QLocale locale;
    NumberLocale result;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (decimal.size() == 1)
        result.decimalPoint = decimal.front();
    result.groupSeparator = group.size() == 1 ? group.front() : QChar();
    return result;
}

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isGroupChar(QChar c, const NumberLocale& locale) {
    if (locale.groupSeparator.isNull() || c == locale.decimalPoint)
        return false;
    if (c == locale.groupSeparator)
        return true;
    // Users type a plain blank where the locale groups with a no-break space.
    const bool spaceGrouping =
        locale.groupSeparator == QChar(0x00A0) || locale.groupSeparator == QChar(0x202F);
    return spaceGrouping && c == u' ';
}

int digitOf(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<double> parseRadix(QStringView digits, int radix, bool negative) {
    if (digits.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        const int d = digitOf(c);
        if (d < 0 || d >= radix)
            return std::nullopt;
        value = value * radix + d;
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    double result = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    return negative ? -result : result;
}

} // namespace

std::optional<double> parseNumber(QStringView text, const NumberLocale& locale) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    QStringView s = text.sliced(begin, end - begin);
    if (s.isEmpty())
        return std::nullopt;

    bool negative = false;
    if (s.front() == u'+' || s.front() == u'-') {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    if (s.size() >= 2 && s[0] == u'&') {
        const QChar kind = s[1].toUpper();
        if (kind == u'H')
            return parseRadix(s.sliced(2), 16, negative);
        if (kind == u'O')
            return parseRadix(s.sliced(2), 8, negative);
        return std::nullopt;
    }

    // Normalise to the C form "123.45e6" and let from_chars do the arithmetic.
    std::string plain;
    plain.reserve(static_cast<std::size_t>(s.size()) + 1);
    if (negative)
        plain.push_back('-');
    qsizetype i = 0;
    int intDigits = 0;
    int fracDigits = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            plain.push_back(static_cast<char>(c.unicode()));
            ++intDigits;
        } else if (isGroupChar(c, locale) && intDigits > 0 && i + 1 < s.size() &&
                   s[i + 1].unicode() >= u'0' && s[i + 1].unicode() <= u'9') {
            // a separator between digits only
        } else {
            break;
        }
        ++i;
    }
    if (i < s.size() && s[i] == locale.decimalPoint) {
        plain.push_back('.');
        ++i;
        while (i < s.size() && s[i].unicode() >= u'0' && s[i].unicode() <= u'9') {
            plain.push_back(static_cast<char>(s[i].unicode()));
            ++fracDigits;
            ++i;
        }
    }
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
        plain.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            plain.push_back(static_cast<char>(s[i].unicode()));
            ++i;
        }
        int expDigits = 0;
        while (i < s.size() && s[i].unicode() >= u'0' && s[i].unicode() <= u'9') {
            plain.push_back(static_cast<char>(s[i].unicode()));
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0;
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ptr != plain.data() + plain.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports both ends alike: too small a magnitude is zero, too large one is
        // numeric but overflows any conversion.
        const double limit =
            QLocale::c().toDouble(QString::fromLatin1(plain.data(), qsizetype(plain.size())));
        if (!std::isinf(limit))
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

bool isNumeric(QStringView text, const NumberLocale& locale) {
    return parseNumber(text, locale).has_value();
}

double roundHalfEven(double value) {
    // rint follows the current rounding mode, which is round-to-nearest-even by default.
    return std::nearbyint(value);
}

std::int32_t toInt32(QStringView text, const NumberLocale& locale) {
    const std::optional<double> value = parseNumber(text, locale);
    if (!value)
        throw RuntimeError(kTypeMismatch);
    const double rounded = roundHalfEven(*value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw RuntimeError(kOverflow);
    return static_cast<std::int32_t>(rounded);
}

} // namespace platform
