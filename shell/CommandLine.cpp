/*
 * Turns the program's arguments into one command and runs it. runCommandLine answers help and
 * version requests itself, then looks the first argument up in kCommands and lets parse sort the
 * rest into a Parsed. The first mistake found is kept in Parsed::wrong, which stops further
 * parsing and ends the run with a usage message. Only when it is still empty after
 * checkOperandCount does runParsed hand the operands to the note or the packing code, whose status
 * becomes the result.
 */
#include "shell/CommandLine.h"

#include "compression/PackCommand.h"
#include "notes/NoteCommand.h"
#include "shell/Version.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace shell {

namespace {

// Only the statuses decided here. What a command returns once it runs is passed on unchanged, so
// the help texts list more values than this.
enum ExitStatus { kDone = 0, kUsage = 2 };

// Written by hand, apart from kCommands and the option parser: a new command or option has to be
// added to this text, to the English one below and to the synopsis in the table.
constexpr const char* kRussianHelp =
    "Использование: zorvix [ФАЙЛ | КОМАНДА [ПАРАМЕТРЫ] АРГУМЕНТЫ...]\n"
    "Без команды zorvix открывает главное меню. С одним ФАЙЛОМ он открывает меню, затем файл в\n"
    "окне, которое его принимает: упакованный файл для распаковки, заметку .kvr или .txt, любой\n"
    "другой файл для упаковки. Файл с именем команды задают вместе с папкой: ./pack.\n"
    "\n"
    "Команды:\n"
    "  pack ИСХОДНЫЙ УПАКОВАННЫЙ    упаковать файл в упакованный файл (.pqz)\n"
    "  unpack УПАКОВАННЫЙ ЦЕЛЕВОЙ   распаковать упакованный файл\n"
    "  test УПАКОВАННЫЙ             проверить упакованный файл, ничего не записывая\n"
    "  encrypt КЛЮЧ ВЫХОД           записать заметку со стандартного ввода (UTF-8) как файл заметки\n"
    "  decrypt КЛЮЧ ВХОД            вывести заметку из файла заметки на стандартный вывод (UTF-8)\n"
    "\n"
    "Параметры:\n"
    "  -f, --force                  заменить существующий выходной файл (без него он не трогается)\n"
    "  -q, --quiet                  не выводить статистику pack, unpack и test\n"
    "  --threads N                  pack, unpack и test: N потоков (по умолчанию все ядра)\n"
    "  -t, --test                   то же, что команда test: zorvix -t УПАКОВАННЫЙ\n"
    "  --                           дальше только имена файлов, даже если начинаются с '-'\n"
    "  -h, --help                   показать эту справку и выйти\n"
    "  -V, --version                показать версию и лицензию и выйти\n"
    "\n"
    "Имя файла '-' означает стандартный ввод или вывод. Если pack или unpack пишут в стандартный\n"
    "вывод, статистика идёт в стандартный поток ошибок. pack и encrypt не пишут на терминал.\n"
    "Устройство или канал (/dev/null, FIFO, /dev/stdout) как выходной файл записывается без -f.\n"
    "\n"
    "Код завершения: 0 готово, 1 ошибка, 2 неверные аргументы, 3 неверный ключ.\n";

constexpr const char* kEnglishHelp =
    "Usage: zorvix [FILE | COMMAND [OPTIONS] ARGUMENTS...]\n"
    "Without a command, zorvix opens its main menu. With one FILE it opens the menu, then the file\n"
    "in the window that takes it: a packed file to unpack, a .kvr or .txt note, any other file to\n"
    "pack. A file named like a command is given with its folder: ./pack.\n"
    "\n"
    "Commands:\n"
    "  pack SOURCE PACKED           pack a file into a packed file (.pqz)\n"
    "  unpack PACKED TARGET         unpack a packed file\n"
    "  test PACKED                  check a packed file without writing anything\n"
    "  encrypt KEY OUTPUT           write the note read from standard input (UTF-8) as a note file\n"
    "  decrypt KEY INPUT            write the note of a note file to standard output (UTF-8)\n"
    "\n"
    "Options:\n"
    "  -f, --force                  replace an existing output file (without it, it is left alone)\n"
    "  -q, --quiet                  print no statistics for pack, unpack and test\n"
    "  --threads N                  pack, unpack and test: use N threads (default: every core)\n"
    "  -t, --test                   the same as the test command: zorvix -t PACKED\n"
    "  --                           only file names follow, even those starting with '-'\n"
    "  -h, --help                   show this help and exit\n"
    "  -V, --version                show the version and the licence and exit\n"
    "\n"
    "A file name '-' is standard input or output. When pack or unpack write standard output,\n"
    "their statistics go to standard error. pack and encrypt refuse a terminal as standard output.\n"
    "A device or a pipe as output (/dev/null, a FIFO, /dev/stdout) is written into without -f.\n"
    "\n"
    "Exit status: 0 done, 1 failure, 2 usage error, 3 wrong key.\n";

// The language of messages as the user's locale asks for it: English where it is English,
// Russian, the program's own, everywhere else.
bool englishWanted() {
#ifdef _WIN32
    // Compares only the primary language, so every regional form of English counts.
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_ENGLISH;
#else
    // The first of these that is set decides, as for every other message of the system.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, and the next one is asked. With
        // LC_ALL=ru_RU.UTF-8 and LANG=en_US.UTF-8 the answer is Russian, since LANG is never
        // reached.
        if (value != nullptr && *value != '\0')
            return std::string_view(value).substr(0, 2) == "en";
    }
    // None of the three is set, so the program's own language is used.
    return false;
#endif
}

