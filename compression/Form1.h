#pragma once

#include "compression/PackWindow.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace compression {

// The pack window: Text1(0) is the source, Text1(1) the packed file to write.
class Form1 : public PackWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);

    QGroupBox* Frame4;
    QGroupBox* Frame2;
    QLineEdit* Text1[2];
    QPushButton* cmdOpen;
    QPushButton* cmdOpenOutput;
    QPushButton* Command1;

protected:
    QLineEdit* openBox() const override { return Text1[0]; }

private:
    void cmdOpenClick();
    void cmdOpenOutputClick();
    void Command1Click();
};

} // namespace compression
