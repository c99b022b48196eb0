#include "shell/WindowStart.h"

#include "platform/DisplayChoice.h"
#include "platform/Files.h"
#include "platform/QtText.h"
#include "platform/Ui.h"
#include "shell/frmMain.h"

#include <QApplication>

namespace shell {

int runWindows(int& argc, char** argv, const std::vector<std::string>& arguments) {
    // Where the windows are a library of their own, it has its own copy of the file layer.
    platform::prepareFileWrites();
    if (!platform::chooseWindowSystem(
            argc, argv, "zorvix",
            "pack, unpack, test, encrypt и decrypt работают и без него (zorvix --help)"))
        return 1;
    QApplication app(argc, argv);
    platform::forgetWindowSystemChoice();
    app.setApplicationName(QStringLiteral("zorvix"));
    // The desktop entry's name: a Wayland desktop finds the menu entry and icon of a window by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.velmora.zorvix"));
    // Every way out of the program goes through its own end; hiding the last window is not one.
    app.setQuitOnLastWindowClosed(false);
    platform::installFontSubstitutions();
    platform::installStandardTranslations();
    frmMain menu;
    if (!menu.load())
        return 1;
    menu.show();
    if (!arguments.empty())
        menu.openFile(platform::qtName(arguments.front()));
    return app.exec();
}

} // namespace shell
