#pragma once

#include <string>
#include <string_view>

namespace compression {

// True when bytes begin with the identification of either form of the packed stream: what
// the unpacker reads as a packed file rather than refusing at once.
bool startsAsPacked(std::string_view bytes);

// True when the file at path (a native name) can be read and begins as a packed file; its name
// does not count.
bool isPackedFile(const std::string& path);

} // namespace compression
