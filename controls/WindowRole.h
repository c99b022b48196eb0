#pragma once

#include <QAccessible>

class QWidget;

namespace controls {

// What assistive technology calls a top-level window of ours: a window, a dialog or an alert,
// instead of the bare panel a plain widget would be.
void setWindowRole(QWidget* window, QAccessible::Role role);

} // namespace controls
