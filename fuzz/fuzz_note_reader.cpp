// Arbitrary ".kvr" bytes and an arbitrary key text: the reader and the decoder may fail with a
// run-time error, never crash, and a decoded note always saves back to a file that decodes to it.
#include "notes/NoteFormats.h"
#include "platform/Numbers.h"
#include "platform/RuntimeError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte says how long the key text is (at most 15 bytes); the rest is the file.
    const std::size_t keyLength = size == 0 ? 0 : std::min<std::size_t>(data[0] & 0x0F, size - 1);
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::u16string key(data + (size ? 1 : 0), data + (size ? 1 : 0) + keyLength); // Latin-1
    const std::size_t start = (size ? 1 : 0) + keyLength;
    const std::string_view file(bytes + start, size - start);
    const platform::NumberLocale locale{u',', u' '};

    notes::DecodedNote note;
    try {
        note = notes::decodeEncryptedNote(file, key, locale);
    } catch (const platform::RuntimeError&) {
        return 0;
    }
    if (note.wrongKey || note.text.empty())
        return 0;
    const notes::DecodedNote again =
        notes::decodeEncryptedNote(notes::encodeEncryptedNote(note.text, key, locale), key, locale);
    if (again.wrongKey || again.text != note.text)
        std::abort();
    return 0;
}
