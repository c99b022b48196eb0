#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace platform {
struct NumberLocale;
}

namespace notes {

inline constexpr QStringView kEncryptedExtension = u".kvr";
inline constexpr QStringView kTextExtension = u".txt";

// Where a save writes: folder, a separator unless it already ends with one, name, extension.
// The extension is added also when the name already ends with it.
QString targetPath(const QString& folder, const QString& name, QStringView extension);

// The chooser's field values an operation reads.
struct ChooserFields {
    QString name;
    QString key;
    QString fullPath;
    QString folder;
};

// What the operations read from and show in the windows.
class NoteHost {
public:
    virtual ~NoteHost() = default;
    virtual QString noteText() const = 0; // the note: line breaks are CR LF
    virtual qsizetype noteLength() const { return noteText().size(); }
    // Gives noteText() as it is now, when called later on any thread; the windows may make the
    // text there, where a long one takes long.
    virtual std::function<QString()> noteReader() const {
        return [note = noteText()] { return note; };
    }
    virtual void replaceNoteText(const QString& note) = 0; // one assignment
    // The assignment of a loaded note, then then; a window may take its time for a long note
    // (then runs later, and not at all if the windows are gone by then).
    virtual void loadNoteText(const QString& note, std::function<void()> then) {
        replaceNoteText(note);
        then();
    }
    virtual void closeChooser() = 0;
    virtual void setBusy(bool busy) = 0;              // busy (hourglass) pointer on / off
    virtual void setKeyLimit(int limit) = 0;          // the Key field's length limit
    virtual void setKeyText(const QString& text) = 0; // an assignment (cut to the limit; the
                                                      // field's change rule then sets limit 5)
    virtual void showError(const QString& description, const QString& number, bool disableEnd) = 0;
    // Runs work, which reads or writes a file and touches no window, then done. The windows run
    // work beside them, since it may wait long (a FIFO, a large file), and take no input until
    // done has run; done is dropped if the windows are gone by then. Here both run at once.
    virtual void runBeside(std::function<void()> work, std::function<void()> done) {
        work();
        done();
    }
};

void LoadEncryptedNote(const ChooserFields& fields, NoteHost& host);
void SaveEncryptedNote(const ChooserFields& fields, NoteHost& host);
void LoadTextNote(const ChooserFields& fields, NoteHost& host);
void SaveTextNote(const ChooserFields& fields, NoteHost& host);

namespace testing {
// Replaces the system's number conventions for reading the key; nullptr restores them.
void setKeyLocale(const platform::NumberLocale* locale);
} // namespace testing

} // namespace notes
