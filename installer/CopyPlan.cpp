#include "installer/CopyPlan.h"

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/QtText.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <string>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace installer {

namespace {

const QString kFilesFolder = QStringLiteral("files");
const QString kTargetSubfolder = QStringLiteral("velmora");

} // namespace

QString mainProgramName() {
#ifdef Q_OS_WIN
    return QStringLiteral("zorvix.exe");
#else
    return QStringLiteral("zorvix");
#endif
}

const QList<PlanEntry>& copyPlan() {
    static const QList<PlanEntry> plan = [] {
        QList<PlanEntry> entries = {{mainProgramName(), mainProgramName()}};
#ifdef ZORVIX_WINDOW_LIBRARY
        // Where the windows are a library of their own, it lies beside the program.
        entries.append({QStringLiteral(ZORVIX_WINDOW_LIBRARY), QStringLiteral(ZORVIX_WINDOW_LIBRARY)});
#endif
        for (const char* name : {"sys.dat", "sys1.dat", "sys2.dat", "sys5.dat", "sys6.dat", "sys7.dat",
                                 "sys8.dat", "sys9.dat", "sys10.dat", "sys11.dat", "sys12.dat", "sys13.dat"})
            entries.append({QString::fromLatin1(name), QString::fromLatin1(name)});
        // The main program asks for "system.dat" and finds it without regard to case.
        entries.append({QStringLiteral("system.dat"), QStringLiteral("System.dat")});
        return entries;
    }();
    return plan;
}

int progressMaximum() {
    return kProgressStep * int(copyPlan().size());
}

QString defaultFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\Program Files\\zorvyx");
#else
    // The home folder's name as the system has it, bytes that need not be UTF-8: Qt's own
    // home path would have turned those into replacement characters, a folder that is not there.
    const char* home = std::getenv("HOME");
    std::string name = home != nullptr ? home : "";
    if (name.empty()) {
        const passwd* user = ::getpwuid(::getuid());
        name = user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
    }
    return platform::joinPath(platform::qtName(name), QStringLiteral("zorvyx"));
#endif
}

QString targetFolderOf(const QString& chosenFolder) {
    return platform::joinPath(chosenFolder, kTargetSubfolder) + platform::pathSeparator();
}

CopyPlan::CopyPlan(QString installerFolder, QString defaultFolder)
    : installerFolder_(std::move(installerFolder)), defaultFolder_(std::move(defaultFolder)) {}

// Both folders the installer makes are its own: a link in the place of either is refused, so
// that nothing is written wherever someone who could write beside them chose.
void CopyPlan::prepare() {
    platform::makeFolder(platform::nativeName(defaultFolder_), false);
    chosen_ = defaultFolder_;
    counter_ = 0;
}

QString CopyPlan::sourcePath(const PlanEntry& entry) const {
    return platform::joinPath(platform::joinPath(installerFolder_, kFilesFolder), entry.source);
}

QString CopyPlan::targetPath(const PlanEntry& entry) const {
    return targetFolder() + entry.target;
}

void CopyPlan::install(const std::function<void(int counter)>& afterEntry) {
    platform::makeFolder(platform::nativeName(platform::joinPath(chosen_, kTargetSubfolder)), false);
    for (const PlanEntry& entry : copyPlan()) {
        const QString source = sourcePath(entry);
        // The run bit of the main program has to survive the copy; the owner's write bit is
        // added so that a package on a read-only medium can be installed over again. The source
        // stays in the package, so only a replaced file is synced. A link planted where a file
        // goes is replaced by the file, its target left alone.
        platform::copyFile(platform::nativeName(source), platform::nativeName(targetPath(entry)),
                           {platform::permissionBits(QFileInfo(source).permissions() |
                                                     QFileDevice::WriteOwner | QFileDevice::WriteUser),
                            platform::Sync::WhenReplacing, false});
        counter_ += kProgressStep;
        if (afterEntry)
            afterEntry(counter_);
    }
}

} // namespace installer
