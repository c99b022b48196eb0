/*
 * Turns text a user typed into a double or a 32-bit integer, honouring the decimal and group
 * separators of a locale. Separators come from a sorted table looked up by locale name, or from
 * the system's settings unless a test override is in place. Parsing trims blanks and takes one
 * sign, then either reads a radix form such as "&H1F" or rewrites the text into C form for
 * from_chars. Text that is no number gives nullopt, while a number too large for its form gives an
 * infinity, so toInt32 can report a type mismatch and an overflow as different errors.
 */
#include "platform/Numbers.h"

#include "platform/RuntimeError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {

struct LocaleSeparators {
    const char* name;
    char16_t decimalPoint;
    char16_t groupSeparator;
};

// The separators of the languages and territories whose numbers are not written as in C, by
// the common locale data; a territory is listed only where it differs from its language's.
// Sorted by name.
// Made by scripts/locale-separators.sh from the locale data of Qt 6.4.2.
constexpr LocaleSeparators kSeparators[] = {
    {"af", 0x002C, 0x00A0},     {"agq", 0x002C, 0x00A0},   {"ar", 0x066B, 0x066C},
    {"ar_AE", 0x002E, 0x002C},  {"ar_DZ", 0x002C, 0x002E}, {"ar_EH", 0x002E, 0x002C},
    {"ar_LY", 0x002C, 0x002E},  {"ar_MA", 0x002C, 0x002E}, {"ar_TN", 0x002C, 0x002E},
    {"ast", 0x002C, 0x002E},    {"az", 0x002C, 0x002E},    {"az_IR", 0x002E, 0x002C},
    {"bas", 0x002C, 0x00A0},    {"be", 0x002C, 0x00A0},    {"bg", 0x002C, 0x00A0},
    {"br", 0x002C, 0x00A0},     {"bs", 0x002C, 0x002E},    {"ca", 0x002C, 0x002E},
    {"ckb", 0x066B, 0x066C},    {"cs", 0x002C, 0x00A0},    {"da", 0x002C, 0x002E},
    {"de", 0x002C, 0x002E},     {"de_AT", 0x002C, 0x00A0}, {"de_CH", 0x002E, 0x2019},
    {"de_LI", 0x002E, 0x2019},  {"dje", 0x002E, 0x00A0},   {"dsb", 0x002C, 0x002E},
    {"dua", 0x002C, 0x00A0},    {"dyo", 0x002C, 0x00A0},   {"el", 0x002C, 0x002E},
    {"en_AT", 0x002C, 0x002E},  {"en_BE", 0x002C, 0x002E}, {"en_CH", 0x002E, 0x2019},
    {"en_DE", 0x002C, 0x002E},  {"en_DK", 0x002C, 0x002E}, {"en_FI", 0x002C, 0x00A0},
    {"en_NL", 0x002C, 0x002E},  {"en_SE", 0x002C, 0x00A0}, {"en_SI", 0x002C, 0x002E},
    {"en_ZA", 0x002C, 0x00A0},  {"eo", 0x002C, 0x00A0},    {"es", 0x002C, 0x002E},
    {"es_419", 0x002E, 0x002C}, {"es_BR", 0x002E, 0x002C}, {"es_BZ", 0x002E, 0x002C},
    {"es_CR", 0x002C, 0x00A0},  {"es_CU", 0x002E, 0x002C}, {"es_DO", 0x002E, 0x002C},
    {"es_GT", 0x002E, 0x002C},  {"es_HN", 0x002E, 0x002C}, {"es_MX", 0x002E, 0x002C},
    {"es_NI", 0x002E, 0x002C},  {"es_PA", 0x002E, 0x002C}, {"es_PE", 0x002E, 0x002C},
    {"es_PR", 0x002E, 0x002C},  {"es_SV", 0x002E, 0x002C}, {"es_US", 0x002E, 0x002C},
    {"et", 0x002C, 0x00A0},     {"eu", 0x002C, 0x002E},    {"ewo", 0x002C, 0x00A0},
    {"fa", 0x066B, 0x066C},     {"ff", 0x002C, 0x00A0},    {"fi", 0x002C, 0x00A0},
    {"fo", 0x002C, 0x002E},     {"fr", 0x002C, 0x202F},    {"fr_CA", 0x002C, 0x00A0},
    {"fr_LU", 0x002C, 0x002E},  {"fr_MA", 0x002C, 0x002E}, {"fur", 0x002C, 0x002E},
    {"fy", 0x002C, 0x002E},     {"gl", 0x002C, 0x002E},    {"gsw", 0x002E, 0x2019},
    {"hr", 0x002C, 0x002E},     {"hsb", 0x002C, 0x002E},   {"hu", 0x002C, 0x00A0},
    {"hy", 0x002C, 0x00A0},     {"ia", 0x002C, 0x002E},    {"id", 0x002C, 0x002E},
    {"is", 0x002C, 0x002E},     {"it", 0x002C, 0x002E},    {"it_CH", 0x002E, 0x2019},
    {"jgo", 0x002C, 0x002E},    {"jv", 0x002C, 0x002E},    {"ka", 0x002C, 0x00A0},
    {"kab", 0x002C, 0x00A0},    {"kea", 0x002C, 0x00A0},   {"kgp", 0x002C, 0x002E},
    {"khq", 0x002E, 0x00A0},    {"kk", 0x002C, 0x00A0},    {"kkj", 0x002C, 0x002E},
    {"kl", 0x002C, 0x002E},     {"km", 0x002C, 0x002E},    {"ks", 0x066B, 0x066C},
    {"ksf", 0x002C, 0x00A0},    {"ksh", 0x002C, 0x00A0},   {"ku", 0x002C, 0x002E},
    {"ky", 0x002C, 0x00A0},     {"lb", 0x002C, 0x002E},    {"ln", 0x002C, 0x002E},
    {"lo", 0x002C, 0x002E},     {"lrc", 0x066B, 0x066C},   {"lt", 0x002C, 0x00A0},
    {"lu", 0x002C, 0x002E},     {"lv", 0x002C, 0x00A0},    {"mfe", 0x002E, 0x00A0},
    {"mgh", 0x002C, 0x002E},    {"mk", 0x002C, 0x002E},    {"ms_BN", 0x002C, 0x002E},
    {"ms_ID", 0x002C, 0x002E},  {"mua", 0x002C, 0x002E},   {"mzn", 0x066B, 0x066C},
    {"nb", 0x002C, 0x00A0},     {"nds", 0x002C, 0x002E},   {"nl", 0x002C, 0x002E},
    {"nmg", 0x002C, 0x00A0},    {"nn", 0x002C, 0x00A0},    {"nnh", 0x002C, 0x002E},
    {"os", 0x002C, 0x00A0},     {"pa_PK", 0x066B, 0x066C}, {"pl", 0x002C, 0x00A0},
    {"ps", 0x066B, 0x066C},     {"pt", 0x002C, 0x002E},    {"pt_AO", 0x002C, 0x00A0},
    {"pt_CH", 0x002C, 0x00A0},  {"pt_CV", 0x002C, 0x00A0}, {"pt_GQ", 0x002C, 0x00A0},
    {"pt_GW", 0x002C, 0x00A0},  {"pt_LU", 0x002C, 0x00A0}, {"pt_MO", 0x002C, 0x00A0},
    {"pt_MZ", 0x002C, 0x00A0},  {"pt_PT", 0x002C, 0x00A0}, {"pt_ST", 0x002C, 0x00A0},
    {"pt_TL", 0x002C, 0x00A0},  {"qu_BO", 0x002C, 0x002E}, {"rm", 0x002E, 0x2019},
    {"rn", 0x002C, 0x002E},     {"ro", 0x002C, 0x002E},    {"ru", 0x002C, 0x00A0},
    {"rw", 0x002C, 0x002E},     {"sah", 0x002C, 0x00A0},   {"sc", 0x002C, 0x002E},
    {"sd", 0x066B, 0x066C},     {"sd_IN", 0x002E, 0x002C}, {"se", 0x002C, 0x00A0},
    {"seh", 0x002C, 0x002E},    {"ses", 0x002E, 0x00A0},   {"sg", 0x002C, 0x002E},
    {"shi", 0x002C, 0x00A0},    {"sk", 0x002C, 0x00A0},    {"sl", 0x002C, 0x002E},
    {"smn", 0x002C, 0x00A0},    {"sq", 0x002C, 0x00A0},    {"sr", 0x002C, 0x002E},
    {"su", 0x002C, 0x002E},     {"sv", 0x002C, 0x00A0},    {"sw_CD", 0x002C, 0x002E},
    {"tg", 0x002C, 0x00A0},     {"tk", 0x002C, 0x00A0},    {"tr", 0x002C, 0x002E},
    {"tt", 0x002C, 0x00A0},     {"twq", 0x002E, 0x00A0},   {"tzm", 0x002C, 0x00A0},
    {"uk", 0x002C, 0x00A0},     {"ur_IN", 0x066B, 0x066C}, {"uz", 0x002C, 0x00A0},
    {"uz_AF", 0x066B, 0x066C},  {"vi", 0x002C, 0x002E},    {"wae", 0x002C, 0x2019},
    {"wo", 0x002C, 0x002E},     {"xh", 0x002E, 0x00A0},    {"yav", 0x002C, 0x00A0},
    {"yrl", 0x002C, 0x002E},    {"zgh", 0x002C, 0x00A0},
};

