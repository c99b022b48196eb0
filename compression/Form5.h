#pragma once

#include "compression/PackWindow.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace compression {

// The unpack window. The path boxes swap roles against the pack window: Text1(1) is the packed
// file to read (the user may type it), Text1(0) the file to write.
class Form5 : public PackWindow {
    Q_OBJECT
public:
    explicit Form5(QWidget* parent = nullptr);

    QGroupBox* Frame4;
    QGroupBox* Frame2;
    QLineEdit* Text1[2];
    QPushButton* cmdOpen;
    QPushButton* cmdOpenOutput;
    QPushButton* Command2;

protected:
    QLineEdit* openBox() const override { return Text1[1]; }

private:
    void cmdOpenClick();
    void cmdOpenOutputClick();
    void Command2Click();
};

} // namespace compression
