#pragma once

#include <string>
#include <string_view>

namespace platform {

// Note files are Windows-1251 on every platform, so that they move between machines.

// The 1251 code of a 16-bit character: its own code where the page has one, else a nearest
// equivalent where one is obvious (a letter with a diacritic becomes its base letter), else '?'.
unsigned char toCp1251(char16_t c);
std::string toCp1251(std::u16string_view text);

char16_t fromCp1251(unsigned char code);
std::u16string fromCp1251(std::string_view bytes);

} // namespace platform
