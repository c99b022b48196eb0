#include "platform/Files.h"
#include "platform/Ui.h"
#include "shell/CommandLine.h"
#include "shell/frmMain.h"
#include "shell/OpenFile.h"

#include <QApplication>
#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h> // needs windows.h first
#endif

namespace {

// Arguments as given: a file name that is no UTF-8 must still find its file. Read before any
// application object exists, since they decide which kind is made.
QStringList commandArguments(int argc, char* argv[]) {
    QStringList arguments;
#ifdef Q_OS_WIN
    // argv holds the names in the 8-bit code page; the system keeps them whole in UTF-16.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.append(QString::fromWCharArray(wide[i]));
        ::LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments.append(platform::fileNameFromNative(QByteArray(argv[i])));
#endif
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    platform::prepareFileWrites();
    const QStringList arguments = commandArguments(argc, argv);
    if (!arguments.isEmpty() && !shell::isFileToOpen(arguments)) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("zorvix"));
        return shell::runCommandLine(arguments);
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
