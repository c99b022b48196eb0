#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// Where a test puts the pictures it grabs of a window: the test's own folder in the build tree,
// or the folder named by ZORVIX_SCREENSHOTS (`make screenshots` names docs/). A test run never
// writes into the sources.
namespace testsupport {

inline QString screenshotFolder() {
    return qEnvironmentVariable("ZORVIX_SCREENSHOTS", QStringLiteral(ZORVIX_TEST_OUTPUT_DIR "/screenshots"));
}

// Grabs the widget as shown into name (a PNG) in the screenshot folder; false when that fails.
inline bool screenshot(QWidget* widget, const QString& name) {
    const QDir folder(screenshotFolder());
    return folder.mkpath(QStringLiteral(".")) && widget->grab().save(folder.filePath(name));
}

} // namespace testsupport
