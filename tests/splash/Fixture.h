#pragma once

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/ProgramEnd.h"
#include "platform/RuntimeError.h"
#include "platform/Ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A program folder of its own holding copies of the built pictures, with the message box and
// the end of the program observed instead of taking effect.
struct Fixture {
    std::unique_ptr<QTemporaryDir> folder;
    platform::fakes::MessageBoxes boxes;
    QList<int> ends;

    void setUp() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        const QDir built(QCoreApplication::applicationDirPath());
        for (const QString& name : built.entryList({QStringLiteral("*.dat")}))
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

    // Replaces a picture file by content, or removes it when content is empty.
    void spoil(const QString& name, const QByteArray& content) const {
        QVERIFY(QFile::remove(path(name)));
        if (content.isEmpty())
            return;
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    // The picture file's first bytes: a PNG cut short.
    QByteArray truncated(const QString& name) const {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.read(file.size() / 2);
    }

    // Exactly one unhandled failure with this number: the message box, then the end.
    void expectUnhandled(int number) const {
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].caption, platform::applicationTitle());
        QVERIFY2(boxes.shown[0].text.contains(QString::number(number)), qPrintable(boxes.shown[0].text));
        QVERIFY(boxes.shown[0].text.contains(platform::standardDescription(number)));
        QCOMPARE(ends, QList<int>{1});
    }
};
