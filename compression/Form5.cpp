#include "compression/Form5.h"

namespace compression {

Form5::Form5(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Form5")); }

}  // namespace compression
