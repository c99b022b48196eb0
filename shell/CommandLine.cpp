#include "shell/CommandLine.h"

#include "compression/PackCommand.h"
#include "notes/NoteCommand.h"

#include "platform/Text.h"

#include <cstdio>

namespace shell {

namespace {

constexpr const char* kUsage =
    "Usage: zorvix [FILE | COMMAND ARGS...]\n"
    "Without a command, zorvix opens its main menu. With one FILE it opens the menu, then the file\n"
    "in the window that takes it: a packed file to unpack, a .kvr or .txt note, any other file to\n"
    "pack. A file named like a command is given with its folder: ./pack.\n"
    "\n"
    "Commands:\n"
    "  pack SOURCE PACKED      pack a file into a packed file (.pqz)\n"
    "  unpack PACKED TARGET    unpack a packed file\n"
    "    --threads N           with pack or unpack: use N threads (default: every core)\n"
    "  encrypt KEY OUTPUT      write the note read from standard input (UTF-8) as a note file\n"
    "  decrypt KEY INPUT       write the note of a note file to standard output (UTF-8)\n"
    "  --help, -h              show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "A file name '-' is standard input or output. When pack or unpack write standard output,\n"
    "their statistics go to standard error. pack and encrypt refuse a terminal as standard output.\n"
    "\n"
    "Exit status: 0 done, 1 failure, 2 usage error, 3 wrong key.\n";

} // namespace

int runCommandLine(const std::vector<std::string>& arguments) {
    const std::string command = arguments.empty() ? std::string() : arguments[0];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::fputs("zorvix 1.00\n", stdout);
        return 0;
    }
    if (command == "pack" || command == "unpack")
        return compression::runPackCommand(arguments);
    if (command == "encrypt" || command == "decrypt")
        return notes::runNoteCommand(arguments);
    std::fprintf(stderr, "zorvix: unknown command '%s'\nTry 'zorvix --help'.\n",
                 platform::printableName(command).c_str());
    return 2;
}

} // namespace shell
