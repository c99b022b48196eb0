#include "platform/Ui.h"
#include "shell/CommandLine.h"
#include "shell/frmMain.h"
#include "shell/OpenFile.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!arguments.isEmpty() && !shell::isFileToOpen(arguments)) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("zorvix"));
        return shell::runCommandLine(app.arguments().mid(1));
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("zorvix"));
    // Every way out of the program goes through its own end; hiding the last window is not one.
    app.setQuitOnLastWindowClosed(false);
    platform::installFontSubstitutions();
    platform::installStandardTranslations();
    shell::frmMain menu;
    if (!menu.load())
        return 1;
    menu.show();
    return app.exec();
}
