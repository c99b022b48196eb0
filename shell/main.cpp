#include "platform/Files.h"
#include "platform/Ui.h"
#include "shell/CommandLine.h"
#include "shell/frmMain.h"
#include "shell/OpenFile.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

// Arguments as given: a file name that is no UTF-8 must still find its file.
QStringList commandArguments(int argc, char* argv[]) {
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments().mid(1);
#else
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(platform::fileNameFromNative(QByteArray(argv[i])));
    return arguments;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    platform::prepareFileWrites();
    const QStringList arguments = commandArguments(argc, argv);
    if (!arguments.isEmpty() && !shell::isFileToOpen(arguments)) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("zorvix"));
        return shell::runCommandLine(commandArguments(argc, argv));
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
    if (!arguments.isEmpty())
        menu.openFile(arguments.front());
    return app.exec();
}
