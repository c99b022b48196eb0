#include "shell/frmAbout.h"

#include "controls/PictureBox.h"
#include "platform/Pictures.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "platform/WindowSystem.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace shell {

namespace {

constexpr quint32 kBackground = 0x80000014;

void setBackground(QWidget* widget, quint32 value) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, platform::color(value));
    widget->setPalette(palette);
}

// A frame whose inside is its background colour: the style's frame shades its inside, and the
// version label's own background would show as a box on it.
class PlainFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

void setFace(controls::PictureBox* box, const char* file) {
    box->setPicture(platform::programPicture(QString::fromLatin1(file)));
}

} // namespace

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    platform::showNoCaption(this);
    platform::keepOutOfTaskbar(this);
    platform::offerOnlyClose(this); // minimised, a modal dialog without a taskbar entry is lost
    setWindowTitle(QString());
    setAccessibleName(QStringLiteral("О программе"));
    setWindowIcon(QIcon(QStringLiteral(":/zorvix/icon.png")));
    setFont(platform::uiFont(8.25));
    setFixedSize(platform::twipsRect(0, 0, 4425, 3915).size());
    setBackground(this, kBackground);
    setMouseTracking(true);

    Frame2 = new PlainFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    setBackground(Frame2, kBackground);
    platform::placeTwips(Frame2, 120, 120, 4215, 1215);

    const QRect iconBox = platform::twipsRect(120, 240, 720, 720);
    Image1 = new QLabel(Frame2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Значок программы"));
    Image1->setGeometry(iconBox);
    Image1->setPixmap(QIcon(QStringLiteral(":/zorvix/icon.png")).pixmap(iconBox.size()));

    Label2 = new QLabel(QStringLiteral("Программа предназначена для шифровки и поковки"), Frame2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    platform::placeTwips(Label2, 960, 240, 3270, 585);
    // Word-wrapped, the label keeps its width and grows downward until its text fits.
    Label2->resize(Label2->width(), std::max(Label2->height(), Label2->heightForWidth(Label2->width())));

    Label1 = new QLabel(QStringLiteral("Версия 1.00"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(platform::uiFont(9.75, true));
    setBackground(Label1, 0x80000009);
    platform::placeTwips(Label1, 1080, 840, 2295, 255);

    // The frame and what it holds change no face.
    for (QWidget* control : {static_cast<QWidget*>(Frame2), static_cast<QWidget*>(Image1),
                             static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label1)})
        controls::swallowMouseMoves(control);

    Picture1 = new controls::PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setBackground(platform::color(kBackground));
    platform::placeTwips(Picture1, 1800, 3120, 975, 615);
    Picture1->describeAsButton(QStringLiteral("Закрыть"),
                               QStringLiteral("Закрывает окно «О программе» (Escape)"));
    Picture1->setKeyboardActivation(true);
    connect(Picture1, &controls::PictureBox::mouseMoved, this,
            [this] { platform::guarded([this] { setFace(Picture1, "sys.dat"); }); });
    // The press on the picture grabbed the mouse, so its release arrives here wherever it happens.
    connect(Picture1, &controls::PictureBox::mouseReleased, this, &QDialog::reject);
    // A screen reader's press closes it as well; after a mouse release it is closed already.
    connect(Picture1, &controls::PictureBox::clicked, this, [this] {
        if (isVisible())
            reject();
    });
}

void frmAbout::load() {
    setFace(Picture1, "system.dat");
}

void frmAbout::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    platform::guarded([this] { setFace(Picture1, "system.dat"); });
}

void showAbout(QWidget* owner) {
    frmAbout dialog(owner);
    dialog.load();
    platform::centreOnScreen(&dialog);
    dialog.exec();
}

} // namespace shell