void printVersion() {
    const bool english = englishWanted();
    std::printf("zorvix %s\n%s\n", kVersion, kCopyright);
#ifdef _WIN32
    std::fputs(english
                   ? "zorvix is free software under the MIT licence. This program also contains Qt, under\n"
                     "the LGPL-3.0, and the mingw-w64 runtime, under its own licences: see the notices in\n"
                     "the program's archive.\n"
                   : "zorvix — свободная программа под лицензией MIT. Эта программа содержит также Qt под\n"
                     "лицензией LGPL-3.0 и библиотеки времени выполнения mingw-w64 под их собственными\n"
                     "лицензиями: см. уведомления в архиве программы.\n",
               stdout);
#else
    std::fputs(
        english ? "zorvix is free software under the MIT licence: you may use, copy, change and pass it on.\n"
                : "zorvix — свободная программа под лицензией MIT: её можно использовать, копировать,\n"
                  "изменять и передавать другим.\n",
        stdout);
#endif
}

// Help goes to standard output because it was asked for; messages about wrong arguments go to
// standard error.
void printHelp() {
    std::fputs(englishWanted() ? kEnglishHelp : kRussianHelp, stdout);
}

// The arguments of a command, in the order given; what it expects of them.
struct Command {
    // Compared exactly with the first argument, and also put in front of messages about the number
    // of operands.
    const char* name;
    const char* synopsis;  // after "zorvix ", for the usage line
    const char* arguments; // the names of its arguments, for "needs ..."
    // An exact number: checkOperandCount refuses fewer and more alike, and runParsed relies on it
    // when it indexes the operands.
    int count;             // how many it takes
    // Where this is false, parse reports --threads as an unknown option.
    bool threads;          // takes --threads
    bool key;              // takes a key first, which may be negative
};

// runParsed tells the commands apart by name and treats one it does not know as test, so a new
// entry here needs its own branch there.
constexpr Command kCommands[] = {
    {"pack", "pack [-f] [-q] [--threads N] ИСХОДНЫЙ УПАКОВАННЫЙ", "ИСХОДНЫЙ и УПАКОВАННЫЙ", 2, true, false},
    {"unpack", "unpack [-f] [-q] [--threads N] УПАКОВАННЫЙ ЦЕЛЕВОЙ", "УПАКОВАННЫЙ и ЦЕЛЕВОЙ", 2, true, false},
    {"test", "test [-q] [--threads N] УПАКОВАННЫЙ", "УПАКОВАННЫЙ", 1, true, false},
    {"encrypt", "encrypt [-f] КЛЮЧ ВЫХОД", "КЛЮЧ и ВЫХОД", 2, false, true},
    {"decrypt", "decrypt КЛЮЧ ВХОД", "КЛЮЧ и ВХОД", 2, false, true},
};

