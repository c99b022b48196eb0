#include "PlanFolders.h"
#include "tests/support/Fakes.h"

#include "controls/FolderLists.h"
#include "controls/PictureBox.h"
#include "installer/frmSplash.h"
#include "installer/start.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/ProgramEnd.h"
#include "platform/QtText.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "tests/support/Screenshots.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using installer::frmSplash;

namespace {

// The names visibleControls looks up. A control missing from this list would never be noticed on a
// page, so a new one has to be added here.
const QStringList kControls = {"Command1", "Command2", "Command3",     "Command4", "Command5",
                               "Command6", "Command7", "Command8",     "Picture1", "Picture2",
                               "Picture3", "Drive1",   "Dir1",         "Option1",  "Option2",
                               "Text1",    "Text2",    "ProgressBar1", "Label1",   "Label2"};

// This list and the other page lists are in alphabetical order, because visibleControls sorts its
// result and the comparison goes element by element.
const QStringList kWelcome = {"Command1", "Command2", "Label1", "Picture1"};
const QStringList kTerms = {"Command1", "Command3", "Option1", "Option2", "Picture2", "Picture3", "Text1"};
// The terms page with Command4 added, the button that leads on and appears when Option1 is
// clicked.
const QStringList kTermsWithNext = {"Command1", "Command3", "Command4", "Option1",
                                    "Option2",  "Picture2", "Picture3", "Text1"};
const QStringList kFolder = {"Command1", "Command5", "Command7", "Dir1",
                             "Drive1",   "Picture2", "Picture3", "Text2"};
const QStringList kReady = {"Command1", "Command6", "Picture2", "Picture3"};
// The ready page plus the progress bar: Command1 and Command6 stay in view during the copying,
// though the disabled window takes no clicks.
const QStringList kInstalling = {"Command1", "Command6", "Picture2", "Picture3", "ProgressBar1"};
const QStringList kFinished = {"Command8", "Label2", "Picture2", "Picture3"};

// The clicks that lead from the welcome page to the ready page with the default folder kept;
// Command6 would then start the copying.
const QStringList kToReady = {"Command2", "Option1", "Command4", "Command7"};

// A message box that stays open for a while, as a real one does until the user answers it:
// events, timers among them, go on being handled meanwhile.
class LingeringBoxes : public platform::fakes::MessageBoxes {
public:
    // Runs inside show, so the code that opened the box is still waiting meanwhile. Left empty,
    // the box behaves like the plain fake.
    std::function<void()> whileOpen;
    void show(const QString& caption, const QString& text, Icon icon) override {
        // The box is recorded before the hook runs, so the hook already finds its text in shown.
        platform::fakes::MessageBoxes::show(caption, text, icon);
        if (whileOpen)
            whileOpen();
    }
};

// Counts the times a window is shown.
class ShowCounter : public QObject {
public:
    // A count catches a window that was shown and hidden again, which a look at isVisible
    // afterwards would miss.
    int shows = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        // The event is passed on, so watching the window does not change how it behaves.
        return false;
    }
};

} // namespace

// The wizard and its launcher, run from a package in a temporary folder whose drives are two
// folders, "c" holding the default folder and "d".
class TestFrmSplash : public QObject {
    Q_OBJECT

private:
    // Made anew by init and dropped by cleanup, so no test sees the files of another.
    std::unique_ptr<PlanFolders> folders_;
    platform::fakes::MessageBoxes boxes_;
    platform::fakes::Drives drives_;
    // The exit codes the program would have ended with, in order: 0 after the user's exit or a
    // finished run, 1 after a failure. An empty list means it would still be running.
    QList<int> ends_;
    // The working folder from before the test. One test moves it into the temporary folder, and
    // cleanup has to move it back.
    QString startFolder_;

    // What the windows show of a path: with the system's separators.
    static QString native(const QString& path) { return QDir::toNativeSeparators(path); }
    QString driveC() const { return folders_->path("c"); }
    QString driveD() const { return folders_->path("d"); }
    QString defaultFolder() const { return driveC() + "/Program Files/zorvyx"; }
    // Reads the pictures from the source tree, so a picture in the wizard is compared with its
    // original and not with the copy it was loaded from.
    QString wizardPicture(const char* name) const {
        return QStringLiteral(ZORVIX_SOURCE_DIR "/resources/setup/") + QString::fromLatin1(name);
    }

    // The wizard after a successful load and before any launcher tick. A helper that returns a
    // value cannot use QVERIFY, so a failed load stops the whole run with the text of the first
    // box.
    std::unique_ptr<frmSplash> loaded() {
        auto wizard = std::make_unique<frmSplash>(folders_->package(), defaultFolder());
        if (!wizard->load())
            qFatal("the load step failed: %s", qPrintable(boxes_.shown.value(0).text));
        return wizard;
    }

    // The launcher's run, one tick at a time.
    std::unique_ptr<frmSplash> revealed() {
        auto wizard = loaded();
        // Calling tick directly avoids the real wait: a hundred ticks at 100 ms each would take
        // ten seconds in every test that needs the wizard.
        for (int i = 0; i < installer::start::kTicks; ++i)
            wizard->launcher()->tick();
        // Mouse and keyboard events need a window that is really on the screen, so the tests get
        // it only once it is exposed.
        if (!QTest::qWaitForWindowExposed(wizard.get()))
            qFatal("the wizard was not exposed");
        return wizard;
    }

