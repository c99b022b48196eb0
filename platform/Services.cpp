#include "platform/Services.h"

#include "platform/Paths.h"

#include <QDir>
#include <QSettings>
#include <QStorageInfo>

namespace platform {

namespace {

class RealClock : public Clock {
public:
    RealClock() { timer_.start(); }
    double seconds() override { return static_cast<double>(timer_.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer timer_;
};

class RealSettings : public SettingsStore {
public:
    QString value(const QString& application, const QString& section, const QString& key,
                  const QString& fallback) override {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, application, application);
        return store.value(section + u'/' + key, fallback).toString();
    }
};

class RealDrives : public DriveList {
public:
    QStringList drives() override {
        QStringList roots;
#ifdef Q_OS_WIN
        for (const QFileInfo& drive : QDir::drives())
            roots << QDir::toNativeSeparators(drive.absoluteFilePath());
#else
        roots << QStringLiteral("/");
        static const QStringList kPseudo = {
            "proc",     "sysfs",  "devtmpfs",    "devpts",   "cgroup", "cgroup2",    "securityfs",
            "pstore",   "bpf",    "tracefs",     "debugfs",  "mqueue", "hugetlbfs",  "fusectl",
            "configfs", "autofs", "binfmt_misc", "efivarfs", "nsfs",   "rpc_pipefs", "squashfs"};
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            const QString root = volume.rootPath();
            const QString type = QString::fromLatin1(volume.fileSystemType());
            if (!volume.isValid() || !volume.isReady() || kPseudo.contains(type) || roots.contains(root))
                continue;
            if (root.startsWith(u"/proc") || root.startsWith(u"/sys") || root.startsWith(u"/dev") ||
                root.startsWith(u"/run") || root.startsWith(u"/snap") || root == u"/boot/efi")
                continue;
            roots << root;
        }
        std::sort(roots.begin() + 1, roots.end());
#endif
        return roots;
    }
};

template <class Interface, class Real> struct Slot {
    Interface* current = nullptr;
    Interface& get() {
        static Real real;
        return current ? *current : real;
    }
};

Slot<Clock, RealClock> clockSlot;
Slot<SettingsStore, RealSettings> settingsSlot;
Slot<DriveList, RealDrives> drivesSlot;

} // namespace

QString DriveList::driveOf(const QString& path) {
    const QString wanted = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    QString best;
    for (const QString& root : drives()) {
        const QString rootWithSeparator = endsWithSeparator(root) ? root : root + pathSeparator();
        const bool inside = wanted.compare(root, Qt::CaseSensitive) == 0 ||
                            wanted.startsWith(rootWithSeparator) ||
                            (wanted + pathSeparator()).compare(rootWithSeparator, Qt::CaseInsensitive) == 0;
        if (inside && root.size() > best.size())
            best = root;
    }
    return best;
}

QString DriveList::currentFolderOf(const QString& drive) {
    const QString current = QDir::toNativeSeparators(QDir::cleanPath(QDir::currentPath()));
    return driveOf(current) == drive ? current : drive;
}

Clock& clock() {
    return clockSlot.get();
}
SettingsStore& settings() {
    return settingsSlot.get();
}
DriveList& driveList() {
    return drivesSlot.get();
}

void setClock(Clock* clock) {
    clockSlot.current = clock;
}
void setSettings(SettingsStore* settings) {
    settingsSlot.current = settings;
}
void setDriveList(DriveList* drives) {
    drivesSlot.current = drives;
}

} // namespace platform
