/*
 * Builds the window that takes a packed .pqz file and a target path and starts unpacking. The
 * constructor creates the output box first and the input box second, connects the buttons, then
 * loads bitmaps and the preset path. Each browse handler passes its box to chooseFile, and the
 * unpack handler reads both boxes when clicked, so a path typed by hand counts too.
 */
#include "compression/Form5.h"

#include "platform/Ui.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace compression {

Form5::Form5(QWidget* parent) : PackWindow("Form5", 6105, 4140, parent) {
    Frame4 = makeFrame(this, "Frame4", QStringLiteral("Путь сохранения"), 240, 240, 4575, 975);
    Text1[0] = makePathBox(Frame4, "Text1(0)", 240, 480);
    Text1[0]->setReadOnly(true);

    cmdOpenOutput = makePictureButton("cmdOpenOutput", 4920, 600, QString());
    cmdOpenOutput->setAccessibleName(QStringLiteral("Выбрать, куда распаковать"));

    Frame2 = makeFrame(this, "Frame2", QStringLiteral("Путь открытия"), 240, 1440, 4575, 855);
    // Unlike the output box, this one stays editable. openBox() returns it, so it must be assigned
    // before anything calls that override.
    Text1[1] = makePathBox(Frame2, "Text1(1)", 120, 360);
    QPalette inputPalette = Text1[1]->palette();
    inputPalette.setColor(QPalette::Base, platform::color(0x8000000F));
    Text1[1]->setPalette(inputPalette);

    cmdOpen = makePictureButton("cmdOpen", 4920, 1560, QStringLiteral("Открыть файл"));
    cmdOpen->setAccessibleName(QStringLiteral("Выбрать упакованный файл"));
    // Works on a copy and changes one role, so the button keeps its other colours.
    QPalette openPalette = cmdOpen->palette();
    openPalette.setColor(QPalette::Button, platform::color(0x8000000B));
    cmdOpen->setPalette(openPalette);

    makeStatistics(240, 2400, 3615, 1575, 360);
    Command2 = makeCommandButton("Command2", QStringLiteral("Распокавать"), 4440, 3000);
    makeDialogFrame(7320, 2400, 135, 255);

    connect(cmdOpen, &QPushButton::clicked, this, &Form5::cmdOpenClick);
    connect(cmdOpenOutput, &QPushButton::clicked, this, &Form5::cmdOpenOutputClick);
    connect(Command2, &QPushButton::clicked, this, &Form5::Command2Click);

    // Load.
    setBitmap(cmdOpen, 101);
    setBitmap(cmdOpenOutput, 102);
    Text1[0]->setText(presetPath());
    Frame5->hide();

    finishInput();
}

void Form5::cmdOpenClick() {
    chooseFile(platform::FileDialogs::Mode::Open, QStringLiteral("кодированный файл(*.pqz)|*.pqz|"),
               Text1[1]);
}

void Form5::cmdOpenOutputClick() {
    chooseFile(platform::FileDialogs::Mode::Save,
               QStringLiteral("Текстовой файл (*.txt)|*.txt|Другие файлы (*.*)|*.*"), Text1[0]);
}

void Form5::Command2Click() {
    // The file to read goes first and the file to write second, hence index 1 before 0; swapping
    // them would read from the target path.
    runOperation(PackDirection::Unpack, Text1[1]->text(), Text1[0]->text(),
                 QStringLiteral("Compression successful."));
}

} // namespace compression
