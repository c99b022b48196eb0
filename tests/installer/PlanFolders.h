#pragma once

#include "installer/CopyPlan.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

// The plan's size: on Linux the window library follows the program.
#ifdef Q_OS_WIN
constexpr int kPlanEntries = 14;
constexpr int kPlanMaximum = 238;
#else
constexpr int kPlanEntries = 15;
constexpr int kPlanMaximum = 255;
#endif

// The progress counter after each entry: 17, 34, ... kPlanMaximum.
inline QList<int> planCounters() {
    QList<int> counters;
    for (int counter = 17; counter <= kPlanMaximum; counter += 17)
        counters.append(counter);
    return counters;
}

// Where the entry of that source stands in the plan.
inline int planIndex(const QString& source) {
    const QList<installer::PlanEntry>& plan = installer::copyPlan();
    for (int i = 0; i < plan.size(); ++i)
        if (plan[i].source == source)
            return i;
    return -1;
}

// An installer package of small stand-in sources in a temporary folder, and what the tests
// compare targets with.
class PlanFolders {
public:
    QTemporaryDir root;

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString package() const { return path(QStringLiteral("package")); }
    QString files() const { return path(QStringLiteral("package/files")); }

    // Each source gets its own content, binary bytes included; the main program is executable.
    bool makeSources(const QByteArray& version = "first") {
        if (!QDir().mkpath(files()))
            return false;
        for (const installer::PlanEntry& entry : installer::copyPlan()) {
            QByteArray content = version + " content of " + entry.source.toUtf8();
            content.append("\0\r\n\xff\x80", 5);
            if (!testsupport::writeFile(QDir(files()).filePath(entry.source), content))
                return false;
        }
        return QFile::setPermissions(QDir(files()).filePath(installer::mainProgramName()),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther);
    }

    // Every file below folder, by relative path, with its content.
    static QMap<QString, QByteArray> tree(const QString& folder) {
        QMap<QString, QByteArray> files;
        const QDir base(folder);
        const auto walk = [&](const auto& self, const QString& relative) -> void {
            const QDir here(base.filePath(relative));
            for (const QFileInfo& info :
                 here.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                const QString name = relative.isEmpty() ? info.fileName() : relative + u'/' + info.fileName();
                if (info.isDir())
                    self(self, name);
                else
                    files.insert(name, testsupport::readFile(info.absoluteFilePath()));
            }
        };
        walk(walk, QString());
        return files;
    }
};
