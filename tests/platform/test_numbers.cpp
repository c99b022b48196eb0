/*
 * Checks how number texts become doubles and 32-bit integers, and which decimal and group
 * separators a locale name or the environment selects. The parsing tests are table-driven: a row
 * carries a text and, where both locales matter, a flag that localeFor turns into one of two fixed
 * locales. parseNumber and isNumeric are held to the same verdict on a text, while int32Error
 * turns a failed toInt32 into an error number that can be compared. The separator tests work
 * differently: one takes its expectations from QLocale, the other temporarily rewrites the process
 * environment.
 */
#include "ErrorNumbers.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"

#include <QLocale>
#include <QtTest>

#include <cstdint>
#include <limits>
#include <optional>

using platform::NumberLocale;

namespace {

const NumberLocale kEnglish{u'.', u','};
// The group separator is U+00A0, the no-break space; the rows below show that a plain blank
// between digits is accepted for it too.
const NumberLocale kRussian{u',', 0x00A0};

// Returns a reference to a namespace constant, so callers may keep it for the whole test, as
// otherTextsAreNotNumeric does.
const NumberLocale& localeFor(bool russian) {
    return russian ? kRussian : kEnglish;
}

// Runs the conversion only for its error and discards the value. An empty result means that the
// conversion went through.
std::optional<int> int32Error(const QString& text, const NumberLocale& locale) {
    return errorOf([&] { (void)platform::toInt32(platform::utf16(text), locale); });
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name without the suffix, which then runs once per row. Renaming one of a
// pair means renaming the other.
class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    void numericTextsHaveTheirValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<double>("value");

        QTest::newRow("digits") << "12345" << false << 12345.0;
        QTest::newRow("blanks around") << "  42   " << false << 42.0;
        QTest::newRow("tab around") << "\t42\t" << false << 42.0;
        QTest::newRow("plus") << "+7" << false << 7.0;
        QTest::newRow("minus") << "-7" << false << -7.0;
        QTest::newRow("minus inside blanks") << " -7 " << false << -7.0;
        QTest::newRow("leading zeros") << "007" << false << 7.0;

        QTest::newRow("exponent 1E2") << "1E2" << false << 100.0;
        QTest::newRow("exponent 1e+2") << "1e+2" << false << 100.0;
        QTest::newRow("exponent 2.5E-1") << "2.5E-1" << false << 0.25;
        QTest::newRow("negative with exponent") << "-3E3" << false << -3000.0;
        QTest::newRow("exponent with decimal comma") << "2,5E1" << true << 25.0;
        // The value lies below the smallest double, and the text still counts as numeric with
        // value zero.
        QTest::newRow("exponent far below the range is zero") << "1E-400" << false << 0.0;

        // Prefixed texts are read in base 16 or 8: &HaB is 10 * 16 + 11 = 171 and &O17 is 8 + 7 =
        // 15.
        QTest::newRow("&H") << "&H10" << false << 16.0;
        QTest::newRow("&h lower case, digits lower case") << "&hff" << false << 255.0;
        QTest::newRow("&H mixed case digits") << "&HaB" << false << 171.0;
        QTest::newRow("&O") << "&O17" << false << 15.0;
        QTest::newRow("&o lower case") << "&o17" << false << 15.0;
        QTest::newRow("&H in blanks") << " &H10 " << false << 16.0;
        QTest::newRow("&H with minus") << "-&H10" << false << -16.0;
        QTest::newRow("&H largest positive") << "&H7FFFFFFF" << false << 2147483647.0;
        // A prefixed value that fills 32 bits is read as two's complement: 2147483648 - 4294967296
        // = -2147483648. One step lower, &H7FFFFFFF stays positive.
        QTest::newRow("&H 8 digits, top bit set") << "&H80000000" << false << -2147483648.0;
        QTest::newRow("&H 8 digits all ones") << "&HFFFFFFFF" << false << -1.0;
        QTest::newRow("&H FFFFFFFE") << "&HFFFFFFFE" << false << -2.0;
        QTest::newRow("&O 32 bits all ones") << "&O37777777777" << false << -1.0;
        // The value decides whether 32 bits are exceeded, not the number of digits: ten digits are
        // fine here because the first eight are zeros.
        QTest::newRow("&H leading zeros beyond 8 digits") << "&H0000000010" << false << 16.0;

        QTest::newRow("en decimal point") << "1.5" << false << 1.5;
        QTest::newRow("en fraction only") << ".5" << false << 0.5;
        QTest::newRow("en point at the end") << "5." << false << 5.0;
        QTest::newRow("en grouping") << "1,000" << false << 1000.0;
        QTest::newRow("en grouping and decimals") << "1,234,567.25" << false << 1234567.25;
        // Group separators are skipped without checking that groups have three digits, so this
        // reads as 15. The next row reads the same text as 1.5 because the comma is the Russian
        // decimal separator.
        QTest::newRow("en comma is grouping, not a decimal") << "1,5" << false << 15.0;
        QTest::newRow("ru decimal comma") << "1,5" << true << 1.5;
        QTest::newRow("ru fraction only") << ",5" << true << 0.5;
        QTest::newRow("ru no-break space grouping") << QStringLiteral("1\u00A0000") << true << 1000.0;
        QTest::newRow("ru plain blank grouping") << "1 000" << true << 1000.0;
        QTest::newRow("ru grouping and decimals")
            << QStringLiteral("-1\u00A0234 567,5") << true << -1234567.5;
    }