// A binary search, so the table must stay in plain byte order: a language comes before its
// territories, as "ar" before "ar_AE", and digits before capitals, as "es_419" before "es_BR". An
// entry out of order could be missed without any error.
const LocaleSeparators* separatorsOf(std::string_view name) {
    const auto* found = std::lower_bound(std::begin(kSeparators), std::end(kSeparators), name,
                                         [](const LocaleSeparators& entry, std::string_view key) {
                                             return std::string_view(entry.name) < key;
                                         });
    // lower_bound gives the first entry not less than the name, which may be a different one or
    // the end, so equality is checked before it counts as found.
    return found != std::end(kSeparators) && std::string_view(found->name) == name ? found : nullptr;
}

} // namespace

// Tries the whole name first and its language second. "de_AT.UTF-8" becomes "de_AT" and is found
// as it is; "de_DE.UTF-8" becomes "de_DE", is not listed, and falls back to "de". Upper and lower
// case are distinct.
NumberLocale NumberLocale::named(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    const LocaleSeparators* found = separatorsOf(name);
    if (!found)
        found = separatorsOf(name.substr(0, name.find('_')));
    // Neither the territory nor the language is listed, as for "en_US" or "C": the default
    // separators of NumberLocale apply.
    if (!found)
        return {};
    return {found->decimalPoint, found->groupSeparator};
}

