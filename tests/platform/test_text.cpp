/*
 * Holds the platform's text conversions against Qt's own, on good text as well as on malformed
 * bytes and lone surrogates. One helper per decoder turns a refusal into an empty optional, so a
 * single comparison covers both whether the bytes are accepted and what text they give. Named rows
 * pin down the known edges, and random loops look between them; their seeds are fixed, so a
 * failure comes back on the next run.
 */
#include "platform/QtText.h"
#include "platform/Text.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtTest>

#include <optional>
#include <string>

namespace {

// What the toolkit's strict decoder makes of bytes: the note command's reading before.
std::optional<QString> qtDecoded(const QByteArray& bytes) {
    // ConvertInitialBom keeps a leading mark in the text instead of dropping it. Stateless makes a
    // sequence cut off at the end an error, where the decoder would otherwise wait for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // decode() returns a lazy object, and the conversion runs when it becomes a QString, so
    // hasError() has to be asked after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> ours(const QByteArray& bytes) {
    const std::optional<std::u16string> text = platform::utf16FromUtf8(platform::bytesView(bytes));
    return text ? std::optional<QString>(platform::qtText(*text)) : std::nullopt;
}

// Short byte strings, mostly of lead and continuation bytes, where the decoders' edges are.
QByteArray randomBytes(QRandomGenerator& random) {
    static const unsigned char kInteresting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                                 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x90, 0x8F};
    QByteArray bytes;
    // Gives 0 to 7 bytes: the empty string is included, and a four-byte sequence still has room
    // for neighbours.
    const int length = int(random.bounded(8));
    // About half of the bytes come from the table, the rest from the full range 0 to 255.
    for (int i = 0; i < length; ++i)
        bytes += char(random.bounded(2) ? kInteresting[random.bounded(int(sizeof kInteresting))]
                                        : random.bounded(256));
    return bytes;
}

} // namespace

class TestText : public QObject {
    Q_OBJECT

private slots:
    void utf8ReadsAsTheStrictDecoderReadsIt_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ascii") << QByteArray("note\r\n");
        QTest::newRow("Cyrillic") << QByteArray("\xd0\xb7\xd0\xb0");
        QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbfx");
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x93\x9d");
        QTest::newRow("largest") << QByteArray("\xf4\x8f\xbf\xbf");
        // EF BF BE is U+FFFE, which is no character but still a valid code point to encode.
        QTest::newRow("noncharacter") << QByteArray("\xef\xbf\xbe");
        // These bytes would give U+110000, one past the row "largest".
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
        // These bytes would give U+D800, half of a surrogate pair, which UTF-8 does not allow on
        // its own.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
        QTest::newRow("overlong NUL") << QByteArray("\xc0\x80");
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\x80");
        // F0 announces four bytes and only three are there.
        QTest::newRow("cut at the end") << QByteArray("a\xf0\x9f\x98");
        QTest::newRow("stray continuation") << QByteArray("\x80");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9");
    }

    void utf8ReadsAsTheStrictDecoderReadsIt() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(ours(bytes), qtDecoded(bytes));
    }

    void randomBytesReadAsTheStrictDecoderReadsThem() {
        QRandomGenerator random(1251);
        for (int i = 0; i < 200000; ++i) {
            const QByteArray bytes = randomBytes(random);
            QVERIFY2(ours(bytes) == qtDecoded(bytes), bytes.toHex().constData());
        }
    }

    // Lone surrogates among them: '?' as the toolkit writes them; native names keep stray bytes.
    void utf16WritesAsTheToolkitWritesIt() {
        QRandomGenerator random(866);
        // D83D followed by DCDD is a proper pair, U+1F4DD. In the other order, or next to other
        // units, each is a lone surrogate, so random picks produce both cases.
        static const char16_t kUnits[] = {u'a',   0x00E9, 0x0416, 0xD83D, 0xDCDD,
                                          0xDC80, 0xDCFF, 0xFFFD, 0xFEFF};
        for (int i = 0; i < 100000; ++i) {
            QString text;
            const int length = int(random.bounded(6));
            for (int k = 0; k < length; ++k)
                text += QChar(kUnits[random.bounded(int(std::size(kUnits)))]);
            QCOMPARE(platform::qtBytes(platform::utf8(text)), text.toUtf8());
        }
        for (int i = 0; i < 100000; ++i) {
            // Qt's answer is not consulted here. The one demand is that bytes turned into a name
            // and back are unchanged, even when they are not valid UTF-8.
            const QByteArray native = randomBytes(random);
            QCOMPARE(platform::qtBytes(platform::nativeName(platform::qtName(platform::bytesView(native)))),
                     native);
        }
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