    void numericTextsHaveTheirValue() {
        QFETCH(QString, text);
        QFETCH(bool, russian);
        QFETCH(double, value);
        const std::optional<double> parsed = platform::parseNumber(platform::utf16(text), localeFor(russian));
        // QVERIFY leaves the function on failure, so the dereference below is reached only with a
        // value present.
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, value);
        QVERIFY(platform::isNumeric(platform::utf16(text), localeFor(russian)));
    }

    void otherTextsAreNotNumeric_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("russian");

        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " " << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("wrong key message") << QStringLiteral("Ключ не верен") << true;
        QTest::newRow("digits then letter") << "12x" << false;
        QTest::newRow("exponent without digits") << "1e" << false;
        QTest::newRow("exponent sign without digits") << "1e+" << false;
        // An exponent needs digits before it; otherwise a word such as this one would pass as a
        // number.
        QTest::newRow("exponent alone") << "E5" << false;
        QTest::newRow("two decimal points") << "1.2.3" << false;
        QTest::newRow("two decimal commas") << "1,2,3" << true;
        QTest::newRow("point alone") << "." << false;
        QTest::newRow("two signs") << "--1" << false;
        QTest::newRow("plus minus") << "+-1" << false;
        QTest::newRow("sign alone") << "-" << false;
        QTest::newRow("sign at the end") << "1-" << false;
        QTest::newRow("blank between digits, en") << "1 000" << false;
        // A group separator must have digits on both sides, unlike the decimal point, for which .5
        // and 5. are accepted above.
        QTest::newRow("group separator at the start") << ",1" << false;
        QTest::newRow("group separator at the end") << "1," << false;
        QTest::newRow("ru point is no decimal separator") << "1.5" << true;
        // Once the decimal point has been read, a group separator no longer belongs to the number.
        QTest::newRow("en comma after the decimals") << "1.000,5" << false;
        QTest::newRow("&H without digits") << "&H" << false;
        QTest::newRow("&H bad digit") << "&HG" << false;
        QTest::newRow("&O digit 8") << "&O8" << false;
        QTest::newRow("ampersand alone") << "&" << false;
        QTest::newRow("ampersand, unknown letter") << "&X10" << false;
        // Blanks are allowed around the whole number but not between the prefix and its digits.
        QTest::newRow("&H blank before digits") << "&H 10" << false;
        // C library parsers such as strtod accept this word as infinity, so a parser built on one
        // has to refuse it itself.
        QTest::newRow("infinity word") << "inf" << false;
    }

    void otherTextsAreNotNumeric() {
        QFETCH(QString, text);
        QFETCH(bool, russian);
        const NumberLocale& locale = localeFor(russian);
        QVERIFY(!platform::parseNumber(platform::utf16(text), locale).has_value());
        QVERIFY(!platform::isNumeric(platform::utf16(text), locale));
        // Unreadable text must give a type mismatch, which keeps it distinct from the overflow
        // reported for numeric text that is too large.
        QCOMPARE(int32Error(text, locale), std::optional<int>(platform::kTypeMismatch));
    }

    void int32ValueRoundsHalvesToEven_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<int>("value");

        // Declared as int because the type streamed into a row has to match the type of its
        // column.
        constexpr int kMin = std::numeric_limits<std::int32_t>::min();
        constexpr int kMax = std::numeric_limits<std::int32_t>::max();
        QTest::newRow("0.5") << "0.5" << false << 0;
        QTest::newRow("1.5") << "1.5" << false << 2;
        QTest::newRow("2.5") << "2.5" << false << 2;
        QTest::newRow("3.5") << "3.5" << false << 4;
        QTest::newRow("-0.5") << "-0.5" << false << 0;
        QTest::newRow("-1.5") << "-1.5" << false << -2;
        QTest::newRow("-2.5") << "-2.5" << false << -2;
        QTest::newRow("below a half") << "2.49" << false << 2;
        QTest::newRow("above a half") << "2.51" << false << 3;
        // Rounding by adding 0.5 and taking the floor would fail here: the sum is rounded to 1.0
        // in double arithmetic and gives 1 instead of 0.
        QTest::newRow("largest double below 0.5") << "0.49999999999999994" << false << 0;
        QTest::newRow("ru 2,5") << "2,5" << true << 2;
        QTest::newRow("ru 3,5") << "3,5" << true << 4;
        QTest::newRow("exponent 2.5E-1") << "2.5E-1" << false << 0;
        QTest::newRow("exponent 25E-1") << "25E-1" << false << 2;
        QTest::newRow("exponent 1E2") << "1E2" << false << 100;
        QTest::newRow("exponent far below the range") << "-1E-400" << false << 0;
        QTest::newRow("largest") << "2147483647" << false << kMax;
        // The range applies to the rounded result, so a text slightly above the maximum still
        // converts.
        QTest::newRow("largest plus 0.4") << "2147483647.4" << false << kMax;
        QTest::newRow("even below the largest") << "2147483646.5" << false << 2147483646;
        QTest::newRow("smallest") << "-2147483648" << false << kMin;
        // Halfway between -2147483648 and -2147483649, the even neighbour is the first, which
        // still fits.
        QTest::newRow("smallest minus a half, even") << "-2147483648.5" << false << kMin;
        QTest::newRow("&H all ones") << "&HFFFFFFFF" << false << -1;
        QTest::newRow("&H top bit") << "&H80000000" << false << kMin;
        QTest::newRow("&O") << "&O777" << false << 511;
        QTest::newRow("five-character key") << "99999" << false << 99999;
    }

    void int32ValueRoundsHalvesToEven() {
        QFETCH(QString, text);
        QFETCH(bool, russian);
        QFETCH(int, value);
        // The error is fetched first so that a failing row reports its error number instead of
        // letting the error escape from the second conversion below.
        const std::optional<int> error = int32Error(text, localeFor(russian));
        QVERIFY2(!error, qPrintable(QStringLiteral("error %1").arg(error.value_or(0))));
        QCOMPARE(platform::toInt32(platform::utf16(text), localeFor(russian)), value);
    }

    void valuesOutsideInt32AreOverflow_data() {
        QTest::addColumn<QString>("text");

        QTest::newRow("largest plus one") << "2147483648";
        // The neighbours are 2147483647, which is odd, and 2147483648, which is even; rounding
        // picks the even one, just past the range.
        QTest::newRow("largest plus a half rounds to even, above") << "2147483647.5";
        QTest::newRow("smallest minus one") << "-2147483649";
        QTest::newRow("smallest minus 0.6") << "-2147483648.6";
        QTest::newRow("exponent 1E10") << "1E10";
        QTest::newRow("exponent past double") << "1E400";
        QTest::newRow("negative exponent past double") << "-1E400";
        // The digits alone already mean -2147483648, so the minus sign produces 2147483648, one
        // more than the maximum.
        QTest::newRow("minus &H80000000") << "-&H80000000";
        QTest::newRow("&H past 32 bits") << "&H100000000";
        // Nineteen hex digits exceed even 64 bits, so collecting them in an integer that wraps
        // would lose the overflow.
        QTest::newRow("&H far past 32 bits") << "&H123456789ABCDEF0123";
        QTest::newRow("minus &H past 32 bits") << "-&H100000000";
        // 4 * 8^10 is 2^32, the first octal value that needs a 33rd bit.
        QTest::newRow("&O past 32 bits") << "&O40000000000";
    }

    void valuesOutsideInt32AreOverflow() {
        QFETCH(QString, text);
        // Numeric all the same: only the conversion fails.
        QVERIFY(platform::isNumeric(platform::utf16(text), kEnglish));
        QCOMPARE(int32Error(text, kEnglish), std::optional<int>(platform::kOverflow));
    }

    // Every locale the common locale data knows, by the names a user sets: the same separators
    // as Qt's locale of that name.
    void namedLocalesHaveTheirSeparators() {
        // Besides ordinary names, the list covers an empty one, an encoding suffix, an unknown
        // language, an unknown territory and a script modifier.
        QStringList names = {"C", "POSIX", "", "C.UTF-8", "xx_YY", "ru", "de_XX", "sr_RS@latin"};
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            // Each locale is tried in three forms, for example de_DE, de_DE.UTF-8 and de.
            names << locale.name() << locale.name() + ".UTF-8" << locale.name().section(u'_', 0, 0);
        }
        for (const QString& name : names) {
            const QLocale expected(name);
            const NumberLocale named = NumberLocale::named(name.toStdString());
            const QString decimal = expected.decimalPoint();
            const QString group = expected.groupSeparator();
            // QLocale returns separators as strings, while NumberLocale holds one UTF-16 unit.
            // Where the string is not exactly one unit long, the expected decimal point falls back
            // to a full stop and the group separator to 0.
            QVERIFY2(named.decimalPoint == (decimal.size() == 1 ? decimal[0].unicode() : u'.'),
                     qPrintable(name));
            QVERIFY2(named.groupSeparator == (group.size() == 1 ? group[0].unicode() : 0), qPrintable(name));
        }
    }