    // Limited to direct children, so a widget of the same name deeper down is not picked up. A
    // name without a match gives a null pointer.
    static QWidget* control(const frmSplash& wizard, const QString& name) {
        return wizard.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    }

    // The controls a user sees, by name.
    static QStringList visibleControls(const frmSplash& wizard) {
        QStringList names;
        for (const QString& name : kControls) {
            // isHidden asks about the control's own state. isVisible would be false for all of
            // them while the wizard itself is hidden, and the page could not be checked after
            // load.
            if (!control(wizard, name)->isHidden())
                names << name;
        }
        names.sort();
        return names;
    }

    // Refuses to click what a user could not click. A failed check leaves only this helper, so a
    // caller that has to stop then must ask currentTestFailed.
    static void click(frmSplash& wizard, const QString& name) {
        QWidget* target = control(wizard, name);
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(name + " cannot be clicked"));
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
    }

    // Finds the entry by the folder it stands for, not by its label, so the path has to be spelled
    // as the list keeps it, with the system's separators.
    static void doubleClickFolder(controls::FolderList* list, const QString& folder) {
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (controls::FolderList::folderOf(item) == folder) {
                // As a user's: press and release, then the second press makes it a double click.
                const QPoint place = list->visualItemRect(item).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, place);
                return;
            }
        }
        // Reached when no row matches, so a folder missing from the list fails the test instead of
        // passing without a click.
        QFAIL(qPrintable("no entry for " + folder));
    }

