/*
 * Builds the window that takes a source file and a target .pqz path and starts packing. The
 * constructor lays out the widgets, connects the three buttons and puts the preset path in the
 * source box. The browse handlers each pass one path box to chooseFile, and the pack handler reads
 * both boxes at the click, so the boxes are the state the handlers share.
 */
#include "compression/Form1.h"

#include "platform/Ui.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace compression {

Form1::Form1(QWidget* parent) : PackWindow("Form1", 6225, 4095, parent) {
    Frame4 = makeFrame(this, "Frame4", QStringLiteral("Путь открытия"), 720, 120, 4575, 975);
    // The array has no initialiser, so openBox(), which returns this element, must not be called
    // before this assignment.
    Text1[0] = makePathBox(Frame4, "Text1(0)", 240, 480);
    Text1[0]->setReadOnly(true);

    cmdOpen = makePictureButton("cmdOpen", 5400, 360, QStringLiteral("Обзор"));
    // Both browse buttons get the same text, so the accessible names are what tells them apart for
    // a screen reader.
    cmdOpen->setAccessibleName(QStringLiteral("Выбрать файл для упаковки"));
    QPalette openPalette = cmdOpen->palette();
    openPalette.setColor(QPalette::Button, platform::color(0x8000000B));
    cmdOpen->setPalette(openPalette);

    Frame2 = makeFrame(this, "Frame2", QStringLiteral("Путь сохранения"), 720, 1320, 4575, 975);
    Text1[1] = makePathBox(Frame2, "Text1(1)", 240, 360);
    Text1[1]->setReadOnly(true);
    QPalette outputPalette = Text1[1]->palette();
    outputPalette.setColor(QPalette::Base, platform::color(0x80000009));
    Text1[1]->setPalette(outputPalette);

    cmdOpenOutput = makePictureButton("cmdOpenOutput", 5400, 1560, QStringLiteral("Обзор"));
    cmdOpenOutput->setAccessibleName(QStringLiteral("Выбрать, куда упаковать"));

    makeStatistics(600, 2400, 4095, 1455, 315);
    Command1 = makeCommandButton("Command1", QStringLiteral("Упаковать"), 4800, 3120);
    makeDialogFrame(2160, 4080, 15, 15);

    connect(cmdOpen, &QPushButton::clicked, this, &Form1::cmdOpenClick);
    connect(cmdOpenOutput, &QPushButton::clicked, this, &Form1::cmdOpenOutputClick);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1Click);

    // Load.
    Text1[0]->setText(presetPath());
    // Frame5 is inherited from PackWindow; nothing in this class shows it again.
    Frame5->hide();
    setBitmap(cmdOpen, 101);
    setBitmap(cmdOpenOutput, 102);

    finishInput();
}

void Form1::cmdOpenClick() {
    chooseFile(platform::FileDialogs::Mode::Open, QStringLiteral("все(*.*)|*.*|"), Text1[0]);
}

void Form1::cmdOpenOutputClick() {
    chooseFile(platform::FileDialogs::Mode::Save, QStringLiteral("кодированный файл(*.pqz)|*.pqz|"),
               Text1[1]);
}

void Form1::Command1Click() {
    runOperation(PackDirection::Pack, Text1[0]->text(), Text1[1]->text(),
                 QStringLiteral("Файл удачно зашифрован."));
}

} // namespace compression
