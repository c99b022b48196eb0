#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace controls {
class PictureBox;
}

namespace shell {

// The loading splash: a background picture and a fixed schedule of texts, closed after ten
// seconds or by any key that types a character. It loads nothing itself.
class fles : public QDialog {
    Q_OBJECT
public:
    explicit fles(QWidget* parent = nullptr);

    // Sets the background from sys13.dat; throws RuntimeError 53 or 481.
    void load();

    controls::PictureBox* client; // the client area, showing the background picture
    QLabel* Label1;               // "Загрузка......."
    QLabel* Label2;               // the second line, changed at 4 and 8 seconds
    QTimer* Timer1;               // 10 s: close
    QTimer* Timer2;               // 4 s: first second-line text
    QTimer* Timer3;               // 4 s after Timer2: second second-line text

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool placed_ = false;
};

// Shows the loading splash modally and returns when it has closed; false when the program was
// ended meanwhile.
bool runSplash();

} // namespace shell
