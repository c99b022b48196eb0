/*
 * Pins the byte formats of notes and the rules for keys and target paths. An encrypted note is
 * written by taking each character's code page 1251 code, combining it with the key value by XOR
 * and writing the result as decimal text; decoding reads those numbers back and applies the load
 * key. A text note is plain 1251 lines ending in CR LF. Most slots are table driven: the function
 * ending in _data fills the rows, and the slot of the same name runs once per row. Conversion
 * failures arrive as platform::RuntimeError, so the tests compare error numbers.
 */
#include "notes/NoteFormats.h"
#include "notes/NoteOperations.h"
#include "platform/CodePage.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"

#include <QtTest>

#include <climits>
#include <vector>

using namespace notes;

namespace {

// The first character is the decimal sign and the second the grouping sign, so "2,5" reads as 25
// here and as 2.5 with kComma.
const platform::NumberLocale kDot{u'.', u','};
const platform::NumberLocale kComma{u',', 0x00A0};

// Copies the UTF-16 literal unchanged up to its terminating zero and adds no line breaks; the
// caller spells out each CR and LF.
QString withCrLf(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Builds one character per code from 0 to 255, in order. The counter is an int because an unsigned
// char would wrap from 255 to 0 and never end the loop.
QString everyCode() {
    QString text;
    for (int c = 0; c < 256; ++c)
        text += QChar(platform::fromCp1251(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

class TestNoteFormats : public QObject {
    Q_OBJECT

private slots:
    void valueTextHasSignPositionMagnitudeAndOneBlank_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("text");
        // Zero takes the blank sign position, like a positive number.
        QTest::newRow("zero") << 0 << QByteArray(" 0 ");
        QTest::newRow("positive") << 100 << QByteArray(" 100 ");
        QTest::newRow("negative") << -1 << QByteArray("-1 ");
        QTest::newRow("largest") << INT_MAX << QByteArray(" 2147483647 ");
        // The magnitude 2147483648 does not fit in an int, so negating the value before formatting
        // it would overflow.
        QTest::newRow("smallest") << INT_MIN << QByteArray("-2147483648 ");
    }
    void valueTextHasSignPositionMagnitudeAndOneBlank() {
        QFETCH(int, value);
        QFETCH(QByteArray, text);
        QCOMPARE(platform::qtBytes(valueText(value)), text);
    }

    // Each row pairs a typed key with the answer of isUsableKey and the number keyValue must
    // return. Where usable is false, the value column is not looked at.
    void keyTextBecomesKeyValue_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("commaLocale");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("value"); // -1 with usable: overflow (error 6)
        QTest::newRow("digits") << "300" << false << true << 300;
        QTest::newRow("blanks around") << " 7 " << false << true << 7;
        QTest::newRow("negative") << "-300" << false << true << -300;
        QTest::newRow("exponent") << "3E2" << false << true << 300;
        // 1*256 + 2*16 + 12 = 300.
        QTest::newRow("hexadecimal") << "&H12C" << false << true << 300;
        // 4*64 + 5*8 + 4 = 300.
        QTest::newRow("octal") << "&O454" << false << true << 300;
        // Ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4; rounding halves up
        // would give 3 here.
        QTest::newRow("half to even down") << "2.5" << false << true << 2;
        QTest::newRow("half to even up") << "3.5" << false << true << 4;
        QTest::newRow("user's decimal comma") << "2,5" << true << true << 2;
        QTest::newRow("grouping where the point is the decimal") << "2,5" << false << true << 25;
        // This key is a valid number and therefore usable; only its conversion to 32 bits fails.
        // The two functions must keep that difference.
        QTest::newRow("beyond 32 bits") << "9E99" << false << true << -1;
        QTest::newRow("empty") << "" << false << false << 0;
        QTest::newRow("letters") << "abc" << false << false << 0;
        QTest::newRow("wrong key message") << platform::qtText(kWrongKeyMessage) << false << false << 0;
    }
    void keyTextBecomesKeyValue() {
        QFETCH(QString, key);
        QFETCH(bool, commaLocale);
        QFETCH(bool, usable);
        QFETCH(int, value);
        const platform::NumberLocale& locale = commaLocale ? kComma : kDot;
        QCOMPARE(isUsableKey(platform::utf16(key), locale), usable);
        if (!usable)
            return;
        // As -1 marks overflow in this table, a key whose real value is -1 cannot be added as a
        // row without another marker.
        if (value == -1) {
            try {
                keyValue(platform::utf16(key), locale);
                QFAIL("no overflow");
            } catch (const platform::RuntimeError& error) {
                QCOMPARE(error.number(), int(platform::kOverflow));
            }
            return;
        }
        QCOMPARE(keyValue(platform::utf16(key), locale), value);
    }

    void encryptedNoteIsExactlyItsValueTexts_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("bytes");
        // codes 100 and 103 with key 0: the two value texts 100 and 103
        QTest::newRow("worked example") << "dg"
                                        << "0" << QByteArray::fromHex("20313030202031303320");
        // 'a' is 97 and 300 XOR 97 is 333; 'b' is 98 and gives 334. Two blanks separate them: the
        // end of one value text and the sign position of the next.
        QTest::newRow("ab, key 300") << "ab"
                                     << "300" << QByteArray(" 333  334 ");
        // The XOR runs over all 32 bits, so a negative key turns every code negative: -5 XOR 97 is
        // -102.
        QTest::newRow("negative key") << "ab"
                                      << "-5" << QByteArray("-102 -103 ");
        QTest::newRow("exponent key") << "ab"
                                      << "3E2" << QByteArray(" 333  334 ");
        // CR and LF are encrypted as ordinary characters, 13 and 10. Key 0 leaves codes as they
        // are, which makes the rows with it easy to read.
        QTest::newRow("two lines are four values") << "x\r\ny"
                                                   << "0" << QByteArray(" 120  13  10  121 ");
        QTest::newRow("cyrillic through 1251") << "Яа"
                                               << "0" << QByteArray(" 223  224 ");
        // Conversion to 1251 comes before encryption, so é is stored as the code of e, 101, and
        // the accent cannot be restored. A character with no near equivalent becomes a question
        // mark, 63.
        QTest::newRow("nearest equivalent") << "é"
                                            << "0" << QByteArray(" 101 ");
        QTest::newRow("not in the code page") << "中"
                                              << "0" << QByteArray(" 63 ");
        QTest::newRow("empty note") << ""
                                    << "300" << QByteArray();
        // nothing to encrypt, so the key is never converted and cannot overflow
        QTest::newRow("empty note, key beyond 32 bits") << ""
                                                        << "9E99" << QByteArray();
    }
    void encryptedNoteIsExactlyItsValueTexts() {
        QFETCH(QString, note);
        QFETCH(QString, key);
        QFETCH(QByteArray, bytes);
        QCOMPARE(platform::qtBytes(encodeEncryptedNote(platform::utf16(note), platform::utf16(key), kDot)),
                 bytes);
    }

    void encryptedNoteWithKeyBeyond32BitsIsOverflow() {
        try {
            // The note needs at least one character, because an empty one would succeed without
            // converting the key.
            encodeEncryptedNote(u"a", u"9E99", kDot);
            QFAIL("no overflow");
        } catch (const platform::RuntimeError& error) {
            QCOMPARE(error.number(), int(platform::kOverflow));
        }
    }

    // A wrong key shows only when a decoded value falls outside 0 to 255. Keys that differ just in
    // their low 8 bits therefore pass as correct and yield other characters, while a difference in
    // any higher bit is noticed at the first value.
    void decodingWithAKey_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("saveKey");
        QTest::addColumn<QString>("loadKey");
        QTest::addColumn<bool>("wrongKey");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("same key restores") << "ab"
                                           << "300"
                                           << "300" << false << "ab";
        QTest::newRow("low 8 bits differ: other characters") << "ab"
                                                             << "300"
                                                             << "301" << false << "`c"; // 97^1, 98^1
        // 300 and 44 differ by 256 alone: 'a' is stored as 333, and 333 XOR 44 is 353, which is
        // above 255.
        QTest::newRow("bit 8 differs") << "ab"
                                       << "300"
                                       << "44" << true << "";
        // 'a' is stored as 333, and 333 XOR -300 is -103, below zero.
        QTest::newRow("sign differs") << "ab"
                                      << "300"
                                      << "-300" << true << "";
        // The hexadecimal key stands for the 32-bit value with only the sign bit set. It does not
        // overflow, and 97 becomes a large negative number.
        QTest::newRow("bit 31 only") << "ab"
                                     << "0"
                                     << "&H80000000" << true << "";
        QTest::newRow("negative key restores") << "ab"
                                               << "-5"
                                               << "-5" << false << "ab";
        QTest::newRow("same value, other spelling") << "ab"
                                                    << "300"
                                                    << "3E2" << false << "ab";
        QTest::newRow("line break kept") << "x\r\ny"
                                         << "7"
                                         << "7" << false << "x\r\ny";
        QTest::newRow("cyrillic") << "Привет\r\nмир"
                                  << "12345"
                                  << "12345" << false << "Привет\r\nмир";
        // Covers codes that ordinary text rarely holds, such as 0 and 0x98; each must map to a
        // character that maps back to the same code.
        QTest::newRow("every code") << everyCode() << "-77"
                                    << "-77" << false << everyCode();
    }
    void decodingWithAKey() {
        QFETCH(QString, note);
        QFETCH(QString, saveKey);
        QFETCH(QString, loadKey);
        QFETCH(bool, wrongKey);
        QFETCH(QString, loaded);
        // Encoder and decoder run back to back, so an error that cancels out in both would pass
        // here; the exact bytes are pinned by encryptedNoteIsExactlyItsValueTexts.
        const DecodedNote decoded =
            decodeEncryptedNote(encodeEncryptedNote(platform::utf16(note), platform::utf16(saveKey), kDot),
                                platform::utf16(loadKey), kDot);
        QCOMPARE(decoded.wrongKey, wrongKey);
        QCOMPARE(platform::qtText(decoded.text), loaded);
    }

    void wrongKeyStopsAtTheFirstValue() {
        // 333 XOR 44 is 353: a wrong key before the field that is no number is reached.
        const DecodedNote decoded = decodeEncryptedNote(" 333 garbage", u"44", kDot);
        // Parsing all fields before decoding would raise a type mismatch on "garbage" instead of
        // reporting the key, so values have to be read and decoded one at a time.
        QVERIFY(decoded.wrongKey);
        QVERIFY(decoded.text.empty());
    }

    void emptyFileNeverConvertsTheKey() {
        // The input holds only separators, so there is no value to decode. Converting the key up
        // front would raise an overflow here.
        const DecodedNote decoded = decodeEncryptedNote(" \r\n\t ", u"9E99", kDot);
        QVERIFY(!decoded.wrongKey);
        QVERIFY(decoded.text.empty());
    }

    // Pins which bytes separate values. Blanks and line breaks may repeat freely, and a comma ends
    // one field. For failing rows, the values column lists what must have been delivered before
    // the error.
    void valueReader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<int>>("values");
        QTest::addColumn<int>("error"); // 0: all values read
        using V = std::vector<int>;
        QTest::newRow("as written") << QByteArray(" 100  103 ") << V{100, 103} << 0;
        QTest::newRow("negative values") << QByteArray("-102 -103 ") << V{-102, -103} << 0;
        QTest::newRow("empty") << QByteArray() << V{} << 0;
        QTest::newRow("blanks only") << QByteArray("   ") << V{} << 0;
        QTest::newRow("one per line") << QByteArray("1\r\n2\r\n") << V{1, 2} << 0;
        QTest::newRow("LF lines") << QByteArray("1\n\n\n2\n") << V{1, 2} << 0;
        // A tab is skipped ahead of a value, but a later row shows that it does not end one.
        QTest::newRow("commas") << QByteArray("\t 1,2,3") << V{1, 2, 3} << 0;
        QTest::newRow("many blanks") << QByteArray("  7     8   ") << V{7, 8} << 0;
        QTest::newRow("no final delimiter") << QByteArray("12") << V{12} << 0;
        QTest::newRow("plus sign, minus zero, leading zeros") << QByteArray("+5 -0 0012") << V{5, 0, 12} << 0;
        QTest::newRow("32-bit bounds") << QByteArray("2147483647 -2147483648") << V{INT_MAX, INT_MIN} << 0;
        // 2147483648 is one more than INT_MAX; the 1 ahead of it must still be delivered.
        QTest::newRow("one past the top") << QByteArray("1 2147483648") << V{1} << int(platform::kOverflow);
        QTest::newRow("one past the bottom") << QByteArray("-2147483649") << V{} << int(platform::kOverflow);
        // 400 digits exceed even the range of a double, so overflow has to be recognised without
        // first holding the number in a wider type.
        QTest::newRow("many digits") << QByteArray(400, '9') << V{} << int(platform::kOverflow);
        QTest::newRow("letters") << QByteArray("1 x 2") << V{1} << int(platform::kTypeMismatch);
        QTest::newRow("fraction") << QByteArray("1.5") << V{} << int(platform::kTypeMismatch);
        QTest::newRow("sign alone") << QByteArray("-") << V{} << int(platform::kTypeMismatch);
        // Unlike repeated blanks, two commas enclose an empty field, and an empty field is no
        // number.
        QTest::newRow("empty field between commas")
            << QByteArray("1,,2") << V{1} << int(platform::kTypeMismatch);
        QTest::newRow("tab does not end a value")
            << QByteArray("1\t2") << V{} << int(platform::kTypeMismatch);
        // The octal escape takes at most three digits, so these are the three bytes '1', NUL and
        // '2'. The explicit length is needed because the text would otherwise end at the NUL.
        QTest::newRow("nul byte") << QByteArray("1\0002", 3) << V{} << int(platform::kTypeMismatch);
    }
    void valueReader() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::vector<int>, values);
        QFETCH(int, error);
        EncryptedValueReader reader(platform::bytesView(bytes));
        std::vector<int> read;
        int failure = 0;
        try {
            // The condition tests whether a value is present, not whether it is nonzero, so a
            // stored 0 does not end the loop.
            while (const std::optional<std::int32_t> value = reader.next())
                read.push_back(*value);
        } catch (const platform::RuntimeError& e) {
            failure = e.number();
        }
        // Values are compared even after an error, so the reader must hand out each good value
        // before it fails on a later field.
        QCOMPARE(read, values);
        QCOMPARE(failure, error);
    }

    // Encoding adds exactly one CR LF after the text, whatever the text ends with; an empty note
    // therefore takes two bytes.
    void textNoteEndsWithCrLf_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("abc") << "abc" << QByteArray("abc\r\n");
        QTest::newRow("empty") << "" << QByteArray("\r\n");
        QTest::newRow("two lines") << "x\r\ny" << QByteArray("x\r\ny\r\n");
        QTest::newRow("cyrillic") << "Яё" << QByteArray("\xDF\xB8\r\n");
        QTest::newRow("not in the code page") << "中" << QByteArray("?\r\n");
    }
    void textNoteEndsWithCrLf() {
        QFETCH(QString, note);
        QFETCH(QByteArray, bytes);
        QCOMPARE(platform::qtBytes(encodeTextNote(platform::utf16(note))), bytes);
    }

    // A line ends at CR or CR LF, and each line comes back with CR LF. LF alone is ordinary text.
    // An empty file has no lines and gives an empty note.
    void textFileLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("note");
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("no final break") << QByteArray("abc") << "abc\r\n";
        QTest::newRow("CR LF") << QByteArray("abc\r\n") << "abc\r\n";
        QTest::newRow("only a break") << QByteArray("\r\n") << "\r\n";
        QTest::newRow("lone CR ends a line") << QByteArray("a\rb") << "a\r\nb\r\n";
        // The first CR ends "a", and the CR LF pair after it ends an empty line, so three lines
        // come back.
        QTest::newRow("CR then CR LF") << QByteArray("a\r\r\nb") << "a\r\n\r\nb\r\n";
        // A final break does not open another empty line.
        QTest::newRow("trailing lone CR") << QByteArray("a\r") << "a\r\n";
        QTest::newRow("LF only stays in the line") << QByteArray("a\nb\n") << withCrLf(u"a\nb\n\r\n");
        // LF followed by CR is not a pair: the LF stays at the end of the first line and the CR
        // ends that line.
        QTest::newRow("LF CR") << QByteArray("a\n\rb") << withCrLf(u"a\n\r\nb\r\n");
        QTest::newRow("cyrillic") << QByteArray("\xCF\xF0\xE8\r\n") << "При\r\n";
        QTest::newRow("unassigned 0x98") << QByteArray("\x98") << withCrLf(u"\u0098\r\n");
    }
    void textFileLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, note);
        QCOMPARE(platform::qtText(decodeTextNote(platform::bytesView(bytes))), note);
    }

    // Decoding returns the last line with its break and encoding adds one more, so each load and
    // save grows the file by two bytes: 5, 7, then 9.
    void eachTextCycleAddsOneEmptyLine() {
        std::string file = encodeTextNote(u"abc");
        QCOMPARE(file, std::string("abc\r\n"));
        QVERIFY(decodeTextNote(file) == u"abc\r\n");
        file = encodeTextNote(decodeTextNote(file));
        QCOMPARE(file, std::string("abc\r\n\r\n"));
        file = encodeTextNote(decodeTextNote(file));
        QCOMPARE(file, std::string("abc\r\n\r\n\r\n"));
    }

    void targetPathRule_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("path");
        // Expected paths are built with the platform's separator, so the rows hold where it is a
        // backslash too.
        const QString s = QDir::separator();
        QTest::newRow("folder") << "/home/u"
                                << "a"
                                << ".kvr"
                                << "/home/u" + s + "a.kvr";
        QTest::newRow("root: one separator") << s << "a"
                                             << ".kvr" << s + "a.kvr";
        // A separator already at the end of the folder must not be doubled.
        QTest::newRow("folder ending in a separator") << "/home/u" + s << "a"
                                                      << ".txt"
                                                      << "/home/u" + s + "a.txt";
        // The extension is appended without looking at the name, so "note.kvr" becomes
        // "note.kvr.kvr".
        QTest::newRow("extension always added") << "/home/u"
                                                << "note.kvr"
                                                << ".kvr"
                                                << "/home/u" + s + "note.kvr.kvr";
        QTest::newRow("other extension kept") << "/home/u"
                                              << "note.txt"
                                              << ".kvr"
                                              << "/home/u" + s + "note.txt.kvr";
    }
    void targetPathRule() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, path);
        QCOMPARE(targetPath(folder, name, extension), path);
    }
};

// Nothing here opens a window, so a core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestNoteFormats)
#include "test_NoteFormats.moc"
