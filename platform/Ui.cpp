/*
 * Gives the windows their common look and behaviour on top of Qt: sizes in twips, fonts and
 * captions that fit, colours, translations, placing and showing. The functions work on the widget
 * they are handed and keep almost nothing between calls; the exceptions are the translator and the
 * font substitutions, which are set up for the whole process. The twips helpers build on
 * twipsToPixels, so they share one rounding rule.
 */
#include "platform/Ui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {

// Rounds to the nearest pixel, halves away from zero: 100 twips are 6.67, so 7 pixels.
int twipsToPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

double pixelsToTwips(int pixels) {
    return static_cast<double>(pixels) * kTwipsPerPixel;
}

// Each value is rounded by itself, so a right edge can differ by a pixel from the rounded sum:
// left 100 and width 100 give 7 + 7 = 14, while 200 twips are 13.
QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

void placeTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twipsRect(left, top, width, height));
}

void setClientSizeTwips(QWidget* window, int width, int height) {
    window->resize(twipsToPixels(width), twipsToPixels(height));
}

void installStandardTranslations() {
    // Static because Qt keeps only a pointer to an installed translator, which must therefore
    // outlive this call.
    static QTranslator translator;
#ifdef Q_OS_WIN
    const QString folder = QStringLiteral(":/translations"); // carried by the program
#else
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    // If no file is found, nothing is installed and Qt's own texts stay as they are.
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(&translator);
}

void installFontSubstitutions() {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Noto Sans"), QStringLiteral("Sans Serif")});
}

QFont uiFont(double pointSize, bool bold) {
    // The static initialiser runs once, at the first call, so the substitutions are in place
    // before the first font is made here and are not added again.
    static const bool substituted = (installFontSubstitutions(), true);
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

void fitCaptionBefore(QWidget* caption, int right) {
    constexpr int kGap = 4;
    constexpr double kSmallestPoints = 6.5;
    // The widest the caption may be: with right at 200 and the caption at x 100, room is 96.
    const int room = right - kGap - caption->x();
    const QFont original = caption->font();
    const auto fits = [&] { return caption->sizeHint().width() <= room; };
    // At each size the spacing is tightened in two steps before the size drops by a quarter point,
    // so the largest size that fits wins. If none fits, the last font tried stays. A caption that
    // already fits keeps its font.
    for (double points = original.pointSizeF(); !fits() && points >= kSmallestPoints; points -= 0.25) {
        for (const double spacing : {0.0, -0.25, -0.5}) {
            QFont font = original;
            font.setPointSizeF(points);
            font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
            caption->setFont(font);
            if (fits())
                break;
        }
    }
    // A label shrinks or grows to its text. Other widgets keep at least their present width, which
    // may be more than the text needs, but never go beyond room.
    const int width = qobject_cast<QLabel*>(caption)
                          ? caption->sizeHint().width()
                          : std::min(std::max(caption->width(), caption->sizeHint().width()), room);
    caption->resize(width, caption->height());
}

void fitButtonCaption(QPushButton* button) {
    constexpr double kSmallestPoints = 6.5;
    const QFont original = button->font();
    const auto fits = [button] {
        // The room is asked of the style anew on each call, because it depends on the style's
        // frame and margins and not just on the button's width.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const int room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        return QFontMetrics(button->font()).horizontalAdvance(button->text()) <= room;
    };
    // The same search as in fitCaptionBefore, but only the font changes: the button keeps its
    // size.
    for (double points = original.pointSizeF(); !fits() && points >= kSmallestPoints; points -= 0.25) {
        for (const double spacing : {0.0, -0.25, -0.5}) {
            QFont font = original;
            font.setPointSizeF(points);
            font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
            button->setFont(font);
            if (fits())
                break;
        }
    }
}

QColor color(quint32 value) {
    // Only a top byte of exactly 0x80 marks a system colour: 0x8000000F is the button face. The
    // palette is read on each call, so a changed palette shows in later calls.
    if ((value & 0xFF000000u) == 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (value & 0xFFu) {
        case 0x05: return palette.color(QPalette::Base);                // window background
        case 0x08: return palette.color(QPalette::Text);                // window text
        case 0x09: return QColor(Qt::white);                            // caption text
        case 0x0B: return palette.color(QPalette::Button).lighter(105); // inactive border
        case 0x0D: return palette.color(QPalette::Highlight);           // selection highlight
        case 0x0F: return palette.color(QPalette::Button);              // button face
        case 0x14: return palette.color(QPalette::Light);               // 3-D highlight
        default: return palette.color(QPalette::Window);
        }
    }
    // Red is in the lowest byte, so 0x000000FF is pure red. The top byte is ignored.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void centreOnScreen(QWidget* window) {
    QRect frame = window->frameGeometry();
    // A frame is never smaller than the window it holds, whatever is reported while the window
    // manager takes the window.
    if (frame.width() < window->width() || frame.height() < window->height())
        frame.setSize(frame.size().expandedTo(window->size()));
    // The available area leaves out panels and taskbars. Without a screen the window keeps its
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    // For a top-level window, move takes the corner of the frame, not of the client area, hence
    // the frame's own corner.
    window->move(frame.topLeft());
}

void showRestored(QWidget* window) {
    // Clears only the minimised bit, so a maximised window comes back maximised. It is done before
    // show, which would otherwise bring the window up minimised.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

QString applicationTitle() {
    const QString name = QCoreApplication::applicationName();
    // baseName stops at the first dot, so setup.exe gives "setup".
    return name.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).baseName() : name;
}

BusyPointer::BusyPointer() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

// Qt stacks override cursors, and this takes off one, so nested objects keep the busy pointer
// until the outermost ends.
BusyPointer::~BusyPointer() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
