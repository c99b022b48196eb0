/*
 * Builds paths with the platform's own separator, finds the program's folder and matches file
 * names without regard to case. One function-local string holds the folder override that
 * setProgramFolderForTests writes and programFolder reads.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
QString& programFolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QChar pathSeparator() {
#ifdef Q_OS_WIN
    return u'\\';
#else
    return u'/';
#endif
}

bool endsWithSeparator(const QString& path) {
#ifdef Q_OS_WIN
    return path.endsWith(u'\\') || path.endsWith(u'/');
#else
    return path.endsWith(u'/');
#endif
}

QString joinPath(const QString& folder, const QString& name) {
    return endsWithSeparator(folder) ? folder + name : folder + pathSeparator() + name;
}

QString programFolder() {
    const QString& folder = programFolderOverride();
    // An empty override counts as none, so setting an empty string brings back the executable's
    // folder.
    return folder.isEmpty() ? QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) : folder;
}

void setProgramFolderForTests(const QString& folder) {
    programFolderOverride() = folder;
}

QString resolveCaseInsensitive(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return path;
#ifdef Q_OS_WIN
    return path;
#else
    const QDir folder = info.dir();
    const QString wanted = info.fileName();
    // Hidden and System take in dot files and, on Unix, dangling links, which a plain listing
    // leaves out.
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return joinPath(info.path(), entry);
    }
    return path;
#endif
}

} // namespace platform
