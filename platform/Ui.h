#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

namespace platform {

// Layouts are given in twips; one pixel is 15 twips at 96 dots per inch.
constexpr int kTwipsPerPixel = 15;
int twipsToPixels(double twips);
double pixelsToTwips(int pixels);
QRect twipsRect(int left, int top, int width, int height);
// Places a widget at (left, top) with the given size, all in twips.
void placeTwips(QWidget* widget, int left, int top, int width, int height);
// Gives a top-level window a fixed client area in twips.
void setClientSizeTwips(QWidget* window, int width, int height);

// The standard dialogs and buttons of the toolkit speak Russian, as the programs do, whatever
// the user's locale (where the toolkit's translations are installed).
void installStandardTranslations();

// "MS Sans Serif", substituted by an installed sans font with Cyrillic glyphs.
void installFontSubstitutions();
QFont uiFont(double pointSize, bool bold = false);

// The substituted font is wider than the one the layouts were made for. Makes a caption (a label
// sized to its text, an option button) end a small gap before right, the left edge of the
// control after it (pixels, in the caption's parent), with a tighter letter spacing and then a
// smaller font where needed; the caption keeps its place and the control after it its own.
void fitCaptionBefore(QWidget* caption, int right);
// The same for a command button's caption, which must fit inside the button's own frame: the
// fonts a Windows machine substitutes (wine's among them) are wider than the one the buttons were
// sized for, and a clipped caption loses its first and last letters.
void fitButtonCaption(QPushButton* button);

// A colour value: &H8000000n& is the system colour with index n, anything else 0x00BBGGRR.
QColor color(quint32 value);

// Centres a window, its frame included once the window system has given it one, on the screen.
void centreOnScreen(QWidget* window);

// Shows a window that may have been hidden while minimised, restored to its normal or maximised
// state, in front and active: a working window that came back minimised would leave an empty
// screen once its caller hides.
void showRestored(QWidget* window);

// The application title shown on message boxes ("zorvix", "setup").
QString applicationTitle();

// Shows the busy pointer for its lifetime.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

} // namespace platform
