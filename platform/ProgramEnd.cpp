#include "platform/ProgramEnd.h"

#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/QtText.h"
#include "platform/Ui.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

void realEnd(int exitCode) {
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    std::fflush(nullptr);
    removePendingTemporaryFiles(); // work beside the windows is cut off, its files with it
    std::_Exit(exitCode);
}

ProgramEnd& currentEnd() {
    static ProgramEnd end;
    return end;
}

} // namespace

void endProgram(int exitCode) {
    if (currentEnd())
        currentEnd()(exitCode);
    else
        realEnd(exitCode);
}

ProgramEnd setProgramEnd(ProgramEnd end) {
    ProgramEnd previous = std::move(currentEnd());
    currentEnd() = std::move(end);
    return previous;
}

void showRuntimeError(const RuntimeError& error) {
    QString text =
        QStringLiteral("Ошибка выполнения '%1':\n\n%2").arg(error.number()).arg(qtDescription(error));
    // Which file failed, where one did, so that the user can look at it.
    if (!error.path().empty())
        text += u'\n' + QDir::toNativeSeparators(qtName(error.path()));
    messageBoxes().show(applicationTitle(), text, MessageBoxes::Icon::Critical);
}

void failUnhandled(const RuntimeError& error) {
    showRuntimeError(error);
    endProgram(1);
}

} // namespace platform
