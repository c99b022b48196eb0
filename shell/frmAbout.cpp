#include "shell/frmAbout.h"

#include <QDialog>

namespace shell {

// Stands in for the About dialog until it is built: an empty modal dialog.
void showAbout(QWidget* owner) {
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("frmAbout"));
    dialog.exec();
}

}  // namespace shell
