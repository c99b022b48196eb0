/*
 * Checks the colour ramp of the title band by calling TitleBand::columnValue with a column's place
 * and the window's width, both in twips; no window is needed. The widths lie on both sides of
 * 32767, the largest signed 16-bit number, because the ramp must neither overflow nor fall back
 * there.
 */
#include "controls/TitleBar.h"

#include <QtTest>

#include <cstdint>

using controls::TitleBand;

class TestTitleBand : public QObject {
    Q_OBJECT

private slots:
    void bandRunsFromBlackToRedAtAnyWidth_data() {
        QTest::addColumn<double>("width"); // outer width in twips
        QTest::newRow("400 pixels") << 6000.0;
        QTest::newRow("just below 32767 twips") << 32760.0;
        QTest::newRow("32767 twips") << 32767.0;
        QTest::newRow("just past 32767 twips") << 32790.0;
        QTest::newRow("3000 pixels") << 45000.0;
        QTest::newRow("7680 pixels") << 115200.0;
        QTest::newRow("a million twips") << 1000005.0;
    }

    void bandRunsFromBlackToRedAtAnyWidth() {
        QFETCH(double, width);
        QCOMPARE(TitleBand::columnValue(0, width), std::uint32_t(0));
        QCOMPARE(TitleBand::columnValue(width / 2, width), std::uint32_t(128));
        QCOMPARE(TitleBand::columnValue(width * 255 / 256, width), std::uint32_t(255));
        // Every pixel column: only red, never falling back, up to full red at the right edge.
        std::uint32_t previous = 0;
        // A pixel is 15 twips wide, so 6000 twips give 400 columns, the last at 5985. Red must
        // thus be full one column before the width itself.
        for (double x = 0; x < width; x += 15) {
            const std::uint32_t value = TitleBand::columnValue(x, width);
            if (value < previous || value > 256)
                QFAIL(qPrintable(QStringLiteral("x %1: %2 after %3").arg(x).arg(value).arg(previous)));
            previous = value;
        }
        QVERIFY2(previous >= 255, qPrintable(QString::number(previous)));
    }

    // A width of zero must still give a value, black.
    void windowWithoutWidthIsBlack() { QCOMPARE(TitleBand::columnValue(0, 0), std::uint32_t(0)); }
};

QTEST_GUILESS_MAIN(TestTitleBand)
#include "test_titleband.moc"