#ifndef Q_OS_WIN
    // An empty byte array in the first three columns means that the variable is unset. The
    // separators are int columns, so character constants are cast when streamed.
    void systemLocaleFollowsTheEnvironment_data() {
        QTest::addColumn<QByteArray>("all");
        QTest::addColumn<QByteArray>("numeric");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<int>("decimalPoint");
        QTest::addColumn<int>("groupSeparator");
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << int(u'.')
                                     << int(u',');
        QTest::newRow("LANG ru") << QByteArray() << QByteArray() << QByteArray("ru_RU.UTF-8") << int(u',')
                                 << 0xA0;
        QTest::newRow("LANG en") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << int(u'.')
                                 << int(u',');
        QTest::newRow("LC_NUMERIC before LANG") << QByteArray() << QByteArray("de_DE.UTF-8")
                                                << QByteArray("en_US.UTF-8") << int(u',') << int(u'.');
        // Russian and German share the decimal comma, so only the group separator shows that
        // LC_ALL won over LC_NUMERIC.
        QTest::newRow("LC_ALL before both") << QByteArray("ru_RU.UTF-8") << QByteArray("de_DE.UTF-8")
                                            << QByteArray("en_US.UTF-8") << int(u',') << 0xA0;
        QTest::newRow("LANG C") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << int(u'.')
                                << int(u',');
    }

    void systemLocaleFollowsTheEnvironment() {
        QFETCH(QByteArray, all);
        QFETCH(QByteArray, numeric);
        QFETCH(QByteArray, lang);
        QFETCH(int, decimalPoint);
        QFETCH(int, groupSeparator);
        // The previous values must be read before the first loop overwrites them, because the
        // environment belongs to the whole process.
        const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_NUMERIC"), qgetenv("LANG")};
        const char* variables[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
        const QByteArray values[] = {all, numeric, lang};
        for (int i = 0; i < 3; ++i)
            values[i].isEmpty() ? qunsetenv(variables[i]) : qputenv(variables[i], values[i]);
        const NumberLocale system = NumberLocale::system();
        // Restored before the comparisons, since a failing QCOMPARE returns at once and would
        // leave the changed variables to later tests.
        for (int i = 0; i < 3; ++i)
            saved[i].isEmpty() ? qunsetenv(variables[i]) : qputenv(variables[i], saved[i]);
        QCOMPARE(int(system.decimalPoint), decimalPoint);
        QCOMPARE(int(system.groupSeparator), groupSeparator);
    }
#endif
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file rather than a
// header.
QTEST_GUILESS_MAIN(TestNumbers)
#include "test_numbers.moc"
