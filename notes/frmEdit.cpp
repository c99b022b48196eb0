#include "notes/frmEdit.h"

namespace notes {

frmEdit::frmEdit(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("frmEdit")); }

}  // namespace notes
