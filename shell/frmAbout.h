#pragma once

class QWidget;

namespace shell {

// Shows the About dialog modally over owner; returns when it has closed.
void showAbout(QWidget* owner);

}  // namespace shell