namespace {
// The override lives in a function's static, made on first use and empty until a test sets it. No
// lock guards it, so it is to be set while no other thread reads it.
std::optional<NumberLocale>& systemOverride() {
    static std::optional<NumberLocale> locale;
    return locale;
}
} // namespace

// Copies the locale, so the caller's object need not outlive the call; null removes the override
// and brings the system's settings back.
void testing::setSystemNumberLocale(const NumberLocale* locale) {
    systemOverride() = locale ? std::optional<NumberLocale>(*locale) : std::nullopt;
}

// Nothing is cached: each call looks at the override first and then asks the system or the
// environment again.
NumberLocale NumberLocale::system() {
    if (systemOverride())
        return *systemOverride();
#ifdef _WIN32
    NumberLocale result;
    wchar_t decimal[8] = {};
    wchar_t group[8] = {};
    // The returned count includes the terminating null, so 2 means exactly one character. A
    // failure or a longer separator leaves the default decimal point.
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8) == 2)
        result.decimalPoint = char16_t(decimal[0]);
    const int groupLength = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, group, 8);
    // Unlike the decimal point, a group separator that is absent or longer than one character does
    // not keep the default: it becomes 0, which isGroupChar reads as no grouping at all.
    result.groupSeparator = groupLength == 2 ? char16_t(group[0]) : u'\0';
    return result;
#else
    // The order in which POSIX lets these variables override each other. The first one that is set
    // and not empty decides, even if its name is not in the table.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != 0)
            return named(value);
    }
    return {};