private slots:
    // The message boxes carry the application's name as their caption, and one test compares it.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("setup")); }

    // The order matters in two places: the folders must exist before they are entered as drives,
    // and the fakes must be in place before a test builds its wizard.
    void init() {
        folders_ = std::make_unique<PlanFolders>();
        QVERIFY(folders_->makeSources());
        QVERIFY(QDir().mkpath(folders_->package() + "/setup"));
        for (const char* name : {"118.bmp", "win.bmp", "132.bmp"})
            QVERIFY(QFile::copy(wizardPicture(name), folders_->package() + "/setup/" + name));
        // Only the parent of the default folder is made. The load step has to create the last
        // level, and removing this parent is how one test makes it fail.
        QVERIFY(QDir().mkpath(driveC() + "/Program Files"));
        QVERIFY(QDir().mkpath(driveC() + "/Apps"));
        QVERIFY(QDir().mkpath(driveD() + "/work"));
        // The positions count: index 0 in the drive list is "c" and index 1 is "d", and the drive
        // test selects them by number.
        drives_.roots = {native(driveC()), native(driveD())};
        platform::setDriveList(&drives_);
        boxes_.shown.clear();
        platform::setMessageBoxes(&boxes_);
        ends_.clear();
        // Recording the code in place of ending lets a test look at the wizard, the boxes and the
        // files after the program would have been gone.
        platform::setProgramEnd([this](int code) { ends_.append(code); });
        startFolder_ = QDir::currentPath();
    }

    // Called after failed tests as well. The working folder is moved out first because some
    // systems do not delete a folder that is in use as one, and the fakes are taken out before
    // their folders go.
    void cleanup() {
        QDir::setCurrent(startFolder_);
        platform::setProgramEnd({});
        platform::setMessageBoxes(nullptr);
        platform::setDriveList(nullptr);
        folders_.reset();
    }

    // Checks everything load sets up while only the launcher can be seen: the page, the default
    // folder, the texts, the progress range, the timer, the options and the pictures.
    void loadStepPreparesTheWelcomePageAndKeepsTheWizardHidden() {
        auto wizard = loaded();
        QVERIFY(!wizard->isVisible());
        QVERIFY(wizard->launcher()->isVisible());
        QCOMPARE(visibleControls(*wizard), kWelcome);

        // Created by load itself, before the user has agreed to anything or chosen a folder.
        QVERIFY(QFileInfo(defaultFolder()).isDir());
        QCOMPARE(wizard->Dir1->path(), native(defaultFolder()));
        QCOMPARE(wizard->plan().chosenFolder(), native(defaultFolder()));
        QCOMPARE(wizard->Text2->text(), native(defaultFolder() + "/velmora/"));
        // The working folder lies on neither of the freshly made drives, and the list then shows
        // the first one.
        QCOMPARE(wizard->Drive1->currentText(), native(driveC()));

        QCOMPARE(wizard->ProgressBar1->minimum(), 0);
        QCOMPARE(wizard->ProgressBar1->maximum(), kPlanMaximum);
        QCOMPARE(wizard->ProgressBar1->value(), 0);
        // The wizard's own timer already runs while the wizard is hidden.
        QVERIFY(wizard->Timer1->isActive());
        QCOMPARE(wizard->Timer1->interval(), 1);
        // The terms start out declined, which is why the first visit to that page offers no
        // Command4.
        QVERIFY(wizard->Option2->isChecked());
        QVERIFY(!wizard->Option1->isChecked());

        QCOMPARE(wizard->Picture1->picture(), QImage(wizardPicture("118.bmp")));
        QCOMPARE(wizard->Picture2->picture(), QImage(wizardPicture("win.bmp")));
        QCOMPARE(wizard->Picture3->picture(), QImage(wizardPicture("132.bmp")));
        QVERIFY(boxes_.shown.isEmpty());
        QVERIFY(ends_.isEmpty());
    }

    void windowAndControlsAreLaidOutAsDesigned() {
        auto wizard = revealed();
        QCOMPARE(wizard->windowTitle(), QStringLiteral("Serup"));
        const Qt::WindowFlags flags = wizard->windowFlags();
        // The mask cuts out the window type, which is a value spread over several bits and not a
        // single flag, so it is compared as a whole.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));
        QCOMPARE(wizard->size(), QSize(502, 328));
        // Equal minimum and maximum sizes mean that the window cannot be resized, which the fixed
        // positions below depend on.
        QCOMPARE(wizard->minimumSize(), wizard->maximumSize());
        QCOMPARE(wizard->font().pointSizeF(), 13.5);
        QCOMPARE(wizard->palette().color(QPalette::Window), platform::color(0x80000009));

        QCOMPARE(wizard->Picture1->geometry(), QRect(8, 8, 161, 313));
        QCOMPARE(wizard->Picture2->geometry(), QRect(8, 8, 481, 57));
        QCOMPARE(wizard->Picture3->geometry(), QRect(424, 8, 65, 57));
        QCOMPARE(wizard->Command1->geometry(), QRect(408, 288, 81, 25));
        QCOMPARE(wizard->Command8->geometry(), QRect(216, 288, 81, 25));
        QCOMPARE(wizard->Dir1->geometry(), QRect(16, 104, 473, 141));
        QCOMPARE(wizard->ProgressBar1->geometry(), QRect(8, 128, 449, 25));
        QCOMPARE(wizard->Label1->text(), QStringLiteral("Добро пожаловать в \r\nsetup velmora\r\n"));
        QCOMPARE(wizard->Label1->font().pointSizeF(), 18.0);
        QVERIFY(wizard->Label1->font().bold());
        QCOMPARE(wizard->Command5->text(), QStringLiteral("<Назад "));
        QCOMPARE(wizard->Command1->font().pointSizeF(), 8.25);
        QCOMPARE(wizard->Label2->font().pointSizeF(), 13.5);
        QCOMPARE(wizard->Text1->font().pointSizeF(), 12.0);
        QVERIFY(wizard->Option1->font().bold());
        QVERIFY(wizard->Text1->text().isEmpty());
        // The emblem lies over the banner's right end.
        click(*wizard, "Command2");
        // The banner covers x from 8 to 488 and the emblem begins at 424, so both contain x = 430
        // and the upper one is found there. At 420 there is just the banner.
        QCOMPARE(wizard->childAt(430, 20), wizard->Picture3);
        QCOMPARE(wizard->childAt(420, 20), wizard->Picture2);
        QCOMPARE(wizard->frameGeometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());

        // There is no close box, and a close request leaves the wizard as it is.
        wizard->close();
        // close sends the same request that the window system would, so a shortcut for closing has
        // no effect either.
        QVERIFY(wizard->isVisible());
        QVERIFY(ends_.isEmpty());
    }

    // Ticks by hand around both ends of the count. No event loop runs between the calls, so the
    // launcher's real timer cannot add ticks of its own.
    void launcherRevealsTheWizardAtTheHundredthTick() {
        auto wizard = loaded();
        installer::start* launcher = wizard->launcher();
        QCOMPARE(launcher->ProgressBar1->minimum(), 0);
        QCOMPARE(launcher->ProgressBar1->maximum(), 100);
        QCOMPARE(launcher->ProgressBar1->value(), 0);

        launcher->tick();
        QCOMPARE(launcher->ProgressBar1->value(), 1);
        // Nothing the user does shortens the wait.
        launcher->close();
        // One tick has been made, and this loop makes the 98 from the second to the ninety-ninth,
        // so the next checks see the last moment before the change.
        for (int i = 2; i < 100; ++i)
            launcher->tick();
        QCOMPARE(launcher->ProgressBar1->value(), 99);
        QVERIFY(launcher->isVisible());
        QVERIFY(!wizard->isVisible());
        QVERIFY(launcher->Timer1->isActive());

        // This one tick fills the bar, shows the wizard, hides the launcher and stops its timer,
        // so the two windows are never both left standing.
        launcher->tick();
        QCOMPARE(launcher->ProgressBar1->value(), 100);
        QVERIFY(wizard->isVisible());
        QVERIFY(!launcher->isVisible());
        QVERIFY(!launcher->Timer1->isActive());
        QCOMPARE(visibleControls(*wizard), kWelcome);
    }

    void launcherLooksAsDesigned() {
        auto wizard = loaded();
        installer::start* launcher = wizard->launcher();
        const Qt::WindowFlags flags = launcher->windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        // Without a title bar the launcher has nothing to be moved or closed by, unlike the
        // wizard, which has a title.
        QVERIFY(!flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(launcher->windowTitle().isEmpty());
        QCOMPARE(launcher->size(), QSize(492, 79));
        QCOMPARE(launcher->ProgressBar1->geometry(), QRect(0, 56, 489, 17));
        QCOMPARE(launcher->Label1->geometry(), QRect(16, 8, 465, 49));
        QCOMPARE(launcher->Label1->text(),
                 QStringLiteral(
                     "Запускается мастер. Добро пожаловать в мастер установки \"velmora setup Install\" "));
        QVERIFY(launcher->Label1->wordWrap());
        QVERIFY(launcher->Label1->font().bold());
        QCOMPARE(launcher->Label1->font().pointSizeF(), 12.0);
        QCOMPARE(launcher->Label1->palette().color(QPalette::WindowText), platform::color(0x8000000D));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(QTest::qWaitForWindowExposed(launcher));
        // One pixel of difference is allowed, because halving an odd width or height has to round.
        QVERIFY(qAbs(launcher->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(launcher->frameGeometry().center().y() - screen.center().y()) <= 1);
    }

    // The only test that lets the timers run on their own.
    void timersRunAtTheirRealIntervals() {
        // Started before the wizard exists, so the measured time can be longer than the ticks took
        // but not shorter, and the lower bound below stays valid.
        QElapsedTimer elapsed;
        elapsed.start();
        auto wizard = loaded();
        QSignalSpy wizardTicks(wizard->Timer1, &QTimer::timeout);
        QCOMPARE(wizard->launcher()->Timer1->interval(), 100);
        // Handles events until the third tick, with a generous limit for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(wizard->launcher()->tickCounter() >= 3, 10000);
        const qint64 ms = elapsed.elapsed();
        // Three ticks of 100 ms cannot come sooner than about 300 ms (coarse timers may fire 5%
        // early), and the 1 ms timer has ticked many times meanwhile.
        QVERIFY2(ms >= 285, qPrintable(QString::number(ms)));
        // An upper bound that scales with the time: after 310 ms at most 310 / 95 = 3 ticks may
        // have come. It would fail if the launcher ticked much faster than every 100 ms.
        QVERIFY2(wizard->launcher()->tickCounter() <= ms / 95, qPrintable(QString::number(ms)));
        // A 1 ms timer could fire hundreds of times in that span. Ten is far below that, so a busy
        // machine does not fail the test.
        QVERIFY2(wizardTicks.size() >= 10, qPrintable(QString::number(wizardTicks.size())));
        QVERIFY(!wizard->isVisible());
    }

    // Each row is a series of clicks from the welcome page, the page it ends on, whether the terms
    // count as accepted, and the exit codes recorded.
    void pageTable_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<int>>("ends");
        const QList<int> none;
        const QList<int> ended{0};
        QTest::newRow("welcome") << QStringList() << kWelcome << false << none;
        QTest::newRow("terms: decline selected, no next")
            << QStringList{"Command2"} << kTerms << false << none;
        QTest::newRow("accept shows next")
            << QStringList{"Command2", "Option1"} << kTermsWithNext << true << none;
        QTest::newRow("decline hides next")
            << QStringList{"Command2", "Option1", "Option2"} << kTerms << false << none;
        // Going back keeps the acceptance, although the controls that show it are no longer in
        // view.
        QTest::newRow("terms back to welcome")
            << QStringList{"Command2", "Option1", "Command3"} << kWelcome << true << none;
        // Option1 is still selected here, yet Command4 stays hidden: entering the terms page from
        // the welcome page hides it, and only another click on Option1 brings it out.
        QTest::newRow("forward again: option kept, next hidden")
            << QStringList{"Command2", "Option1", "Command3", "Command2"} << kTerms << true << none;
        QTest::newRow("accept again shows next")
            << QStringList{"Command2", "Option1", "Command3", "Command2", "Option1"} << kTermsWithNext << true
            << none;
        QTest::newRow("folder") << QStringList{"Command2", "Option1", "Command4"} << kFolder << true << none;
        // Coming back from the folder page is different from coming forward, since Command4 is
        // there without a new click.
        QTest::newRow("back from folder: next at once")
            << QStringList{"Command2", "Option1", "Command4", "Command5"} << kTermsWithNext << true << none;
        // Command5, the way back on the folder page, is missing from kReady, so the folder is
        // settled once Command7 is clicked.
        QTest::newRow("ready: no way back") << kToReady << kReady << true << none;
        QTest::newRow("installed") << kToReady + QStringList{"Command6"} << kFinished << true << none;
        // The page is unchanged after the exit because ending is only recorded; in the program
        // nothing would be left to see.
        QTest::newRow("exit on welcome") << QStringList{"Command1"} << kWelcome << false << ended;
        QTest::newRow("exit on terms")
            << QStringList{"Command2", "Option1", "Command1"} << kTermsWithNext << true << ended;
        QTest::newRow("exit on folder")
            << QStringList{"Command2", "Option1", "Command4", "Command1"} << kFolder << true << ended;
        QTest::newRow("exit on ready") << kToReady + QStringList{"Command1"} << kReady << true << ended;
        QTest::newRow("done") << kToReady + QStringList{"Command6", "Command8"} << kFinished << true << ended;
    }

    void pageTable() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, visible);
        QFETCH(bool, accepted);
        QFETCH(QList<int>, ends);
        auto wizard = revealed();
        for (const QString& name : clicks) {
            // Checked before every click, so an exit code can come only from the last click of the
            // row.
            QVERIFY(ends_.isEmpty());
            click(*wizard, name);
            // click reports a failure but returns as usual, so without this the remaining clicks
            // would run on the wrong page.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(visibleControls(*wizard), visible);
        QCOMPARE(wizard->Option1->isChecked(), accepted);
        QCOMPARE(wizard->Option2->isChecked(), !accepted);
        QCOMPARE(ends_, ends);
        QCOMPARE(wizard->Text2->text(), native(defaultFolder() + "/velmora/"));
        // Nothing undoes the default folder; only an install puts anything in it.
        QVERIFY(QFileInfo(defaultFolder()).isDir());
        // The "velmora" folder appears with the copying and not before, so it must exist exactly
        // in the rows that click Command6.
        QCOMPARE(QFileInfo::exists(defaultFolder() + "/velmora"), clicks.contains("Command6"));
    }

    // Enter presses the focused button as Space does; Enter in the terms box presses nothing.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        auto wizard = revealed();
        wizard->Command2->setFocus(Qt::TabFocusReason);
        QTest::keyClick(wizard->Command2, Qt::Key(key));
        QCOMPARE(visibleControls(*wizard), kTerms);
        wizard->Text1->setFocus();
        QTest::keyClick(wizard->Text1, Qt::Key(key));
        QCOMPARE(visibleControls(*wizard), kTerms);
        wizard->Command3->setFocus(Qt::TabFocusReason);
        QTest::keyClick(wizard->Command3, Qt::Key(key));
        QCOMPARE(visibleControls(*wizard), kWelcome);
        wizard->Command1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(wizard->Command1, Qt::Key(key));
        QCOMPARE(ends_, QList<int>{0});
    }

    // The typed words look like consent but must not act as it: the decline option stays selected
    // and Command4 stays hidden.
    void typingInTheTermsBoxChangesNothingElse() {
        auto wizard = revealed();
        click(*wizard, "Command2");
        QTest::keyClicks(wizard->Text1, "I agree");
        // The Cyrillic letter is sent together with its text, since it has no key code of its own
        // among the Latin ones that keyClicks works with.
        QTest::sendKeyEvent(QTest::Click, wizard->Text1, Qt::Key_unknown, QStringLiteral("ж"),
                            Qt::NoModifier);
        QCOMPARE(wizard->Text1->text(), QStringLiteral("I agreeж"));
        QCOMPARE(visibleControls(*wizard), kTerms);
        QVERIFY(wizard->Option2->isChecked());
        // Leaving the page and returning must not clear the box.
        click(*wizard, "Command3");
        click(*wizard, "Command2");
        QCOMPARE(wizard->Text1->text(), QStringLiteral("I agreeж"));
        QCOMPARE(wizard->plan().chosenFolder(), native(defaultFolder()));
    }

    // Acts from inside the copying: the bar's signal is delivered while click on Command6 has not
    // returned yet, once for each entry.
    void installStepsBy17AndTakesNoInput() {
        auto wizard = revealed();
        for (const QString& name : kToReady)
            click(*wizard, name);
        QList<int> shown;
        bool tookInput = false;
        connect(wizard->ProgressBar1, &QProgressBar::valueChanged, this, [&](int value) {
            shown.append(value);
            // Neither a click nor a key on "Выход" is taken while copying.
            QTest::mouseClick(wizard->Command1, Qt::LeftButton);
            // Noted in a variable and checked after the run, because a failed check in here would
            // leave only the lambda.
            tookInput = tookInput || !ends_.isEmpty();
            // Press and release, each refused by the disabled window.
            QTest::ignoreMessage(QtWarningMsg, "Keyboard event not accepted by receiving widget");
            QTest::ignoreMessage(QtWarningMsg, "Keyboard event not accepted by receiving widget");
            QTest::keyClick(wizard->Command1, Qt::Key_Space);
            tookInput = tookInput || !ends_.isEmpty();
            // At every step the bar is in view and the finished page is not.
            QCOMPARE(visibleControls(*wizard), kInstalling);
            QVERIFY(!wizard->isEnabled());
        });
        click(*wizard, "Command6");
        // valueChanged fires only on a change, so this list also shows that the bar was neither
        // set back nor given a step twice between 0 and its maximum.
        QCOMPARE(shown, planCounters());
        QVERIFY(!tookInput);
        QVERIFY(ends_.isEmpty());
        QCOMPARE(visibleControls(*wizard), kFinished);
        // The window has to take input again, or Command8 on the finished page could not be
        // clicked.
        QVERIFY(wizard->isEnabled());
        QCOMPARE(PlanFolders::tree(defaultFolder() + "/velmora").size(), kPlanEntries);
    }

    // Goes from the welcome page to the end with a folder other than the default, and follows the
    // choice through the list, the text, the plan and the disk.
    void fullRunIntoAnotherFolderToDone() {
        auto wizard = revealed();
        for (const char* name : {"Command2", "Option1", "Command4"})
            click(*wizard, name);
        // Up to the drive root, then into Apps; a single click only highlights.
        doubleClickFolder(wizard->Dir1, native(driveC()));
        QCOMPARE(wizard->Text2->text(), native(driveC() + "/velmora/"));
        const QString apps = driveC() + "/Apps";
        // Clicks the row of "Apps" once. Opening is left to the double click further down, so the
        // list and the plan must both stay at the drive root.
        for (int row = 0; row < wizard->Dir1->count(); ++row) {
            if (controls::FolderList::folderOf(wizard->Dir1->item(row)) == native(apps))
                QTest::mouseClick(wizard->Dir1->viewport(), Qt::LeftButton, {},
                                  wizard->Dir1->visualItemRect(wizard->Dir1->item(row)).center());
        }
        QCOMPARE(wizard->Dir1->path(), native(driveC()));
        QCOMPARE(wizard->plan().chosenFolder(), native(driveC()));
        // Opening the folder changes three things together: the list's path, the text of the
        // target, and, as the copied tree below shows, the plan.
        doubleClickFolder(wizard->Dir1, native(apps));
        QCOMPARE(wizard->Dir1->path(), native(apps));
        QCOMPARE(wizard->Text2->text(), native(apps + "/velmora/"));

        click(*wizard, "Command7");
        click(*wizard, "Command6");
        QCOMPARE(visibleControls(*wizard), kFinished);
        QMap<QString, QByteArray> expected;
        for (const installer::PlanEntry& entry : installer::copyPlan())
            expected.insert("velmora/" + entry.target,
                            testsupport::readFile(folders_->files() + "/" + entry.source));
        QCOMPARE(PlanFolders::tree(apps), expected);
        // load had made the default folder before another was chosen; it stays behind with nothing
        // in it.
        QVERIFY(QDir(defaultFolder()).isEmpty());
        QVERIFY(ends_.isEmpty());
        click(*wizard, "Command8");
        // The finished page ends the program with 0, and no exit was recorded before this click.
        QCOMPARE(ends_, QList<int>{0});
    }

    // Follows the drive list's effect on the directory list and the plan, ending with a drive that
    // cannot be read.
    void drivesMoveTheDirectoryList() {
        // Started from the other drive: the drive list shows it, the directory list the default.
        QVERIFY(QDir::setCurrent(driveD() + "/work"));
        drives_.roots << folders_->path("e"); // a drive with no medium
        auto wizard = revealed();
        click(*wizard, "Command2");
        click(*wizard, "Option1");
        click(*wizard, "Command4");
        // The two lists disagree at first: the drive comes from the working folder, the directory
        // from the default folder, and neither corrects the other.
        QCOMPARE(wizard->Drive1->currentText(), native(driveD()));
        QCOMPARE(wizard->Dir1->path(), native(defaultFolder()));

        // The working folder is not on this drive, so choosing it leads to its root.
        wizard->Drive1->setCurrentIndex(0);
        QCOMPARE(wizard->Dir1->path(), native(driveC()));
        QCOMPARE(wizard->Text2->text(), native(driveC() + "/velmora/"));
        // The working folder is on this drive, so choosing it leads to "work" and not to the root.
        wizard->Drive1->setCurrentIndex(1);
        QCOMPARE(wizard->Dir1->path(), native(driveD() + "/work"));
        QCOMPARE(wizard->plan().chosenFolder(), native(driveD() + "/work"));
        QVERIFY(ends_.isEmpty());

        // The folder "e" was entered as a drive but never created, so its selection fails with 68
        // and the program ends with 1.
        wizard->Drive1->setCurrentIndex(2);
        QCOMPARE(ends_, QList<int>{1});
        QCOMPARE(boxes_.shown.size(), 1);
        QCOMPARE(boxes_.shown[0].caption, QStringLiteral("setup"));
        QCOMPARE(boxes_.shown[0].text, "Ошибка выполнения '68':\n\n" +
                                           platform::qtStandardDescription(platform::kDeviceUnavailable) +
                                           u'\n' + QDir::toNativeSeparators(folders_->path("e")));
        // The failed change leaves the plan at the last folder that could be opened.
        QCOMPARE(wizard->plan().chosenFolder(), native(driveD() + "/work"));
    }

    // The same folder list as the note file chooser's: arrows, typing a name, Enter.
    void folderListTakesTheKeyboard() {
        // Moves with keys alone and checks after each Enter that the plan has followed the list.
        auto wizard = revealed();
        click(*wizard, "Command2");
        click(*wizard, "Option1");
        click(*wizard, "Command4");
        controls::FolderList* list = wizard->Dir1;
        list->setFocus();
        // The open folder's entry is current at first and its parent stands one row above, so Up
        // and Enter go from "zorvyx" to "Program Files".
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(list->path(), native(driveC() + "/Program Files"));
        QCOMPARE(wizard->Text2->text(), native(driveC() + "/Program Files/velmora/"));
        // Typing the first letters makes the matching entry current, here the subfolder "zorvyx";
        // Enter then opens it.
        QTest::keyClicks(list, "zo");
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(list->path(), native(defaultFolder()));
        QCOMPARE(wizard->plan().chosenFolder(), native(defaultFolder()));
        QVERIFY(ends_.isEmpty());

        // A folder gone since it was listed ends the installer, as every failure there does.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(list->path(), native(driveC()));
        // Removed after the list has read the root, so the entry "Apps" can still be found and
        // opened although its folder is gone.
        QVERIFY(QDir(driveC() + "/Apps").removeRecursively());
        // A pause, so that the letters start a search of their own.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(list, "Ap");
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(ends_, QList<int>{1});
        QCOMPARE(boxes_.shown.value(0).text, "Ошибка выполнения '76':\n\n" +
                                                 platform::qtStandardDescription(platform::kPathNotFound) +
                                                 u'\n' + QDir::toNativeSeparators(driveC() + "/Apps"));
        // As with a drive that fails, the plan keeps the folder it had before.
        QCOMPARE(wizard->plan().chosenFolder(), native(driveC()));
    }

    // Three rows spoil a picture and one takes away the parent of the default folder. Together
    // they cover both kinds of failure the load step is checked for.
    void loadFailureEndsBeforeTheWizardIsShown_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("error");
        QTest::newRow("welcome picture missing") << "no 118.bmp" << int(platform::kFileNotFound);
        // The file exists and can be read but is no picture, so the error differs from that of a
        // missing file.
        QTest::newRow("banner not a picture") << "text win.bmp" << int(platform::kInvalidPicture);
        QTest::newRow("emblem missing") << "no 132.bmp" << int(platform::kFileNotFound);
        QTest::newRow("no folder for the default folder")
            << "no Program Files" << int(platform::kPathNotFound);
    }

    void loadFailureEndsBeforeTheWizardIsShown() {
        QFETCH(QString, situation);
        QFETCH(int, error);
        const QString pictures = folders_->package() + "/setup/";
        if (situation == "no 118.bmp")
            QVERIFY(QFile::remove(pictures + "118.bmp"));
        else if (situation == "no 132.bmp")
            QVERIFY(QFile::remove(pictures + "132.bmp"));
        else if (situation == "text win.bmp")
            QVERIFY(testsupport::writeFile(pictures + "win.bmp", "this is no picture"));
        else
            QVERIFY(QDir(driveC() + "/Program Files").removeRecursively());

        frmSplash wizard(folders_->package(), defaultFolder());
        ShowCounter shown;
        wizard.installEventFilter(&shown);
        LingeringBoxes boxes;
        bool launcherTimerRan = false;
        int ticksWhileOpen = -1;
        boxes.whileOpen = [&] {
            QCOMPARE(ends_, QList<int>{});
            installer::start* launcher = wizard.launcher();
            launcherTimerRan = launcher && launcher->Timer1->isActive();
            const int ticks = launcher ? launcher->tickCounter() : 0;
            QTest::qWait(5 * installer::start::kTickInterval);
            ticksWhileOpen = (launcher ? launcher->tickCounter() : 0) - ticks;
        };
        platform::setMessageBoxes(&boxes);
        QVERIFY(!wizard.load());
        platform::setMessageBoxes(&boxes_);
        QCOMPARE(ends_, QList<int>{1});
        QCOMPARE(boxes.shown.size(), 1);
        // The box names the file or the folder that failed on a line of its own.
        const QString named =
            situation == "no Program Files" ? defaultFolder() : pictures + situation.section(u' ', 1);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("Ошибка выполнения '%1':\n\n").arg(error) +
                                          platform::qtStandardDescription(error) + u'\n' +
                                          QDir::toNativeSeparators(named));
        // While the box waited the launcher stood still, and the wizard was never shown.
        QVERIFY(!launcherTimerRan);
        QCOMPARE(ticksWhileOpen, 0);
        QCOMPARE(shown.shows, 0);
        QVERIFY(!wizard.isVisible());
        // The default folder, once made, stays.
        QCOMPARE(QFileInfo(defaultFolder()).isDir(), error != platform::kPathNotFound);
    }

    void copyFailureEndsWithoutTheFinishedPage() {
        const QList<installer::PlanEntry>& entries = installer::copyPlan();
        for (int i = 3; i < entries.size(); ++i)
            QVERIFY(QFile::remove(folders_->files() + "/" + entries[i].source));
        auto wizard = revealed();
        for (const QString& name : kToReady)
            click(*wizard, name);
        click(*wizard, "Command6");
        QCOMPARE(ends_, QList<int>{1});
        // The box names the file that failed on a line of its own.
        QCOMPARE(boxes_.shown.value(0).text,
                 "Ошибка выполнения '53':\n\n" + platform::qtStandardDescription(platform::kFileNotFound) +
                     u'\n' + QDir::toNativeSeparators(folders_->files() + "/" + entries[3].source));
        QVERIFY(wizard->Label2->isHidden());
        QVERIFY(wizard->Command8->isHidden());
        QCOMPARE(wizard->plan().counter(), 51);
        QStringList copied;
        for (int i = 0; i < 3; ++i)
            copied << entries[i].target;
        copied.sort();
        QCOMPARE(PlanFolders::tree(defaultFolder() + "/velmora").keys(), copied);
    }

