// Overruns a buffer the way a fault would, built with the programs' own flags: overrun
// stack|copy COUNT. Writes COUNT bytes into an 8-byte buffer on the stack, byte by byte past the
// end (stack) or in one memcpy whose bound the compiler knows (copy); prints "survived" if
// nothing stopped it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[gnu::noinline]] void byBytes(const char* source, std::size_t count) {
    char buffer[8];
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = source[i];
    std::printf("%.*s\n", 1, buffer);
}

[[gnu::noinline]] void byCopy(const char* source, std::size_t count) {
    char buffer[8];
    std::memcpy(buffer, source, count);
    std::printf("%.*s\n", 1, buffer);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    const std::size_t count = std::strtoul(argv[2], nullptr, 10);
    const std::string source(count, 'x');
    if (std::string(argv[1]) == "stack")
        byBytes(source.data(), count);
    else
        byCopy(source.data(), count);
    std::printf("survived\n");
    return 0;
}
