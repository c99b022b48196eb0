#include "installer/frmSplash.h"
#include "platform/DisplayChoice.h"
#include "platform/Files.h"
#include "platform/ProgramStart.h"
#include "platform/Ui.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    platform::restrictLibrarySearch();
    platform::prepareFileWrites();
    if (!platform::chooseWindowSystem(argc, argv, "setup", ""))
        return 1;
    QApplication app(argc, argv);
    platform::forgetWindowSystemChoice();
    app.setApplicationName(QStringLiteral("setup"));
    // Every way out goes through the program's own end; hiding the last window is not one.
    app.setQuitOnLastWindowClosed(false);
    platform::installFontSubstitutions();
    platform::installStandardTranslations();
    installer::frmSplash wizard;
    if (!wizard.load())
        return 1;
    return app.exec();
}
