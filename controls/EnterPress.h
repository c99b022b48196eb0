#pragma once

class QWidget;

namespace controls {

// Enter (and the keypad's Enter) presses a command button that has the focus, as Space does,
// in a window that is no dialog of the toolkit's and has no default button. Applies to the
// command buttons the window holds when called.
void pressButtonsWithEnter(QWidget* window);

} // namespace controls
