#pragma once

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace controls {

// The title band painted along the top of a window without a system title bar: 270 twips high,
// black at the left to red at the right, one colour per pixel column computed from the window's
// outer width. It lies behind every other control.
class TitleBand : public QWidget {
public:
    explicit TitleBand(QWidget* window);
    // The colour value (0x00BBGGRR) of the column x twips from the left in a window outerWidth
    // twips wide.
    static std::uint32_t columnValue(double xTwips, double outerWidthTwips);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The title strip Image1 and the title text Label1 of a borderless window, and the drag that
// moves the window: a press with any button on either starts it, moves keep the pointer at the
// press position relative to the control, a release ends it, and nothing moves while the window
// is maximised, by the window system or by the window itself (setMaximised). The band is
// repainted on every size change of the window.
class TitleBar : public QObject {
    Q_OBJECT
public:
    TitleBar(QWidget* window, const QString& title, const QRect& stripTwips, const QPoint& labelTwips);

    QWidget* image1() const { return image1_; }
    QLabel* label1() const { return label1_; }
    TitleBand* band() const { return band_; }
    bool dragging() const { return dragging_; }

    // A window that maximises itself says so here, since the window system does not know.
    void setMaximised(bool maximised) { maximised_ = maximised; }
    bool maximised() const;

    // Paints the band anew over the full width of the window.
    void paintBand();

signals:
    void doubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    TitleBand* band_;
    QWidget* image1_;
    QLabel* label1_;
    bool dragging_ = false;
    bool maximised_ = false;
    QPoint pressTwips_;
};

// Makes a caption that a window draws itself (where the window system would draw one with
// buttons the window must not have) move its window as a title bar does: a press with any button,
// then the window follows the pointer until the release.
void moveWindowByCaption(QWidget* caption);

} // namespace controls
