#pragma once

// Conversions between the program's three kinds of text: UTF-8 (messages and what the user
// types), UTF-16 (notes, whose format has a value per 16-bit character), and native file names.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// File names as the system spells them are bytes, any bytes on Linux. As UTF-16, one that is no
// valid UTF-8 keeps each stray byte as a lone surrogate U+DC80..U+DCFF, so that a name taken
// from the command line finds its file and can be printed back as it was given; the two
// conversions are each other's inverse for every native name.
std::u16string utf16FromNative(std::string_view name);
std::string nativeFromUtf16(std::u16string_view name);

// Strict UTF-8: nothing for an overlong form, a surrogate, a value past U+10FFFF, a stray or
// missing continuation byte, or a character cut off at the end. A byte order mark is kept as
// a character.
std::optional<std::u16string> utf16FromUtf8(std::string_view text);

// UTF-8 of UTF-16 text; a lone surrogate becomes '?'.
std::string utf8FromUtf16(std::u16string_view text);

// A native name as the messages show it inside other text: valid UTF-8 as it is, a stray
// byte as '?'.
std::string printableName(std::string_view name);

} // namespace platform
