#pragma once

#include <string>

namespace notes {

// What the command line asked of encrypt or decrypt, the number of its arguments checked.
// Names are native, as given; "-" is a standard stream.
struct NoteRequest {
    bool encrypt = true;
    std::string key;    // the key text, by the key-text rules
    std::string file;   // encrypt: the note file to write; decrypt: the one to read
    bool force = false; // encrypt: an existing regular file is replaced
};

// 0 done, 1 failure, 2 a key that is no number, 3 a wrong key.
int runNoteCommand(const NoteRequest& request);

} // namespace notes
