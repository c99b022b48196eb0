#include "platform/Services.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/QtText.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStorageInfo>

#include <algorithm>
#include <optional>
#include <string>

namespace platform {

namespace {

// A settings file is written by hand, in Notepad or another editor, so it is read as written:
// a value is everything after the first '=' of its line, blanks at either end aside (and one
// pair of double quotes around it), with no escapes, so that C:\users\Документы stays as it
// is. The rest follows how Windows reads such files itself: sections and keys without regard
// to case, the first of two equal keys, ';' (and '#') comment lines. UTF-8, with or without its
// byte order mark; UTF-16 with its mark; else Windows-1251, the code page of a Russian Windows.
QString iniText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") && bytes.size() % 2 == 0)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    if (const std::optional<std::u16string> text = utf16FromUtf8(bytesView(bytes)))
        return qtText(std::u16string_view(*text));
    return qtText(std::u16string_view(fromCp1251(bytesView(bytes))));
}

std::optional<QString> iniValue(const QString& text, const QString& section, const QString& key) {
    bool inSection = false;
    for (const QStringView raw : QStringView(text).split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            inSection = end > 0 && line.mid(1, end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals < 0 || line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QStringView value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return value.toString();
    }
    return std::nullopt;
}

// The per-user file of the application, where Qt keeps an INI file of that name: on Windows
// %APPDATA%\APPLICATION\APPLICATION.ini, elsewhere ~/.config/APPLICATION/APPLICATION.ini.
class RealSettings : public SettingsStore {
public:
    QString value(const QString& application, const QString& section, const QString& key,
                  const QString& fallback) override {
        constexpr qint64 kLargestFile = qint64(1) << 20;
        const QString path =
            QSettings(QSettings::IniFormat, QSettings::UserScope, application, application).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile)
            return fallback;
        return iniValue(iniText(file.read(kLargestFile)), section, key).value_or(fallback);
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
