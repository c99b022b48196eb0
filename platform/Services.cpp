#include "platform/Services.h"

#include "platform/Paths.h"

#include <QDir>
#include <QSettings>
#include <QStorageInfo>

#include <algorithm>

namespace platform {

namespace {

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
#ifdef Q_OS_WIN
        QStringList roots;
        for (const QFileInfo& drive : QDir::drives())
            roots << QDir::toNativeSeparators(drive.absoluteFilePath());
        return roots;
#else
        QList<MountEntry> mounts;
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            // Files bound in place (a container's /etc/hosts) are mounts too, but no volumes.
            if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
                mounts.append({volume.rootPath(), QString::fromLatin1(volume.fileSystemType()),
                               QString::fromLocal8Bit(volume.device())});
        }
        return userVolumes(mounts);
#endif
    }
};

bool under(const QString& root, QStringView folder) {
    return root == folder || (root.startsWith(folder) && root.at(folder.size()) == u'/');
}

template <class Interface, class Real> struct Slot {
    Interface* current = nullptr;
    Interface& get() {
        static Real real;
        return current ? *current : real;
    }
};

Slot<SettingsStore, RealSettings> settingsSlot;
Slot<DriveList, RealDrives> drivesSlot;

} // namespace

// The rule for the drives of a Unix system, the volumes a user stores files on:
// - real file systems on block devices, removable media included, and network shares;
// - not the kernel's and the system's own file systems (proc, sysfs, cgroup, devpts, tracefs, ...),
//   not overlays, squashfs images (snaps, live systems) or desktop helpers' FUSE mounts, and not
//   anything mounted under /proc, /sys, /dev or /run (which hold only such, tmpfs included),
//   except /run/media, where desktops mount removable media;
// - not /boot and what lies under it, the system's start-up partitions;
// - one entry per device: a device mounted in several places (bind mounts, container files,
//   subvolumes) is listed at its mount point nearest the root, from which the others are reached.
// "/" always comes first, since every folder is reached from it.
QStringList userVolumes(const QList<MountEntry>& mounts) {
    static const QStringList kSystemTypes = {
        "proc",     "sysfs",  "devtmpfs",    "devpts",          "cgroup",      "cgroup2",    "securityfs",
        "pstore",   "bpf",    "tracefs",     "debugfs",         "mqueue",      "hugetlbfs",  "fusectl",
        "configfs", "autofs", "binfmt_misc", "efivarfs",        "nsfs",        "rpc_pipefs", "overlay",
        "squashfs", "ramfs",  "selinuxfs",   "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse",
        "fuse.doc", "nfsd"};
    static const QStringList kSystemFolders = {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"};

    QList<MountEntry> kept;
    for (const MountEntry& mount : mounts) {
        if (mount.root.isEmpty() || mount.root == u"/" || kSystemTypes.contains(mount.type))
            continue;
        const bool system = std::any_of(kSystemFolders.begin(), kSystemFolders.end(),
                                        [&](const QString& folder) { return under(mount.root, folder); });
        if (system && !under(mount.root, u"/run/media"))
            continue;
        kept.append(mount);
    }
    // Nearest the root first, so that the first mount of a device is the one kept.
    std::stable_sort(kept.begin(), kept.end(), [](const MountEntry& a, const MountEntry& b) {
        return a.root.count(u'/') < b.root.count(u'/');
    });
    QStringList devices;
    for (const MountEntry& mount : mounts) {
        if (mount.root == u"/" && mount.device.startsWith(u'/'))
            devices << mount.device;
    }
    QStringList roots;
    for (const MountEntry& mount : kept) {
        // Only device paths name one device; "tmpfs" or "none" name none.
        const bool namesDevice = mount.device.startsWith(u'/') || mount.device.contains(u':');
        if (namesDevice && devices.contains(mount.device))
            continue;
        if (namesDevice)
            devices << mount.device;
        if (!roots.contains(mount.root))
            roots << mount.root;
    }
    std::sort(roots.begin(), roots.end());
    roots.prepend(QStringLiteral("/"));
    return roots;
}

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

SettingsStore& settings() {
    return settingsSlot.get();
}
DriveList& driveList() {
    return drivesSlot.get();
}

void setSettings(SettingsStore* settings) {
    settingsSlot.current = settings;
}
void setDriveList(DriveList* drives) {
    drivesSlot.current = drives;
}

} // namespace platform
