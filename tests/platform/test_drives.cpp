/*
 * Feeds hand-written mount tables to platform::userVolumes() and compares the mount points it
 * returns, order included. One test sets a single mount beside a fixed root and asks whether it is
 * offered; the other passes whole tables, where the sorting and the choice among several mounts of
 * one device show. The tables are plain literals handed over as arguments, so the tests mount
 * nothing.
 */
#include "platform/Services.h"

#include <QtTest>

using platform::MountEntry;

// Lets a MountEntry be kept in a QVariant, which is how addColumn() and QFETCH carry the cells of
// a row. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(MountEntry)

namespace {

// The rows for a second mount of the root's disk repeat the device /dev/sda2, so changing it here
// means changing it there too.
const MountEntry kRoot{"/", "ext4", "/dev/sda2"};

} // namespace

// Which mounted file systems the drive lists offer, on mount tables as Linux machines have them.
class TestDrives : public QObject {
    Q_OBJECT

private slots:
    // Listed means the result is "/" and then the row's mount point; not listed means "/" alone.
    // The type by itself does not decide: tmpfs is offered at /tmp but not at /dev/shm, and vfat
    // at /media/anna/STICK but not at /boot/efi.
    void oneMountBesideTheRoot_data() {
        QTest::addColumn<MountEntry>("mount");
        QTest::addColumn<bool>("listed");
        // Volumes a user stores files on.
        QTest::newRow("second disk") << MountEntry{"/data", "xfs", "/dev/sdb1"} << true;
        // On the root's disk but on another partition, sda3 against sda2, so it is a volume of its
        // own.
        QTest::newRow("home partition") << MountEntry{"/home", "ext4", "/dev/sda3"} << true;
        QTest::newRow("usb stick") << MountEntry{"/media/anna/STICK", "vfat", "/dev/sdc1"} << true;
        // /run, /run/lock and /run/user are to be left out, so this row catches a rule that drops
        // everything below /run.
        QTest::newRow("usb disk under /run/media")
            << MountEntry{"/run/media/anna/Backup", "exfat", "/dev/sdd1"} << true;
        // The type fuseblk here and fuse.sshfs below are offered, while fuse.gvfsd-fuse and
        // fuse.portal are not, so types beginning with "fuse" cannot be treated alike.
        QTest::newRow("ntfs disk") << MountEntry{"/mnt/win", "fuseblk", "/dev/sde1"} << true;
        QTest::newRow("cd") << MountEntry{"/media/cdrom0", "iso9660", "/dev/sr0"} << true;
        // The source is no path under /dev, so a rule that asks for a device file would lose the
        // network shares.
        QTest::newRow("nfs share") << MountEntry{"/srv/share", "nfs4", "server:/export"} << true;
        QTest::newRow("smb share") << MountEntry{"/mnt/office", "cifs", "//server/office"} << true;
        QTest::newRow("ssh folder") << MountEntry{"/home/anna/remote", "fuse.sshfs", "anna@host:"} << true;
        QTest::newRow("tmpfs /tmp") << MountEntry{"/tmp", "tmpfs", "tmpfs"} << true;
        // The system's own.
        QTest::newRow("proc") << MountEntry{"/proc", "proc", "proc"} << false;
        QTest::newRow("sysfs") << MountEntry{"/sys", "sysfs", "sysfs"} << false;
        QTest::newRow("cgroup") << MountEntry{"/sys/fs/cgroup/cpu", "cgroup", "cgroup"} << false;
        QTest::newRow("cgroup2") << MountEntry{"/sys/fs/cgroup", "cgroup2", "cgroup2"} << false;
        QTest::newRow("devtmpfs") << MountEntry{"/dev", "devtmpfs", "udev"} << false;
        QTest::newRow("devpts") << MountEntry{"/dev/pts", "devpts", "devpts"} << false;
        QTest::newRow("shared memory") << MountEntry{"/dev/shm", "tmpfs", "tmpfs"} << false;
        QTest::newRow("tmpfs under /run") << MountEntry{"/run", "tmpfs", "tmpfs"} << false;
        QTest::newRow("user's runtime folder") << MountEntry{"/run/user/1000", "tmpfs", "tmpfs"} << false;
        QTest::newRow("lock folder") << MountEntry{"/run/lock", "tmpfs", "tmpfs"} << false;
        QTest::newRow("overlay of a container")
            << MountEntry{"/var/lib/docker/overlay2/x/merged", "overlay", "overlay"} << false;
        QTest::newRow("snap image") << MountEntry{"/snap/core/123", "squashfs", "/dev/loop0"} << false;
        // Outside /snap, so that the type squashfs is seen to keep an image out and not just the
        // folder it is mounted in.
        QTest::newRow("squashfs elsewhere") << MountEntry{"/rofs", "squashfs", "/dev/loop1"} << false;
        QTest::newRow("efi partition") << MountEntry{"/boot/efi", "vfat", "/dev/sda1"} << false;
        // An ext4 partition of its own, just as /home above; only the mount point tells the two
        // apart.
        QTest::newRow("boot partition") << MountEntry{"/boot", "ext4", "/dev/sda4"} << false;
        QTest::newRow("automounter") << MountEntry{"/proc/sys/fs/binfmt_misc", "autofs", "systemd-1"}
                                     << false;
        QTest::newRow("gvfs") << MountEntry{"/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"} << false;
        QTest::newRow("document portal")
            << MountEntry{"/run/user/1000/doc", "fuse.portal", "portal"} << false;
        QTest::newRow("tracefs") << MountEntry{"/sys/kernel/tracing", "tracefs", "tracefs"} << false;
        QTest::newRow("mqueue") << MountEntry{"/dev/mqueue", "mqueue", "mqueue"} << false;
        QTest::newRow("hugepages") << MountEntry{"/dev/hugepages", "hugetlbfs", "hugetlbfs"} << false;
        QTest::newRow("nfsd") << MountEntry{"/proc/fs/nfsd", "nfsd", "nfsd"} << false;
        // A file of the root's disk bound into a container, reached from "/" anyway.
        QTest::newRow("bound file of the root's disk")
            << MountEntry{"/etc/hosts", "ext4", "/dev/sda2"} << false;
        // The type differs from the ext4 of kRoot, yet the same device is enough to leave the
        // mount out.
        QTest::newRow("btrfs subvolume of the root's disk")
            << MountEntry{"/home", "btrfs", "/dev/sda2"} << false;
    }

