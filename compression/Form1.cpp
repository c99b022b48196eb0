#include "compression/Form1.h"

namespace compression {

Form1::Form1(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Form1")); }

}  // namespace compression
