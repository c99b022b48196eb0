#include "platform/Ui.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("setup"));
    platform::installFontSubstitutions();
    return 0;
}
