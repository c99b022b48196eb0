#pragma once

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/ProgramEnd.h"
#include "tests/support/Fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace testsupport {

// A program folder of its own holding copies of the built pictures, with the message box and
// the end of the program observed instead of taking effect.
struct ProgramFolder {
    std::unique_ptr<QTemporaryDir> folder;
    platform::fakes::MessageBoxes boxes;
    QList<int> ends;

    // pictures: the built files to copy, as a wildcard.
    void setUp(const QString& pictures) {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        const QDir built(QCoreApplication::applicationDirPath());
        for (const QString& name : built.entryList({pictures}))
            QVERIFY(QFile::copy(built.filePath(name), folder->filePath(name)));
        platform::setProgramFolderForTests(folder->path());
        boxes.shown.clear();
        ends.clear();
        platform::setMessageBoxes(&boxes);
        platform::setProgramEnd([this](int code) { ends.append(code); });
    }

    void tearDown() {
        platform::setProgramEnd({});
        platform::setMessageBoxes(nullptr);
        platform::setProgramFolderForTests(QString());
        folder.reset();
    }

    QString path(const QString& name) const { return folder->filePath(name); }
    QImage picture(const QString& name) const { return QImage(path(name)); }
};

} // namespace testsupport
