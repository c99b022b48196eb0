#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace installer {

// The launcher: a greeting and a bar that fills in about ten seconds, one step per tick, after
// which it reveals the wizard and hides. It offers no way to skip the wait.
class start : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTicks = 100;
    static constexpr int kTickInterval = 100; // milliseconds

    // wizard is revealed at the last tick. The timer runs from here on.
    explicit start(QWidget* wizard);

    QTimer* Timer1;
    QProgressBar* ProgressBar1;
    QLabel* Label1;

    int tickCounter() const { return ticks_; }

public slots:
    void tick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* wizard_;
    int ticks_ = 0;
};

} // namespace installer
