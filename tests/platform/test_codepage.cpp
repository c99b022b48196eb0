/*
 * Checks the conversion between code page 1251 and UTF-16 in both directions. decoded() and
 * encoded() give the answer of a second converter, or nothing where it has none, and the tests
 * hold platform::fromCp1251() and platform::toCp1251() against them one character at a time.
 * Characters outside the page are checked with a table of examples and then with Unicode
 * decompositions for every 16-bit unit. That last test looks characters up through fromCp1251()
 * itself, so its result means something only while the decoding table is right.
 */
#include "platform/CodePage.h"
#include "platform/QtText.h"

#include <optional>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// An independent table of code page 1251: Qt's converter (ICU) on Linux; on Windows, where Qt
// has no ICU, the system's own.
std::optional<char16_t> decoded(unsigned char code) {
    const char byte = static_cast<char>(code);
#ifdef Q_OS_WIN
    wchar_t c = 0;
    // MB_ERR_INVALID_CHARS makes the call fail on a byte it cannot convert instead of putting a
    // substitute in c, so a missing code comes out as nothing.
    if (::MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &byte, 1, &c, 1) != 1)
        return std::nullopt;
    return char16_t(c);
#else
    QStringDecoder decoder("windows-1251");
    const QString text = decoder.decode(QByteArrayView(&byte, 1));
    // isValid() is false when Qt has no converter of this name, which would otherwise look like a
    // page without characters.
    if (!decoder.isValid() || decoder.hasError() || text.size() != 1)
        return std::nullopt;
    return text.front().unicode();
#endif
}

std::optional<unsigned char> encoded(char16_t c) {
#ifdef Q_OS_WIN
    const wchar_t wide = wchar_t(c);
    char byte = 0;
    BOOL lacking = FALSE;
    // Without WC_NO_BEST_FIT_CHARS the system would itself turn é into e and report success, and é
    // would count as a character of the page. lacking tells that the default character was
    // written, which also returns a length of 1.
    if (::WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, &wide, 1, &byte, 1, nullptr, &lacking) != 1 ||
        lacking)
        return std::nullopt;
    return static_cast<unsigned char>(byte);
#else
    QStringEncoder encoder("windows-1251"); // an error stays set after resetState()
    const QByteArray bytes = encoder.encode(QString(QChar{c}));
    // A character the page lacks may still yield one substitute byte, so the size alone does not
    // tell and hasError() is asked too.
    if (encoder.hasError() || bytes.size() != 1)
        return std::nullopt;
    return static_cast<unsigned char>(bytes[0]);