// The pointer leads into the constant table, so it stays valid for the whole run. Upper and lower
// case differ, and an unknown name gives null.
const Command* commandNamed(std::string_view name) {
    for (const Command& command : kCommands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// A whole number as the C locale reads one: blanks around, an optional plus sign, digits.
std::optional<unsigned> wholeNumber(std::string_view text) {
    // The range from tab to carriage return also covers newline, vertical tab and form feed.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // One sign only, and blanks are not skipped after it: "+5" is 5, but "++5" and "+ 5" fail at
    // the digit check.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Reached for an empty text, for blanks alone and for a lone plus sign.
    if (text.empty())
        return std::nullopt;
    unsigned long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and cannot overflow its 64 bits however long the text is. 4294967295 passes, 4294967296
        // does not.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return unsigned(value);
}

// More threads than this are surely a typing error.
constexpr unsigned kMostThreads = 1024;

// Filled by parse and its helpers. Once wrong is set the other fields may be half filled and must
// not be used to run a command.
struct Parsed {
    std::vector<std::string> operands;
    bool force = false;
    bool quiet = false;
    bool help = false;
    // 0 means that no --threads was given; parseThreads refuses a 0 from the user, so the two
    // cannot be confused.
    unsigned threads = 0;
    std::string wrong; // what was wrong with the arguments, for the user; empty while nothing is
};

// Tells operands from options. The key exception holds for any argument of a command that takes a
// key, not just the first, so decrypt also accepts a file name such as -1.kvr without "--".
bool isOperand(const Command& command, const std::string& argument, bool options) {
    // A negative key (-12345, -&H10, -,5) is a number, not options.
    const bool negativeKey = command.key && argument.size() > 1 &&
                             std::string_view("0123456789&.,").find(argument[1]) != std::string_view::npos;
    // The order matters: the empty argument is let through before its first character is looked
    // at. A lone "-" is an operand because it stands for standard input or output.
    return !options || argument == "-" || argument.empty() || argument[0] != '-' || negativeKey;
}

// The ten characters compared include the equals sign, so "--threads4" does not match and ends up
// as an unknown option.
bool isThreadsOption(const Command& command, const std::string& argument) {
    return command.threads && (argument == "--threads" || argument.compare(0, 10, "--threads=") == 0);
}

// "--threads N" or "--threads=N" at arguments[i]; i moves on past the number's own argument.
void parseThreads(const std::vector<std::string>& arguments, std::size_t& i, Parsed& p) {
    const std::string& argument = arguments[i];
    std::string count;
    if (argument == "--threads") {
        // Tested before i moves on, since the number would otherwise be read past the last
        // argument.
        if (i + 1 == arguments.size()) {
            p.wrong = "--threads без числа: укажите число потоков";
            return;
        }
        // The next argument is taken whatever it looks like: in "--threads -f" the "-f" becomes
        // the count and is refused as a number, not read as an option.
        count = arguments[++i];
    } else {
        // Skips "--threads=". With nothing after the equals sign the count is empty, which
        // wholeNumber refuses.
        count = argument.substr(10);
    }
    const std::optional<unsigned> number = wholeNumber(count);
    // A repeated option overwrites the earlier number, so the last one counts. Text that is no
    // number becomes 0 and is caught by the check below.
    p.threads = number.value_or(0);
    if (!number || p.threads == 0 || p.threads > kMostThreads)
        p.wrong = "--threads '" + platform::printableName(count) +
                  "': число потоков должно быть целым, от 1 до " + std::to_string(kMostThreads);
}

// Reads the letters after the dash one by one: "-fq" sets force and quiet. The first unknown
// letter ends the loop, though letters before it have already taken effect. The -t and -V of the
// help are not known here, as runCommandLine accepts them only as the first argument.
void parseLetters(const std::string& argument, Parsed& p) {
    for (std::size_t at = 1; at < argument.size() && p.wrong.empty(); ++at) {
        const char letter = argument[at];
        if (letter == 'f')
            p.force = true;
        else if (letter == 'q')
            p.quiet = true;
        else if (letter == 'h')
            p.help = true;
        else
            p.wrong = "неизвестный параметр '-" + platform::printableName(std::string(1, letter)) + "'";
    }
}

// The options and operands after a command's name: options anywhere until "--", short ones
// also run together (-fq).
Parsed parse(const Command& command, const std::vector<std::string>& arguments) {
    Parsed p;
    bool options = true;
    // Starts at 1 because arguments[0] is the command's name. parseThreads may move i on as well.
    for (std::size_t i = 1; i < arguments.size() && p.wrong.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (isOperand(command, argument, options)) {
            p.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            // Reached only while options are still read; from here on isOperand accepts
            // everything, so a second "--" is a file name.
            options = false;
        } else if (argument == "--force") {
            p.force = true;
        } else if (argument == "--quiet") {
            p.quiet = true;
        } else if (argument == "--help") {
            p.help = true;
        } else if (isThreadsOption(command, argument)) {
            parseThreads(arguments, i, p);
        } else if (argument[1] != '-') {
            // At least two characters are certain here, since isOperand has already taken the
            // empty argument and the lone "-".
            parseLetters(argument, p);
        } else {
            // Also takes --test and --version when they follow a command's name.
            p.wrong = "неизвестный параметр '" + platform::printableName(argument) + "'";
        }
    }
    return p;
}

// Takes the argument as the user typed it. A leading dash only changes the wording, from unknown
// command to unknown option.
void reportUnknown(const std::string& first) {
    if (!first.empty() && first[0] == '-')
        std::fprintf(stderr, "zorvix: неизвестный параметр '%s'\nПодробнее: zorvix --help\n",
                     platform::printableName(first).c_str());
    else
        std::fprintf(stderr, "zorvix: неизвестная команда '%s'\nПодробнее: zorvix --help\n",
                     platform::printableName(first).c_str());
}

// Leaves an earlier mistake in place, so the user sees the first one. For "pack a b c" the index
// command.count is 2, which names c as the surplus argument.
void checkOperandCount(const Command& command, Parsed& p) {
    const int count = int(p.operands.size());
    if (p.wrong.empty() && count < command.count)
        p.wrong = std::string(command.name) + ": нужно указать " + command.arguments + "; указано " +
                  std::to_string(count);
    else if (p.wrong.empty() && count > command.count)
        p.wrong = std::string(command.name) + ": лишний аргумент '" +
                  platform::printableName(p.operands[std::size_t(command.count)]) + "'";
}

// Needs a Parsed that passed checkOperandCount with wrong still empty; otherwise the operand
// indexes below could be out of range.
int runParsed(const Command& command, const Parsed& p) {
    const std::string_view name = command.name;
    // For both note commands the key is the first operand and the file the second.
    if (name == "encrypt" || name == "decrypt")
        return notes::runNoteCommand({name == "encrypt", p.operands[0], p.operands[1], p.force});
    compression::PackRequest request;
    request.kind = name == "pack"     ? compression::PackCommandKind::Pack
                   : name == "unpack" ? compression::PackCommandKind::Unpack
                                      : compression::PackCommandKind::Test;
    request.input = p.operands[0];
    // Only test has a single operand, and its request keeps the default output.
    if (p.operands.size() > 1)
        request.output = p.operands[1];
    request.threads = p.threads;
    request.force = p.force;
    request.quiet = p.quiet;
    return compression::runPackCommand(request);
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments) {
    // A copy, because the first argument may be replaced below, while first keeps the user's own
    // spelling for reportUnknown.
    std::vector<std::string> given = arguments;
    const std::string first = given.empty() ? std::string() : given[0];
    // As the first argument this wins over whatever follows it, which is not even looked at.
    if (first == "--help" || first == "-h") {
        printHelp();
        return kDone;
    }
    if (first == "--version" || first == "-V") {
        printVersion();
        return kDone;
    }
    // Rewritten before the lookup, so that "-t FILE" takes the same path as "test FILE", with the
    // same options and checks.
    if (first == "-t" || first == "--test")
        given[0] = "test";
    const Command* command = commandNamed(given[0]);
    if (command == nullptr) {
        reportUnknown(first);
        return kUsage;
    }
    Parsed p = parse(*command, given);
    // Comes before the operand count, so "pack -h" shows the help instead of complaining about
    // missing files. A mistake in the options still goes first: "pack -h -x" is a usage error.
    if (p.help && p.wrong.empty()) {
        printHelp();
        return kDone;
    }
    checkOperandCount(*command, p);
    if (!p.wrong.empty()) {
        // Adds the synopsis of the command in question rather than the whole help.
        std::fprintf(stderr, "zorvix: %s\nИспользование: zorvix %s\n", p.wrong.c_str(), command->synopsis);
        return kUsage;
    }
    return runParsed(*command, p);
}

} // namespace shell
