#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace installer {

// One file of the installation: its name in the package's "files" folder and its name in the
// target folder.
struct PlanEntry {
    QString source;
    QString target;
};

// Each copied entry advances the progress counter by this much; the progress bar's maximum is
// this times the number of entries.
constexpr int kProgressStep = 17;

// The entries in the order they are copied: the main program first, then, on Linux, its window
// library, then its pictures (14 entries on Windows, 15 on Linux).
const QList<PlanEntry>& copyPlan();
int progressMaximum();

// The main program's executable name on this platform.
QString mainProgramName();

// The folder offered at start: "c:\Program Files\zorvyx" on Windows (a fixed literal, never
// looked up), the home folder's "zorvyx" elsewhere.
QString defaultFolder();

// The folder the files go to: the chosen folder's "velmora" subfolder with a trailing separator,
// joined by a single separator when the chosen folder already ends with one (a drive root).
QString targetFolderOf(const QString& chosenFolder);

// Prepare, Choose folder and Install of one run of the installer. Every failure is a
// platform::RuntimeError that ends the run; nothing already created or copied is undone.
class CopyPlan {
public:
    CopyPlan(QString installerFolder, QString defaultFolder);

    // Makes the default folder if it is missing (its last level only: 76 when its parent is
    // missing, 75 when it cannot be made or is a link), chooses it and sets the counter to 0.
    void prepare();

    void chooseFolder(const QString& folder) { chosen_ = folder; }
    const QString& chosenFolder() const { return chosen_; }
    QString targetFolder() const { return targetFolderOf(chosen_); }
    const QString& installerFolder() const { return installerFolder_; }
    int counter() const { return counter_; }

    QString sourcePath(const PlanEntry& entry) const;
    QString targetPath(const PlanEntry& entry) const;

    // Makes the chosen folder's "velmora" folder if missing (75 naming it where it is a link),
    // then copies the entries in order, each whole, replacing a file already there (a link there
    // is replaced itself, never followed), keeping the source's permissions. No check
    // comes before the copy: a missing source fails with 53 and a target that may not be
    // replaced with 75, after the entries before it are complete. afterEntry runs after each
    // entry with the new counter value.
    void install(const std::function<void(int counter)>& afterEntry = {});

private:
    QString installerFolder_;
    QString defaultFolder_;
    QString chosen_;
    int counter_ = 0;
};

} // namespace installer
