/*
 * Works the program's windows through Qt's accessibility interfaces and simulated keys, and checks
 * names, roles, tab order, focus marks and shortcuts. The keyboard tests start from activeMenu(),
 * because focusWidget() reports a widget only while one of the program's windows is active; the
 * editor, pack and unpack windows are then reached through the menu. The fixture records program
 * ends instead of letting them happen, so a test can tell whether a key ended the program. The
 * file chooser comes from a shared instance, so tests that open it also get rid of it.
 */
#include "compression/Form1.h"
#include "compression/Form5.h"
#include "controls/FolderLists.h"
#include "controls/frmError.h"
#include "controls/PictureBox.h"
#include "controls/TitleBar.h"
#include "notes/frmEdit.h"
#include "notes/frmFile.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/ProgramEnd.h"
#include "shell/frmAbout.h"
#include "shell/frmMain.h"
#include "tests/shell/MenuFixture.h"
#include "tests/support/Screenshots.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPlainTextEdit>
#include <QtTest>

#include <algorithm>
#include <memory>

using controls::PictureBox;
using shell::frmMain;

// What a screen reader and a keyboard user get from the picture buttons.
class TestAccessibility : public QObject {
    Q_OBJECT

private:
    // QtTest runs init() and cleanup() around every data row too, not only around every test.
    // Comparisons such as ends being exactly {0} rely on that fresh start.
    shelltesting::MenuFolder program_;

    // Waits until the window is active, not merely exposed, because keyboard focus depends on it.
    // Failures end the program through qFatal: QVERIFY returns without a value and cannot be used
    // in a function that has to return one. The caller owns the menu.
    std::unique_ptr<frmMain> activeMenu() {
        auto menu = std::make_unique<frmMain>();
        if (!menu->load())
            qFatal("menu did not load");
        menu->show();
        menu->activateWindow();
        if (!QTest::qWaitForWindowActive(menu.get()))
            qFatal("menu not active");
        return menu;
    }

    // The button as assistive technology sees it, checked against what it should say.
    static void checkButton(QWidget* widget, const QString& name) {
        // Null means that findChild() met no picture box of that object name. A failed check in
        // here marks the test as failed but returns only from this helper; the caller goes on with
        // its next line.
        QVERIFY(widget);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), name);
        const QString description = button->text(QAccessible::Description);
        // A description that merely repeats the name is not enough; it has to say more.
        QVERIFY2(description.size() > name.size(), qPrintable(description));
        // Russian words, not placeholders.
        QVERIFY(std::any_of(description.begin(), description.end(),
                            [](QChar c) { return c >= u'а' && c <= u'я'; }));
        // The role alone only announces a button. Without an action interface offering "press",
        // assistive technology could not operate it.
        QVERIFY(button->actionInterface());
        QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

