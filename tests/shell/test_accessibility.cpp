#include "compression/Form1.h"
#include "compression/Form5.h"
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

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

using controls::PictureBox;
using shell::frmMain;

// What a screen reader and a keyboard user get from the picture buttons.
class TestAccessibility : public QObject {
    Q_OBJECT

private:
    shelltesting::MenuFolder program_;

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
        QVERIFY(widget);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), name);
        const QString description = button->text(QAccessible::Description);
        QVERIFY2(description.size() > name.size(), qPrintable(description));
        // Russian words, not placeholders.
        QVERIFY(std::any_of(description.begin(), description.end(),
                            [](QChar c) { return c >= u'а' && c <= u'я'; }));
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
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Rejected));
    }

    void titleBarsHaveNames() {
        notes::frmEdit editor;
        QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(editor.titleBar->image1());
        QVERIFY(strip);
        QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("Заголовок окна «Зорвикс»"));
        QVERIFY(strip->text(QAccessible::Description).contains(QStringLiteral("переместить окно")));
        QVERIFY(strip->text(QAccessible::Description).contains(QStringLiteral("двойной щелчок")));

        notes::frmFile* chooser = notes::frmFile::instance();
        strip = QAccessible::queryAccessibleInterface(chooser->titleBar->image1());
        QVERIFY(strip);
        QCOMPARE(strip->text(QAccessible::Name), QStringLiteral("Заголовок окна «Зорвикс»"));
        QVERIFY(strip->text(QAccessible::Description).contains(QStringLiteral("переместить окно")));
        delete chooser;
    }

    // A screen reader's press is the button's click.
    void pressActionClicks() {
        auto menu = activeMenu();
        QAccessible::queryAccessibleInterface(menu->XpB2)
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(menu->packWindow()->isVisible());
        QVERIFY(!menu->isVisible());
        menu->packWindow()->hide();
        // Boxes that are no buttons stay plain widgets.
        QCOMPARE(QAccessible::queryAccessibleInterface(menu->editor()->Image3)->role(), QAccessible::Client);
    }

    void tabReachesTheButtonsFromTopToBottom() {
        auto menu = activeMenu();
        const QList<QWidget*> order = {menu->XpB1, menu->XpB2, menu->xpb3, menu->XpB4, menu->XpB5};
        for (int i = 0; i < order.size(); ++i)
            QVERIFY(order[i]->y() < (i + 1 < order.size() ? order[i + 1]->y() : menu->height()));
        // Wherever the focus starts, Tab then runs through the buttons in order and round again.
        menu->XpB5->setFocus(Qt::TabFocusReason);
        for (int round = 0; round < 2; ++round)
            for (QWidget* expected : order) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), expected);
            }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), menu->XpB4);
        // The keyboard changes no face.
        QVERIFY(program_.showsNormalFaces(*menu));
        QVERIFY(program_.ends.isEmpty());
    }

    void focusMarkShowsWhereTabPutTheFocus() {
        auto menu = activeMenu();
        menu->XpB1->clearFocus();
        const QImage unfocused = menu->XpB2->grab().toImage();
        menu->XpB1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(menu->XpB1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), menu->XpB2);
        const QImage focused = menu->XpB2->grab().toImage();
        QVERIFY(focused != unfocused);
        QCOMPARE(menu->XpB2->picture(), program_.face("sys11.dat")); // the face itself is unchanged
        QTest::keyClick(menu->XpB2, Qt::Key_Tab);
        QCOMPARE(menu->XpB2->grab().toImage(), unfocused);

        // A mouse click does not take the focus, so it draws no mark.
        QTest::mouseClick(menu->XpB4, Qt::LeftButton);
        QCOMPARE(program_.ends, QList<int>{0});
        QVERIFY(QApplication::focusWidget() != menu->XpB4);
    }

    void enterOrSpaceActsAsAClick_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens"); // "editor", "pack", "unpack" or "end"
        QTest::newRow("Enter on the editor button") << "XpB1" << int(Qt::Key_Return) << "editor";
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
            QCOMPARE(program_.ends, QList<int>{0});
            return;
        }
        QWidget* window = opens == u"editor" ? static_cast<QWidget*>(menu->editor())
                          : opens == u"pack" ? static_cast<QWidget*>(menu->packWindow())
                                             : static_cast<QWidget*>(menu->unpackWindow());
        QVERIFY(window->isVisible());
        QVERIFY(!menu->isVisible());
        QVERIFY(program_.ends.isEmpty());
        window->hide();
        // Other keys do nothing.
        menu->show();
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_A);
        QVERIFY(!window->isVisible());
    }

    void screenshot() {
        auto menu = activeMenu();
        menu->XpB1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(menu->XpB1, Qt::Key_Tab);
        QVERIFY(testsupport::screenshot(menu.get(), QStringLiteral("main-focus.png")));
    }

    void editorPicturesStayOutOfTheTabChain() {
        notes::frmEdit editor;
        for (PictureBox* box : editor.findChildren<PictureBox*>())
            QCOMPARE(box->focusPolicy(), Qt::NoFocus);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
