#pragma once

#include <QChar>
#include <QString>

namespace platform {

// The separator the platform writes between folder and name.
QChar pathSeparator();

bool endsWithSeparator(const QString& path);

// folder, then a separator unless folder already ends with one, then name.
QString joinPath(const QString& folder, const QString& name);

// The folder that holds the running executable; tests may put another in its place.
QString programFolder();
void setProgramFolderForTests(const QString& folder);

// path itself when it exists; else, where the file system compares names exactly, an entry of
// its folder whose name differs only in case; else path unchanged.
QString resolveCaseInsensitive(const QString& path);

} // namespace platform