private slots:
    void init() { program_.setUp(); }

    void cleanup() { program_.tearDown(); }

    void menuButtonsHaveNames_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("editor") << "XpB1"
                                << "Редактор заметок";
        QTest::newRow("pack") << "XpB2"
                              << "Упаковка";
        QTest::newRow("unpack") << "xpb3"
                                << "Распаковка";
        QTest::newRow("exit") << "XpB4"
                              << "Выход";
        QTest::newRow("about") << "XpB5"
                               << "О программе";
    }

    void menuButtonsHaveNames() {
        QFETCH(QString, button);
        QFETCH(QString, name);
        // Neither loaded nor shown: the names have to be in place as soon as the constructor is
        // done.
        frmMain menu;
        checkButton(menu.findChild<PictureBox*>(button), name);
    }

    void editorPicturesHaveNames_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("name");
        QTest::newRow("close") << "Image2"
                               << "Закрыть";
        QTest::newRow("minimise") << "Image5"
                                  << "Свернуть";
        QTest::newRow("new") << "Picture2"
                             << "Создать";
        QTest::newRow("open") << "Picture3"
                              << "Открыть";
        QTest::newRow("save") << "Picture1"
                              << "Сохранить";
        QTest::newRow("find") << "Picture4"
                              << "Найти";
    }

    void editorPicturesHaveNames() {
        QFETCH(QString, picture);
        QFETCH(QString, name);
        notes::frmEdit editor;
        checkButton(editor.findChild<PictureBox*>(picture), name);
    }

    void aboutPictureHasANameAndClosesTheDialog() {
        shell::frmAbout about;
        checkButton(about.Picture1, QStringLiteral("Закрыть"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QAccessible::queryAccessibleInterface(about.Picture1)
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        // Runs the event loop while it waits, so it does not matter whether the dialog closes
        // within doAction() or a little later.
        QTRY_VERIFY(!about.isVisible());
        // Closing by the picture counts as Rejected, the same result a QDialog gives for Escape.
        QCOMPARE(about.result(), int(QDialog::Rejected));
    }

    void titleBarsHaveNames() {
        notes::frmEdit editor;
        QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(editor.titleBar->image1());
        QVERIFY(strip);
        QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("Заголовок окна «Зорвикс»"));
        // Only key phrases are looked for, so the rest of the wording can change without breaking
        // the test.
        QVERIFY(strip->text(QAccessible::Description).contains(QStringLiteral("переместить окно")));
        QVERIFY(strip->text(QAccessible::Description).contains(QStringLiteral("двойной щелчок")));

        notes::frmFile* chooser = notes::frmFile::instance();
        strip = QAccessible::queryAccessibleInterface(chooser->titleBar->image1());
        QVERIFY(strip);
        QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("Заголовок окна «Зорвикс»"));
        QVERIFY(strip->text(QAccessible::Description).contains(QStringLiteral("переместить окно")));
        // Removes the shared chooser, so that a later test calling instance() starts with a new
        // one.
        delete chooser;
    }

    // A screen reader's press is the button's click.
    void pressActionClicks() {
        auto menu = activeMenu();
        QAccessible::queryAccessibleInterface(menu->XpB2)
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(menu->packWindow()->isVisible());
        // The menu gives way to the window it opens, so the two are not on the screen together.
        QVERIFY(!menu->isVisible());
        menu->packWindow()->hide();
        // Boxes that are no buttons stay plain widgets.
        QCOMPARE(QAccessible::queryAccessibleInterface(menu->editor()->Image3)->role(), QAccessible::Client);
    }

    void tabReachesTheButtonsFromTopToBottom() {
        auto menu = activeMenu();
        const QList<QWidget*> order = {menu->XpB1, menu->XpB2, menu->xpb3, menu->XpB4, menu->XpB5};
        // Each button must lie above the next one and the last above the menu's lower edge. This
        // ties the tab order tested below to the order seen on the screen.
        for (int i = 0; i < order.size(); ++i)
            QVERIFY(order[i]->y() < (i + 1 < order.size() ? order[i + 1]->y() : menu->height()));
        // Wherever the focus starts, Tab then runs through the buttons in order and round again.
        menu->XpB5->setFocus(Qt::TabFocusReason);
        // The focus starts on the last button, so the very first Tab already has to wrap round to
        // XpB1. The second round proves that the chain closes again when it is entered by Tab.
        for (int round = 0; round < 2; ++round)
            for (QWidget* expected : order) {
                // The key goes to whichever widget has the focus, so the real chain is followed
                // step by step.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), expected);
            }
        // Two full rounds end on XpB5, so one step back is XpB4.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), menu->XpB4);
        // The keyboard changes no face.
        QVERIFY(program_.showsNormalFaces(*menu));
        // Passing over the exit button must not press it; a press would leave an entry here.
        QVERIFY(program_.ends.isEmpty());
    }

    void focusMarkShowsWhereTabPutTheFocus() {
        auto menu = activeMenu();
        menu->XpB1->clearFocus();
        // Taken while XpB2 has no focus, as the reference for both comparisons below.
        const QImage unfocused = menu->XpB2->grab().toImage();
        menu->XpB1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(menu->XpB1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), menu->XpB2);
        // grab() renders the widget with whatever is painted over its face, while picture()
        // returns the face alone. That is why the grab must differ and the picture must not.
        const QImage focused = menu->XpB2->grab().toImage();
        QVERIFY(focused != unfocused);
        QCOMPARE(menu->XpB2->picture(), program_.face("sys11.dat")); // the face itself is unchanged
        QTest::keyClick(menu->XpB2, Qt::Key_Tab);
        // Once the focus moves on, the button must look exactly as before, with nothing of the
        // mark left behind.
        QCOMPARE(menu->XpB2->grab().toImage(), unfocused);

        // A mouse click does not take the focus, so it draws no mark.
        QTest::mouseClick(menu->XpB4, Qt::LeftButton);
        // The click did reach the exit button, which asked for the end with code 0, so the check
        // on the focus below is not passing for want of a click.
        QCOMPARE(program_.ends, QList<int>{0});
        QVERIFY(QApplication::focusWidget() != menu->XpB4);
    }

    // Enter acts wherever the focus is, so the mark shows it from the window's first activation
    // on, before any Tab: on the menu's first button and on About's close picture.
    void focusMarkShowsFromTheFirstActivation_data() {
        QTest::addColumn<bool>("about");
        QTest::newRow("main menu") << false;
        QTest::newRow("About") << true;
    }

    void focusMarkShowsFromTheFirstActivation() {
        QFETCH(bool, about);
        auto menu = activeMenu();
        // Declared after the menu and therefore destroyed first, while the menu it was built with
        // still exists.
        std::unique_ptr<shell::frmAbout> dialog;
        PictureBox* box = menu->XpB1;
        if (about) {
            dialog = std::make_unique<shell::frmAbout>(menu.get());
            dialog->show();
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
            box = dialog->Picture1;
        }
        // The focus can arrive slightly after the activation, so this waits for it. No Tab has
        // been sent up to here.
        QTRY_COMPARE(QApplication::focusWidget(), box);
        const QImage focused = box->grab().toImage();
        // The order is the reverse of the Tab test: the marked state is grabbed first and the
        // plain one follows from taking the focus away.
        box->clearFocus();
        QVERIFY(box->grab().toImage() != focused);
    }

    void enterOrSpaceActsAsAClick_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens"); // "editor", "pack", "unpack" or "end"
        QTest::newRow("Enter on the editor button") << "XpB1" << int(Qt::Key_Return) << "editor";
        // Qt gives the keypad's Enter a code of its own, Key_Enter, apart from Key_Return on the
        // main keyboard, so both need a row.
        QTest::newRow("keypad Enter on pack") << "XpB2" << int(Qt::Key_Enter) << "pack";
        QTest::newRow("Space on unpack") << "xpb3" << int(Qt::Key_Space) << "unpack";
        QTest::newRow("Space on exit") << "XpB4" << int(Qt::Key_Space) << "end";
    }

    void enterOrSpaceActsAsAClick() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, opens);
        auto menu = activeMenu();
        auto* box = menu->findChild<PictureBox*>(button);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key(key));
        if (opens == u"end") {
            // The exit button opens no window, so its row ends here; the recorded end is its whole
            // effect.
            QCOMPARE(program_.ends, QList<int>{0});
            return;
        }
        // The casts give the three window classes the one type that the conditional operator
        // needs. Whatever is neither "editor" nor "pack" means the unpack window.
        QWidget* window = opens == u"editor" ? static_cast<QWidget*>(menu->editor())
                          : opens == u"pack" ? static_cast<QWidget*>(menu->packWindow())
                                             : static_cast<QWidget*>(menu->unpackWindow());
        QVERIFY(window->isVisible());
        QVERIFY(!menu->isVisible());
        QVERIFY(program_.ends.isEmpty());
        // Back to the starting state, window hidden and menu shown, so that a window opened by the
        // next key would be noticed.
        window->hide();
        // Other keys do nothing.
        menu->show();
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_A);
        QVERIFY(!window->isVisible());
    }

    // The editor from the keyboard: a note, the search row opened by Ctrl+F, the save picture
    // reached with Tab.
    void editorScreenshot() {
        auto menu = activeMenu();
        menu->XpB1->click();
        notes::frmEdit* editor = menu->editor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        editor->replaceNoteText(QStringLiteral("Список покупок: хлеб, молоко, сыр"));
        QTest::keyClick(editor->txtNote, Qt::Key_F, Qt::ControlModifier);
        editor->ts->setText(QStringLiteral("молоко"));
        // Picture3 comes just before Picture1 in the tab order, so a single Tab brings the focus
        // to the save picture by keyboard and its mark is in the image.
        editor->Picture3->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->Picture3, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editor->Picture1);
        QVERIFY(testsupport::screenshot(editor, QStringLiteral("editor-focus.png")));
    }

    void screenshot() {
        auto menu = activeMenu();
        menu->XpB1->setFocus(Qt::TabFocusReason);
        // Moves the mark from the first button to the second before the image is taken.
        QTest::keyClick(menu->XpB1, Qt::Key_Tab);
        QVERIFY(testsupport::screenshot(menu.get(), QStringLiteral("main-focus.png")));
    }

    // The focus starts in the note; Ctrl+Tab leaves it, Tab runs through the picture buttons
    // and the search row and back to the note, where Tab types a tab again.
    void editorTabOrder() {
        auto menu = activeMenu();
        QTest::keyClick(menu->XpB1, Qt::Key_Return);
        notes::frmEdit* editor = menu->editor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QCOMPARE(QApplication::focusWidget(), editor->txtNote);
        // In the note Tab is text, not a way out, which is why leaving it forwards takes Ctrl+Tab
        // or F6.
        QTest::keyClick(editor->txtNote, Qt::Key_Tab);
        QCOMPARE(editor->txtNote->toPlainText(), QStringLiteral("\t"));
        QCOMPARE(QApplication::focusWidget(), editor->txtNote);

        QTest::keyClick(editor->txtNote, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), editor->Picture2);
        // Begins with the picture after Picture2, which already has the focus. The search row is
        // missing because it is still hidden, and the list stops at the note, where another Tab
        // would type.
        const QList<QWidget*> order = {editor->Picture3, editor->Picture1, editor->Picture4,
                                       editor->Image5,   editor->Image2,   editor->txtNote};
        for (QWidget* expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // Shift+Tab is not text, so it leaves the note backwards to the last picture.
        QTest::keyClick(editor->txtNote, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), editor->Image2);
        QTest::keyClick(editor->Image2, Qt::Key_Tab);
        // F6 has the same effect as Ctrl+Tab: from the note to the first picture.
        QTest::keyClick(editor->txtNote, Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), editor->Picture2);
        // Reached by the keyboard, a picture button shows the same mark as the menu's.
        const QImage focused = editor->Picture2->grab().toImage();
        // Takes the focus off Picture2 so that its plain look can be compared with the marked one.
        editor->txtNote->setFocus();
        QVERIFY(editor->Picture2->grab().toImage() != focused);
        // Still the one tab typed at the start: none of the keys used for moving has put anything
        // into the note.
        QCOMPARE(editor->txtNote->toPlainText(), QStringLiteral("\t"));
        // The search row joins the chain while it is shown.
        editor->Picture4->click();
        editor->Picture4->setFocus(Qt::TabFocusReason);
        // While the row was hidden, Image5 came straight after Picture4; now the row's three
        // controls stand between them. The casts give the list a single element type.
        for (QWidget* expected :
             {static_cast<QWidget*>(editor->ts), static_cast<QWidget*>(editor->Command1),
              static_cast<QWidget*>(editor->Command2), static_cast<QWidget*>(editor->Image5)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
    }

    // Each shortcut does what its picture does; Enter and Space press a focused picture button.
    void editorShortcuts() {
        auto menu = activeMenu();
        menu->XpB1->click();
        notes::frmEdit* editor = menu->editor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // Two matches, at offsets 0 and 4, so the first search and the one that continues it give
        // different results.
        editor->replaceNoteText(QStringLiteral("abc abc"));

        QTest::keyClick(editor->txtNote, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(editor->ts->isVisible());
        QCOMPARE(QApplication::focusWidget(), editor->ts);
        QTest::keyClicks(editor->ts, "abc");
        // Enter in the search box starts the search and hands the focus back to the note, with the
        // first match selected.
        QTest::keyClick(editor->ts, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), editor->txtNote);
        QCOMPARE(editor->txtNote->textCursor().selectionStart(), 0);
        QTest::keyClick(editor->txtNote, Qt::Key_F3);
        QCOMPARE(editor->txtNote->textCursor().selectionStart(), 4);
        // The second match covers offsets 4 to 7, its end not included, and the stored position is
        // one more than that end: 8.
        QCOMPARE(editor->searchStart(), 8);
        // Escape hides the row and keeps the search text and position.
        QTest::keyClick(editor->txtNote, Qt::Key_F, Qt::ControlModifier);
        // Sent to the search box, which Ctrl+F has just given the focus. Hiding the row has to
        // return the focus to the note, or the keys that follow would go nowhere useful.
        QTest::keyClick(editor->ts, Qt::Key_Escape);
        QVERIFY(!editor->ts->isVisible());
        QCOMPARE(QApplication::focusWidget(), editor->txtNote);
        QCOMPARE(editor->ts->text(), QStringLiteral("abc"));
        QCOMPARE(editor->searchStart(), 8);
        // F3 with the row hidden shows it, as Ctrl+F does.
        QTest::keyClick(editor->txtNote, Qt::Key_F3);
        QVERIFY(editor->ts->isVisible());
        QCOMPARE(QApplication::focusWidget(), editor->ts);
        // Enter on "Скрыть" presses it.
        editor->Command2->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->Command2, Qt::Key_Return);
        QVERIFY(!editor->ts->isVisible());

        QTest::keyClick(editor->txtNote, Qt::Key_S, Qt::ControlModifier);
        notes::frmFile* chooser = notes::frmFile::instance();
        QVERIFY(chooser->isVisible());
        // Text1 tells the chooser's two uses apart: "2" after Ctrl+S here, "1" after Ctrl+O below,
        // on the same chooser object.
        QCOMPARE(chooser->Text1->text(), QStringLiteral("2"));
        // The chooser is a window of its own, and a shortcut works only in the active window, so
        // the editor is brought back first.
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTest::keyClick(editor->txtNote, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(chooser->Text1->text(), QStringLiteral("1"));
        delete chooser;
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));

        QTest::keyClick(editor->txtNote, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(editor->noteText(), QString());
        editor->replaceNoteText(QStringLiteral("kept"));
        // The same effect as Ctrl+N just above, this time by Space on the focused picture. The
        // text "kept" is there so that the emptying can be seen.
        editor->Picture2->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->Picture2, Qt::Key_Space);
        QCOMPARE(editor->noteText(), QString());

        // Enter on the close picture brings the menu back.
        editor->Image2->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->Image2, Qt::Key_Return);
        QVERIFY(!editor->isVisible());
        QVERIFY(menu->isVisible());
        // Leaving the editor leads back to the menu and does not end the program.
        QVERIFY(program_.ends.isEmpty());
    }

    // Closed by the window system, the editor goes back to the main menu like its close picture.
    void editorClosedByTheSystemShowsTheMenu() {
        auto menu = activeMenu();
        menu->XpB1->click();
        notes::frmEdit* editor = menu->editor();
        editor->replaceNoteText(QStringLiteral("note"));
        QVERIFY(!menu->isVisible());
        QVERIFY(editor->close() == false); // refused as a close, done as a hide
        QVERIFY(!editor->isVisible());
        QVERIFY(menu->isVisible());
        QVERIFY(program_.ends.isEmpty());
        // Opening the editor again shows the same object with its note, because the close only hid
        // it.
        menu->XpB1->click();
        QCOMPARE(editor->noteText(), QStringLiteral("note"));
    }

    // Enter presses a focused command button of the windows that are not the toolkit's dialogs,
    // as Space does; Enter elsewhere (in a text box) presses nothing.
    void enterPressesTheFocusedCommandButton_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("pack: choose the output") << "pack"
                                                 << "cmdOpenOutput" << int(Qt::Key_Return);
        QTest::newRow("pack: choose the source, keypad") << "pack"
                                                         << "cmdOpen" << int(Qt::Key_Enter);
        QTest::newRow("unpack: choose the packed file") << "unpack"
                                                        << "cmdOpen" << int(Qt::Key_Return);
        QTest::newRow("chooser: cancel") << "chooser"
                                         << "Command2" << int(Qt::Key_Return);
        QTest::newRow("error dialog: continue") << "error"
                                                << "Command1" << int(Qt::Key_Enter);
    }

    void enterPressesTheFocusedCommandButton() {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(int, key);
        platform::fakes::FileDialogs dialogs;
        // The path handed back in place of a user's choice; it has to turn up in one of the
        // window's text boxes.
        dialogs.answers = {QStringLiteral("/tmp/chosen.pqz")};
        // From here on the program's file dialogs are answered by the local object, so no real
        // dialog opens and waits for a user.
        platform::setFileDialogs(&dialogs);
        auto menu = activeMenu();
        QWidget* shown = nullptr;
        if (window == u"pack")
            shown = menu->packWindow();
        else if (window == u"unpack")
            shown = menu->unpackWindow();
        else if (window == u"chooser")
            shown = notes::frmFile::instance();
        else
            shown = controls::ShowError(QStringLiteral("x"), QStringLiteral(" 5"));
        // Becomes null when the widget is destroyed. That makes the end of the chooser and the
        // error dialog visible, where a plain pointer would dangle.
        QPointer<QWidget> alive(shown);
        shown->show();
        auto* target = shown->findChild<QPushButton*>(button);
        QVERIFY(target);
        // Enter in a text box of the window presses nothing.
        if (auto* box = shown->findChild<QLineEdit*>()) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key(key));
            // An Enter passed on to a button would show up as a dialog request, or, in a window
            // that closes itself, as a destroyed window.
            QVERIFY(dialogs.requests.isEmpty());
            QVERIFY(alive);
        }
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key(key));
        if (window == u"pack" || window == u"unpack") {
            // Exactly one: the button's press asked for a file, and the Enter in the text box
            // before it did not.
            QCOMPARE(dialogs.requests.size(), 1);
            // Which box receives the path depends on the button pressed, so it is enough that one
            // of them holds it.
            const QList<QLineEdit*> boxes = shown->findChildren<QLineEdit*>();
            QVERIFY(std::any_of(boxes.begin(), boxes.end(),
                                [](QLineEdit* box) { return box->text() == u"/tmp/chosen.pqz"; }));
            // Only hidden, since these two windows come from the menu. The chooser and the error
            // dialog are expected to be gone after their button.
            shown->hide();
        } else {
            // The destruction may be left to the event loop, so this waits instead of checking
            // once.
            QTRY_VERIFY(!alive); // closed and destroyed
        }
        // The fake lives only as long as this slot, so its address must not stay registered
        // afterwards.
        platform::setFileDialogs(nullptr);
    }

    void windowsAndBoxesHaveNames() {
        notes::frmEdit editor;
        QCOMPARE(QAccessible::queryAccessibleInterface(&editor)->text(QAccessible::Name),
                 QStringLiteral("Редактор заметок"));
        QCOMPARE(QAccessible::queryAccessibleInterface(editor.txtNote)->text(QAccessible::Name),
                 QStringLiteral("Заметка"));
        QCOMPARE(QAccessible::queryAccessibleInterface(editor.ts)->text(QAccessible::Name),
                 QStringLiteral("Текст для поиска"));
        // The tooltips stay as they were; the shortcut is in the description.
        QCOMPARE(editor.Picture1->toolTip(), QStringLiteral("Сохранить..."));
        QVERIFY(editor.Picture1->accessibleDescription().contains(QStringLiteral("Ctrl+S")));
        // These pictures are no buttons, and without a focus policy Tab passes them by.
        for (controls::PictureBox* box : {editor.Image3, editor.Image4, editor.Image6, editor.Image7})
            QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        // The drive box is heard by its label's word, its drive as its value.
        notes::frmFile* chooser = notes::frmFile::instance();
        QAccessibleInterface* drive = QAccessible::queryAccessibleInterface(chooser->Drive1);
        QCOMPARE(drive->role(), QAccessible::ComboBox);
        QCOMPARE(drive->text(QAccessible::Name), QStringLiteral("Диск"));
        // The value must follow the selected entry. The next check rules out that the two agree
        // merely because both are empty.
        QCOMPARE(drive->text(QAccessible::Value), chooser->Drive1->currentText());
        QVERIFY(!chooser->Drive1->currentText().isEmpty());
        QVERIFY(
            drive->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        chooser->close();
    }
};

// Creates a full QApplication, which widgets need, unlike the main function without a GUI that
// serves tests of plain functions.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
