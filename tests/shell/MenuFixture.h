#pragma once

#include "controls/PictureBox.h"
#include "shell/frmMain.h"
#include "tests/support/ProgramFolder.h"

#include <QImage>
#include <QtTest>

#include <memory>

namespace shelltesting {

// The main menu's program folder: its faces copied from the build, the splash skipped.
struct MenuFolder : testsupport::ProgramFolder {
    void setUp() {
        ProgramFolder::setUp(QStringLiteral("sys*.dat"));
        shell::frmMain::setSplashForTests([] {});
    }

    QImage face(const char* name) const { return picture(QString::fromLatin1(name)); }

    bool showsNormalFaces(const shell::frmMain& menu) const {
        return menu.XpB1->picture() == face("sys1.dat") && menu.XpB2->picture() == face("sys11.dat") &&
               menu.xpb3->picture() == face("sys9.dat") && menu.XpB4->picture() == face("sys7.dat") &&
               menu.XpB5->picture() == face("sys5.dat");
    }
};

// The main menu loaded and shown; a menu that does not load stops the test program.
inline std::unique_ptr<shell::frmMain> loadedMenu() {
    auto menu = std::make_unique<shell::frmMain>();
    if (!menu->load())
        qFatal("menu did not load");
    menu->show();
    if (!QTest::qWaitForWindowExposed(menu.get()))
        qFatal("menu not exposed");
    return menu;
}

} // namespace shelltesting
