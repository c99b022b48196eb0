// What the X server shows in a region of the screen, for tests that run the real program.
//   screen_region grab X Y W H OUT.png [REFERENCE.png]
//       grabs the region from the screen and prints "colours N same F": the number of distinct
//       colours in it, and the share of its pixels equal to the reference picture's (0 without one)
//   screen_region cover X Y W H MS
//       covers the region with a window of one colour for MS milliseconds; once it is gone, the
//       server has lost what was under it and the windows there must paint it again

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

class Cover final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(255, 0, 255));
    }
};

int usage() {
    std::fprintf(stderr, "usage: screen_region grab X Y W H OUT.png [REFERENCE.png]\n"
                         "       screen_region cover X Y W H MS\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return usage();
    const QRect region(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    if (args[1] == u"grab") {
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, region.x(), region.y(), region.width(), region.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        if (shown.isNull() || !shown.save(args[6]))
            return 1;
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                colours.insert(shown.pixel(x, y));
        double same = 0;
        if (args.size() > 7) {
            const QImage reference = QImage(args[7]).convertToFormat(QImage::Format_RGB32);
            if (reference.size() == shown.size()) {
                qint64 equal = 0;
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        equal += shown.pixel(x, y) == reference.pixel(x, y);
                same = double(equal) / double(qint64(shown.width()) * shown.height());
            }
        }
        std::printf("colours %lld same %.4f\n", qint64(colours.size()), same);
        return 0;
    }
    if (args[1] == u"cover") {
        Cover cover;
        cover.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                       Qt::WindowStaysOnTopHint);
        cover.setGeometry(region);
        cover.show();
        QTimer::singleShot(args[6].toInt(), &app, &QCoreApplication::quit);
        return app.exec();
    }
    return usage();
}