#endif
}

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool isGroupChar(char16_t c, const NumberLocale& locale) {
    // Where both separators are the same character, the decimal point wins; otherwise "1.5" could
    // be read as 15.
    if (locale.groupSeparator == 0 || c == locale.decimalPoint)
        return false;
    if (c == locale.groupSeparator)
        return true;
    // Users type a plain blank where the locale groups with a no-break space.
    const bool spaceGrouping = locale.groupSeparator == 0x00A0 || locale.groupSeparator == 0x202F;
    return spaceGrouping && c == u' ';
}

// Gives values up to 15 whatever the radix, so the caller must still reject digits too large for
// its own; -1 is no digit at all.
int digitOf(char16_t u) {
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads the digits as a 32-bit pattern in two's complement, then applies the sign. No digits, as
// in a bare "&H", or one digit outside the radix, as in "&O18", gives nullopt.
std::optional<double> parseRadix(std::u16string_view digits, int radix, bool negative) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    bool beyond = false; // past 32 bits: numeric, but no conversion holds it
    for (char16_t c : digits) {
        const int d = digitOf(c);
        if (d < 0 || d >= radix)
            return std::nullopt;
        value = value * radix + d;
        if (value > 0xFFFFFFFFull) {
            beyond = true;
            // Held at the 32-bit maximum, so the next multiplication cannot overflow 64 bits
            // however long the text is. The loop goes on because a later bad digit must still make
            // the text no number.
            value = 0xFFFFFFFFull;
        }
    }
    if (beyond)
        return negative ? -HUGE_VAL : HUGE_VAL;
    // The top bit is a sign: "&HFFFFFFFF" is -1 and "&H7FFFFFFF" is 2147483647. Negating only
    // after the conversion to double matters for "-&H80000000", whose result 2147483648 has no
    // 32-bit signed form.
    double result = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    return negative ? -result : result;
}

// For a C form out of range: true when its magnitude is too large, false when too small. The
// magnitude is below 1 where the first significant digit's place, moved by the exponent, is.
bool overflows(const std::string& plain) {
    const std::size_t e = plain.find('e');
    const std::string mantissa = plain.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        const char* from = plain.data() + e + 1;
        // from_chars takes a minus but no leading plus, so the plus is stepped over.
        if (*from == '+')
            ++from;
        // An exponent too long even for long long settles the matter by its sign alone.
        if (std::from_chars(from, plain.data() + plain.size(), exponent).ec == std::errc::result_out_of_range)
            return *from != '-';
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    // A mantissa of zeros is zero whatever its exponent.
    if (first == std::string::npos)
        return false;
    // Counts places from the decimal point: "123.4" gives 3, "0.5" gives 0 and "0.001" gives -2. A
    // leading minus shifts both positions alike and so does not matter.
    const long long place =
        first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
    // For "1e400" this is 1 + 400, too large; for "0.001e-400" it is -2 - 400, too small.
    return place + exponent > 0;
}

} // namespace

namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Returns a view into the caller's text, empty if there are only blanks. Spaces and tabs alone are
// trimmed, not no-break spaces.
std::u16string_view trimBlanks(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// "&H1F" or "&O17", after the sign.
std::optional<double> parsePrefixed(std::u16string_view s, bool negative) {
    // The caller has made sure of two characters, the first being "&".
    const char16_t kind = s[1];
    if (kind == u'H' || kind == u'h')
        return parseRadix(s.substr(2), 16, negative);
    if (kind == u'O' || kind == u'o')
        return parseRadix(s.substr(2), 8, negative);
    return std::nullopt;
}

// Copies the integer digits from s[i], dropping group separators between digits; returns how
// many digits were copied.
int appendIntegerDigits(std::u16string_view s, std::size_t& i, const NumberLocale& locale,
                        std::string& plain) {
    int intDigits = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        if (isDigit(c)) {
            plain.push_back(static_cast<char>(c));
            // Group sizes are not checked: with a comma as separator, "1,2,3" reads as 123. A
            // leading, doubled or trailing separator ends the digits here, and toCForm then
            // refuses the text for what is left over.
            ++intDigits;
        } else if (isGroupChar(c, locale) && intDigits > 0 && i + 1 < s.size() && isDigit(s[i + 1])) {
            // a separator between digits only
        } else {
            break;
        }
        ++i;
    }
    return intDigits;
}