#endif
}

} // namespace

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void everyCodeRoundTrips() {
        QByteArray all(256, Qt::Uninitialized);
        for (int code = 0; code < 256; ++code)
            all[code] = static_cast<char>(code);
        // The whole buffer goes through the string overloads here, and the loop below repeats it
        // with the single-character ones, so the two forms must agree as well.
        const QString text = platform::qtText(platform::fromCp1251(platform::bytesView(all)));
        QCOMPARE(text.size(), 256);
        QCOMPARE(platform::qtBytes(platform::toCp1251(platform::utf16(text))), all);
        for (int code = 0; code < 256; ++code) {
            const char16_t c = platform::fromCp1251(static_cast<unsigned char>(code));
            QCOMPARE(text[code].unicode(), c);
            QCOMPARE(int(platform::toCp1251(c)), code);
        }
    }

    void tableAgreesWithQt() {
        for (int code = 0; code < 256; ++code) {
            const std::optional<char16_t> expected = decoded(static_cast<unsigned char>(code));
            // All 256 codes need a counterpart, the unassigned 0x98 included.
            QVERIFY(expected);
            QVERIFY2(platform::fromCp1251(static_cast<unsigned char>(code)) == *expected,
                     qPrintable(QStringLiteral("code 0x%1").arg(code, 2, 16, QLatin1Char('0'))));
        }
    }

    void charactersBecomeTheirCodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("codes");

        QTest::newRow("ascii") << QStringLiteral("Az09 ~\r\n") << QByteArray("Az09 ~\r\n");
        QTest::newRow("Cyrillic А Я а я") << QStringLiteral("АЯая") << QByteArray("\xC0\xDF\xE0\xFF");
        QTest::newRow("Ё ё") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8");
        QTest::newRow("Ukrainian Ї і Ґ") << QStringLiteral("Їіґ") << QByteArray("\xAF\xB3\xB4");
        QTest::newRow("euro sign") << QStringLiteral("€") << QByteArray("\x88");
        QTest::newRow("numero sign") << QStringLiteral("№") << QByteArray("\xB9");
        QTest::newRow("no-break space") << QStringLiteral("\u00A0") << QByteArray("\xA0");
        QTest::newRow("unassigned 0x98 keeps its code") << QStringLiteral("\u0098") << QByteArray("\x98");
        QTest::newRow("é becomes e") << QStringLiteral("é") << QByteArray("e");
        QTest::newRow("Ñ becomes N") << QStringLiteral("Ñ") << QByteArray("N");
        QTest::newRow("ö becomes o") << QStringLiteral("ö") << QByteArray("o");
        // U+04D1 decomposes into U+0430 and the combining breve U+0306; the base U+0430 has the
        // code 0xE0.
        QTest::newRow("Cyrillic with breve becomes its base")
            << QStringLiteral("\u04D1") << QByteArray("\xE0");
        QTest::newRow("Chinese becomes ?") << QStringLiteral("中") << QByteArray("?");
        QTest::newRow("Greek becomes ?") << QStringLiteral("λ") << QByteArray("?");
        QTest::newRow("lone surrogate becomes ?") << QString(QChar(0xD800)) << QByteArray("?");
        // Eight units give eight bytes. The space belongs to the text and also ends the \xF7
        // escape, which would otherwise take the letter e as another hex digit.
        QTest::newRow("mixed") << QStringLiteral("Ключ é中!") << QByteArray("\xCA\xEB\xFE\xF7 e?!");
    }

    void charactersBecomeTheirCodes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, codes);
        QCOMPARE(platform::qtBytes(platform::toCp1251(platform::utf16(text))), codes);
    }

    // Characters the page lacks are ours to map; those it has must give the same bytes as Qt.
    void encodingAgreesWithQtWhereThePageHasTheCharacter() {
        int compared = 0;
        // Every character of the page lies below 0x3000; the highest is the trade mark sign,
        // U+2122.
        for (char16_t c = 0; c < 0x3000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const std::optional<unsigned char> expected = encoded(c);
            if (!expected)
                continue;
            ++compared;
            QVERIFY2(platform::toCp1251(c) == *expected,
                     qPrintable(QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0'))));
        }
        // Without this count the loop would also pass if encoded() returned nothing for every
        // character.
        QCOMPARE(compared, 256);
    }

    // Every 16-bit unit the page lacks: its nearest equivalent is the base of its Unicode
    // decomposition where that is a character of the page followed by combining marks only,
    // else '?'; worked out here from Qt's character data.
    void nearestEquivalentsFollowTheDecompositions() {
        // The page's own code of a character (its table is checked above), or nothing.
        const auto codeOf = [](char16_t c) -> std::optional<unsigned char> {
            for (int code = 0; code < 256; ++code)
                if (platform::fromCp1251(static_cast<unsigned char>(code)) == c)
                    return static_cast<unsigned char>(code);
            return std::nullopt;
        };
        // An int counter, because a char16_t would wrap from 0xFFFF to 0 and the loop would not
        // end.
        for (int unit = 0; unit < 0x10000; ++unit) {
            const char16_t c = char16_t(unit);
            if (codeOf(c))
                continue;
            int expected = '?';
            const QString decomposition = QChar(c).decomposition();
            if (!decomposition.isEmpty() && !decomposition.front().isSurrogate()) {
                bool onlyMarks = true;
                // Starts after the base. A decomposition of one character has no marks to fail on,
                // so the Kelvin sign U+212A is expected to become K, while the ligature U+FB01,
                // "fi", has a letter second and is expected to become '?'.
                for (qsizetype i = 1; i < decomposition.size(); ++i)
                    onlyMarks = onlyMarks && decomposition[i].isMark();
                const std::optional<unsigned char> base = codeOf(decomposition.front().unicode());
                if (onlyMarks && base)
                    expected = *base;
            }
            QVERIFY2(int(platform::toCp1251(c)) == expected,
                     qPrintable(QStringLiteral("U+%1").arg(unit, 4, 16, QLatin1Char('0'))));
        }
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "test_codepage.moc"
