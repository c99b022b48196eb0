#pragma once

#include "platform/Clock.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace platform {

// The per-user settings store, read by application name, section and key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString value(const QString& application, const QString& section, const QString& key,
                          const QString& fallback) = 0;
};

// The drives: the volume roots of the machine, the system's own first.
class DriveList {
public:
    virtual ~DriveList() = default;
    virtual QStringList drives() = 0;
    // The drive that holds path (the longest root that is a prefix of it).
    QString driveOf(const QString& path);
    // The folder a drive opens at: the process's current folder where it lies on that drive,
    // else the drive's root.
    QString currentFolderOf(const QString& drive);
};

// One mounted file system, as the system's mount table lists it.
struct MountEntry {
    QString root;   // where it is mounted
    QString type;   // the file system type: "ext4", "vfat", "proc", "fuse.sshfs", ...
    QString device; // what is mounted: "/dev/sda1", "server:/export", "tmpfs", ...
};

// The mount points a user chooses among as drives, "/" first, then the others by name: see the
// rule beside it.
QStringList userVolumes(const QList<MountEntry>& mounts);

SettingsStore& settings();
DriveList& driveList();

// Tests put fakes in place; passing nullptr restores the real one.
void setSettings(SettingsStore* settings);
void setDriveList(DriveList* drives);

} // namespace platform