// Takes no group separators, so they are accepted in the integer part only, not in a fraction or
// an exponent.
int appendDigits(std::u16string_view s, std::size_t& i, std::string& plain) {
    int digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        plain.push_back(static_cast<char>(s[i]));
        ++digits;
        ++i;
    }
    return digits;
}

// The exponent from s[i], if there is one; false for an "E" with no digits.
bool appendExponent(std::u16string_view s, std::size_t& i, std::string& plain) {
    if (i >= s.size() || (s[i] != u'E' && s[i] != u'e'))
        return true;
    // Always a small "e", which is what overflows() searches for.
    plain.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        plain.push_back(static_cast<char>(s[i]));
        ++i;
    }
    return appendDigits(s, i, plain) != 0;
}

// Normalise to the C form "123.45e6" and let from_chars do the arithmetic.
std::optional<std::string> toCForm(std::u16string_view s, bool negative, const NumberLocale& locale) {
    std::string plain;
    // Each character of s adds at most one to the result; the extra one is for the sign, which s
    // no longer holds.
    plain.reserve(static_cast<std::size_t>(s.size()) + 1);
    if (negative)
        plain.push_back('-');
    std::size_t i = 0;
    const int intDigits = appendIntegerDigits(s, i, locale, plain);
    int fracDigits = 0;
    if (i < s.size() && s[i] == locale.decimalPoint) {
        // The locale's decimal point becomes a dot here: with German separators "1.234,5E3" turns
        // into "1234.5e3".
        plain.push_back('.');
        ++i;
        fracDigits = appendDigits(s, i, plain);
    }
    // Digits on one side of the point are enough, so "5." and ".5" pass, but "." alone does not.
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (!appendExponent(s, i, plain))
        return std::nullopt;
    // Anything left over makes the whole text no number; there is no partial result as with
    // strtod.
    if (i != s.size())
        return std::nullopt;
    return plain;
}

std::optional<double> convertCForm(const std::string& plain, bool negative) {
    double value = 0;
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // On a range error from_chars still moves ptr past the whole number, so this test does not
    // turn away numbers that are merely too large or too small.
    if (ptr != plain.data() + plain.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports both ends alike: too small a magnitude is zero, too large one is
        // numeric but overflows any conversion.
        if (!overflows(plain))
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace

// Blanks are trimmed before the sign only, so "- 5" is no number, and neither is "--5". Because
// toCForm copies just digits, sign, point and exponent, the words "inf" and "nan" never reach
// from_chars.
std::optional<double> parseNumber(std::u16string_view text, const NumberLocale& locale) {
    std::u16string_view s = trimBlanks(text);
    if (s.empty())
        return std::nullopt;

    bool negative = false;
    if (s.front() == u'+' || s.front() == u'-') {
        negative = s.front() == u'-';
        s = s.substr(1);
    }
    // A lone "&" is too short for this and fails in toCForm for want of digits.
    if (s.size() >= 2 && s[0] == u'&')
        return parsePrefixed(s, negative);

    const std::optional<std::string> plain = toCForm(s, negative, locale);
    if (!plain)
        return std::nullopt;
    return convertCForm(*plain, negative);
}

// True also for numbers too large for any conversion, such as "1e400", for which toInt32 throws an
// overflow.
bool isNumeric(std::u16string_view text, const NumberLocale& locale) {
    return parseNumber(text, locale).has_value();
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
double roundHalfEven(double value) {
    // rint follows the current rounding mode, which is round-to-nearest-even by default.
    return std::nearbyint(value);
}

std::int32_t toInt32(std::u16string_view text, const NumberLocale& locale) {
    const std::optional<double> value = parseNumber(text, locale);
    if (!value)
        throw RuntimeError(kTypeMismatch);
    const double rounded = roundHalfEven(*value);
    // Tested after rounding, so "2147483647.5" rounds up to 2147483648 and overflows, while
    // "-2147483648.5" rounds to the even -2147483648 and fits. Infinities fail here too. The test
    // must come before the cast, which is undefined for a double outside the range.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw RuntimeError(kOverflow);
    return static_cast<std::int32_t>(rounded);
}

} // namespace platform
