#pragma once

#include "platform/RuntimeError.h"
#include "platform/Ui.h"
#include "tests/support/ProgramFolder.h"

#include <QFile>
#include <QtTest>

// The program folder with every built picture, and what the splash tests check in it.
struct Fixture : testsupport::ProgramFolder {
    void setUp() { ProgramFolder::setUp(QStringLiteral("*.dat")); }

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
