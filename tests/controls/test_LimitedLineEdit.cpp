/*
 * Checks how LimitedLineEdit treats text that the program assigns and text that the user types,
 * pastes or deletes. An assigned text is cut to the limit in force at that moment, and lowering
 * the limit later leaves it whole; the edit tests use this to get a box that is already over its
 * limit. Typing or pasting is refused whole when the result would be too long, while deleting is
 * let through even if the rest is still too long. A refused edit must also send no changed signal.
 */
#include "controls/LimitedLineEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using controls::LimitedLineEdit;

// The platform's length-limit rules of a text box, driven with real key events.
class TestLimitedLineEdit : public QObject {
    Q_OBJECT

private slots:
    void assignmentIsCutAndLoweringKeepsText_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("assigned");
        QTest::addColumn<int>("lowered");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cut to the limit") << 5 << "1234567" << 5 << "12345";
        QTest::newRow("fits") << 5 << "123" << 5 << "123";
        // A limit of 0 means that there is no limit.
        QTest::newRow("no limit") << 0 << "1234567890" << 0 << "1234567890";
        // The text has 13 characters, so it just fits the first limit and must outlive the drop to
        // 5.
        QTest::newRow("lowered after assignment") << 13 << "Ключ не верен" << 5 << "Ключ не верен";
    }

    void assignmentIsCutAndLoweringKeepsText() {
        QFETCH(int, limit);
        QFETCH(QString, assigned);
        QFETCH(int, lowered);
        QFETCH(QString, expected);
        LimitedLineEdit box;
        box.setLimit(limit);
        box.setText(assigned);
        // Must come after setText: with the limit already at 5, the 13 characters of the last row
        // would be cut to five.
        box.setLimit(lowered);
        QCOMPARE(box.text(), expected);
        QCOMPARE(box.limit(), lowered);
    }

    // Each row starts from an assigned text (limit 13), lowers the limit to 5, places the cursor
    // or selection and then edits.
    void editsPastTheLimitAreRefused_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength"); // 0: the cursor only
        QTest::addColumn<QString>("action");      // "type:...", "paste:...", "backspace", "delete"
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCursor");
        // The number of changed signals: one for each key or paste that is let through.
        QTest::addColumn<int>("changes");

        QTest::newRow("typing up to the limit") << "" << 0 << 0 << "type:12345"
                                                << "12345" << 5 << 5;
        // The sixth key would make six characters, so only five signals come.
        QTest::newRow("typing past the limit") << "" << 0 << 0 << "type:123456"
                                               << "12345" << 5 << 5;
        // A full box refuses the key; it does not push out its last character to make room.
        QTest::newRow("typing in the middle of a full box") << "12345" << 2 << 0 << "type:9"
                                                            << "12345" << 2 << 0;
        // The selected 234 makes way for the 9, so the result has 5 - 3 + 1 = 3 characters and
        // fits. Replacing is one change, not a deletion and an insertion.
        QTest::newRow("typing over a selection") << "12345" << 1 << 3 << "type:9"
                                                 << "195" << 2 << 1;
        // 2 + 4 = 6 characters are one too many, and the paste is refused whole rather than cut to
        // 345.
        QTest::newRow("pasting past the limit") << "12" << 2 << 0 << "paste:3456"
                                                << "12" << 2 << 0;
        QTest::newRow("pasting what fits") << "12" << 2 << 0 << "paste:345"
                                           << "12345" << 5 << 1;
        QTest::newRow("over the limit: typing refused") << "Ключ не верен" << 13 << 0 << "type:1"
                                                        << "Ключ не верен" << 13 << 0;
        // Swapping one letter leaves 13 characters, still over 5, so it is refused although the
        // text would not grow. The cursor stays at 1, the end of the selection.
        QTest::newRow("over the limit: replacing a letter refused") << "Ключ не верен" << 0 << 1 << "type:1"
                                                                    << "Ключ не верен" << 1 << 0;
        // The 12 characters left are still over the limit, but an edit that only deletes is let
        // through.
        QTest::newRow("over the limit: deleting allowed") << "Ключ не верен" << 13 << 0 << "backspace"
                                                          << "Ключ не вере" << 12 << 1;
        QTest::newRow("over the limit: forward delete allowed") << "Ключ не верен" << 0 << 0 << "delete"
                                                                << "люч не верен" << 0 << 1;
        // The 4 replaces all 13 characters and the 2 follows it, so two changes are expected.
        QTest::newRow("over the limit: typing over all of it") << "Ключ не верен" << 0 << 13 << "type:42"
                                                               << "42" << 2 << 2;
    }

    void editsPastTheLimitAreRefused() {
        QFETCH(QString, start);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QFETCH(int, expectedCursor);
        QFETCH(int, changes);

        LimitedLineEdit box;
        box.setLimit(13);
        box.setText(start);
        box.setLimit(5);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (selectionLength > 0)
            box.setSelection(selectionStart, selectionLength);
        else
            box.setCursorPosition(selectionStart);
        // Attached after the setup, so that assigning the text is not counted.
        QSignalSpy spy(&box, &LimitedLineEdit::changed);

        if (action.startsWith(u"type:")) {
            // One key event for each character, so that each is let through or refused by itself.
            for (const QChar c : action.mid(5))
                QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        } else if (action.startsWith(u"paste:")) {
            // The text goes in through the clipboard and Ctrl+V, so the box meets it as a single
            // edit.
            QGuiApplication::clipboard()->setText(action.mid(6));
            QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        } else if (action == u"backspace") {
            QTest::keyClick(&box, Qt::Key_Backspace);
        } else {
            QTest::keyClick(&box, Qt::Key_Delete);
        }

        QCOMPARE(box.text(), expected);
        QCOMPARE(box.cursorPosition(), expectedCursor);
        QCOMPARE(spy.count(), changes);
        if (changes > 0)
            QCOMPARE(spy.last().first().toString(), expected);
    }

    void refusedEditLeavesTheSelection() {
        LimitedLineEdit box;
        box.setLimit(13);
        box.setText(QStringLiteral("Ключ не верен"));
        box.setLimit(5);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Selects the two letters at 5 and 6. Typing 7 over them would leave 13 - 2 + 1 = 12
        // characters, still over 5, so both the text and the selection must stay.
        box.setSelection(5, 2);
        QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QStringLiteral("7"), Qt::NoModifier);
        QCOMPARE(box.text(), QStringLiteral("Ключ не верен"));
        QCOMPARE(box.selectedText(), QStringLiteral("не"));
        // The box still takes the next edit that fits.
        box.selectAll();
        // The first 7 replaces the whole selected text and the second follows it, well within the
        // limit.
        QTest::keyClicks(&box, "77");
        QCOMPARE(box.text(), QStringLiteral("77"));
    }
};

QTEST_MAIN(TestLimitedLineEdit)
#include "test_LimitedLineEdit.moc"
