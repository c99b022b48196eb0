#pragma once

#include <string>

namespace compression {

enum class PackCommandKind { Pack, Unpack, Test };

// What the command line asked of pack, unpack or test, its arguments already checked. Names are
// native, as given; "-" is a standard stream.
struct PackRequest {
    PackCommandKind kind = PackCommandKind::Pack;
    std::string input;
    std::string output;   // none for Test, which unpacks to nowhere
    unsigned threads = 0; // 0: every core; 1 the single-thread path
    bool force = false;   // an existing regular file as output is replaced
    bool quiet = false;   // no statistics
};

// Runs the request: prints the four statistics (on standard error where standard output carries
// the data) unless quiet, and returns 0; or prints the failure's description on standard error
// and returns 1 with nothing written. An existing regular file as output is refused without
// force; a device, a FIFO or one of our own descriptors is written into.
int runPackCommand(const PackRequest& request);

} // namespace compression
