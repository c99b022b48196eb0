#pragma once

class QWidget;

namespace controls {

// Draws the picture buttons' dashed focus mark over the edge of a box that shows no focus of
// its own (a read-only text box has no caret), while the box has the focus.
void showFocusRing(QWidget* box);

} // namespace controls