#ifdef Q_OS_UNIX
    // A "velmora" that someone planted as a link to another folder is refused, the link named.
    void plantedFolderLinkEndsWithTheLinkNamed() {
        const QString elsewhere = folders_->path("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        auto wizard = revealed();
        for (const QString& name : kToReady)
            click(*wizard, name);
        const QString velmora = defaultFolder() + "/velmora";
        QVERIFY(QFile::link(elsewhere, velmora));
        click(*wizard, "Command6");
        QCOMPARE(ends_, QList<int>{1});
        QCOMPARE(boxes_.shown.value(0).text,
                 "Ошибка выполнения '75':\n\n" +
                     platform::qtStandardDescription(platform::kPathFileAccessError) + u'\n' +
                     QDir::toNativeSeparators(velmora));
        QVERIFY(wizard->Command8->isHidden());
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    // A disk that cannot take the copy (a file-size limit fails as a full disk does) ends the
    // installer with 61 and the file named, before the finished page, keeping the earlier copy.
    void copyOntoAFullDiskEndsWithTheFileNamed() {
        platform::prepareFileWrites();
        const QString velmora = defaultFolder() + "/velmora";
        QVERIFY(QDir().mkpath(velmora));
        const QString first = velmora + "/" + installer::copyPlan().first().target;
        QVERIFY(testsupport::writeFile(first, "an earlier installation"));
        auto wizard = revealed();
        for (const QString& name : kToReady)
            click(*wizard, name);
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        rlimit limit = saved;
        limit.rlim_cur = 5;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        click(*wizard, "Command6");
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);

        QCOMPARE(ends_, QList<int>{1});
        QCOMPARE(boxes_.shown.value(0).text, "Ошибка выполнения '61':\n\n" +
                                                 platform::qtStandardDescription(platform::kDiskFull) +
                                                 u'\n' + QDir::toNativeSeparators(first));
        QVERIFY(wizard->Command8->isHidden());
        QCOMPARE(testsupport::readFile(first), QByteArray("an earlier installation"));
        QCOMPARE(QDir(velmora).entryList(QDir::Files | QDir::Hidden),
                 QStringList{installer::copyPlan().first().target});
    }
#endif

    // Walks once through the wizard and takes a picture of the launcher and of each page, the
    // copying among them.
    void screenshots() {
        // A folder of a fixed name, so that the pictures do not change from run to run.
        QDir screens(QDir::tempPath() + "/zorvyx-setup-screenshots");
        // Clears what a run that broke off may have left. The call also succeeds when the folder
        // does not exist.
        QVERIFY(screens.removeRecursively());
        const QString drive = screens.filePath("c");
        QVERIFY(QDir().mkpath(drive + "/Program Files"));
        QVERIFY(QDir().mkpath(drive + "/Apps"));
        // Replaces the two drives from init, whose paths contain the random name of the temporary
        // folder and would show in the pictures.
        drives_.roots = {drive};
        auto wizard = std::make_unique<frmSplash>(folders_->package(), drive + "/Program Files/zorvyx");
        QVERIFY(wizard->load());
        QVERIFY(QTest::qWaitForWindowExposed(wizard->launcher()));
        // Stops at 40 of 100 so that the launcher's bar is partly filled in its picture; the
        // second loop makes the other 60 ticks, which reveal the wizard.
        for (int i = 0; i < 40; ++i)
            wizard->launcher()->tick();
        QVERIFY(testsupport::screenshot(wizard->launcher(), QStringLiteral("setup-start.png")));
        for (int i = 40; i < 100; ++i)
            wizard->launcher()->tick();
        QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
        QVERIFY(testsupport::screenshot(wizard.get(), QStringLiteral("setup-welcome.png")));
        click(*wizard, "Command2");
        click(*wizard, "Option1");
        QVERIFY(testsupport::screenshot(wizard.get(), QStringLiteral("setup-terms.png")));
        click(*wizard, "Command4");
        QVERIFY(testsupport::screenshot(wizard.get(), QStringLiteral("setup-folder.png")));
        click(*wizard, "Command7");
        QVERIFY(testsupport::screenshot(wizard.get(), QStringLiteral("setup-ready.png")));
        connect(wizard->ProgressBar1, &QProgressBar::valueChanged, this, [&](int value) {
            // 119 is 7 * 17, the step after the seventh file, so the bar is about half full. The
            // picture has to be taken in the signal, as the click on Command6 returns only when
            // the finished page is up.
            if (value == 119)
                QVERIFY(testsupport::screenshot(wizard.get(), QStringLiteral("setup-installing.png")));
        });
        click(*wizard, "Command6");
        QVERIFY(testsupport::screenshot(wizard.get(), QStringLiteral("setup-finished.png")));
        QVERIFY(screens.removeRecursively());
    }
};

// Widgets need a full application object with a display platform, unlike the tests of the plan
// alone.
QTEST_MAIN(TestFrmSplash)
#include "test_frmSplash.moc"
