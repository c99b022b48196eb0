#pragma once

#include <QByteArray>
#include <QString>

// Small file helpers for the tests of every subsystem.
namespace testsupport {

// The file's bytes; a marker naming the file when it cannot be read, so that a comparison with
// the expected content shows what went wrong.
QByteArray readFile(const QString& path);

// Creates or replaces the file with exactly these bytes; false when any step fails.
bool writeFile(const QString& path, const QByteArray& bytes);

// writeFile for a test's own setup: a failure fails the running test.
void put(const QString& path, const QByteArray& bytes);

} // namespace testsupport