    void oneMountBesideTheRoot() {
        QFETCH(MountEntry, mount);
        QFETCH(bool, listed);
        const QStringList expected = listed ? QStringList{"/", mount.root} : QStringList{"/"};
        // QStringList compares element by element, so "/" must also come first.
        QCOMPARE(platform::userVolumes({kRoot, mount}), expected);
    }

    // In the desktop row /srv/tmp and /tmp both stay although both name "tmpfs" as their source:
    // listing a device once must not merge two separate tmpfs mounts.
    void wholeTables_data() {
        QTest::addColumn<QList<MountEntry>>("mounts");
        QTest::addColumn<QStringList>("expected");
        // "/" is offered even when the table does not name it.
        QTest::newRow("nothing mounted") << QList<MountEntry>{} << QStringList{"/"};
        QTest::newRow("root only") << QList<MountEntry>{kRoot} << QStringList{"/"};
        // "/" first, the others by name; a device mounted twice at the place nearest the root.
        QTest::newRow("desktop") << QList<MountEntry>{kRoot,
                                                      {"/proc", "proc", "proc"},
                                                      {"/run/user/1000", "tmpfs", "tmpfs"},
                                                      {"/media/anna/STICK", "vfat", "/dev/sdc1"},
                                                      {"/data", "xfs", "/dev/sdb1"},
                                                      {"/data/bound/again", "xfs", "/dev/sdb1"},
                                                      {"/boot/efi", "vfat", "/dev/sda1"},
                                                      {"/tmp", "tmpfs", "tmpfs"},
                                                      {"/srv/tmp", "tmpfs", "tmpfs"}}
                                 << QStringList{"/", "/data", "/media/anna/STICK", "/srv/tmp", "/tmp"};
        // Taking the first entry for /dev/sdb1 would give /mnt/deep/bind; the place nearer the
        // root has to win whatever the order of the table.
        QTest::newRow("bind mount listed first") << QList<MountEntry>{kRoot,
                                                                      {"/mnt/deep/bind", "ext4", "/dev/sdb1"},
                                                                      {"/mnt/disk", "ext4", "/dev/sdb1"}}
                                                 << QStringList{"/", "/mnt/disk"};
        // The root an overlay, a folder of the host's disk bound in twice.
        QTest::newRow("container") << QList<MountEntry>{{"/", "overlay", "overlay"},
                                                        {"/workspace/cache", "ext4", "/dev/vda"},
                                                        {"/workspace", "ext4", "/dev/vda"},
                                                        {"/sys/fs/cgroup", "cgroup2", "cgroup2"},
                                                        {"/dev/shm", "tmpfs", "shm"}}
                                   << QStringList{"/", "/workspace"};
    }

    void wholeTables() {
        QFETCH(QList<MountEntry>, mounts);
        QFETCH(QStringList, expected);
        QCOMPARE(platform::userVolumes(mounts), expected);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDrives)
#include "test_drives.moc"
