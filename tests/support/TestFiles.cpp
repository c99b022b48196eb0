/*
 * Moves whole files through QFile without its text mode, so line endings stay unchanged.
 */
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTest>

namespace testsupport {

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable " + path.toUtf8() + '>';
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Empty bytes succeed, as 0 == 0, and leave an empty file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void put(const QString& path, const QByteArray& bytes) {
    // A failure returns from put alone; its caller runs on.
    QVERIFY2(writeFile(path, bytes), qPrintable(path));
}

} // namespace testsupport
