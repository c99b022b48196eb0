// Reads back what Windows itself reads from a program's resources, through the system's own
// calls: resource_probe PROGRAM.exe
// Prints one "name: value" line each: the manifest's execution level, supported systems,
// long-path and DPI settings and Common Controls dependency; the version strings; the sizes
// of the program icon.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// With -1 as the length, the size counted includes the closing null, so "a" gives 2 and the string
// gets size - 1 = 1 character. The second call writes that null onto the string's own terminator.
// A failed conversion gives an empty string.
std::string utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Text of the first element named NAME in XML (prefixes of namespaces included), or "".
std::string element(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name;
    const std::size_t at = xml.find(open);
    if (at == std::string::npos)
        return {};
    // If the tag never closes, start is npos and the next search from there finds nothing either,
    // so both failures end in the one test below. For <longPathAware>true</longPathAware> the
    // result is "true"; spaces around the text are kept.
    const std::size_t start = xml.find('>', at);
    const std::size_t end = xml.find("</", start);
    return start == std::string::npos || end == std::string::npos ? std::string()
                                                                  : xml.substr(start + 1, end - start - 1);
}

// Value of KEY in the first element whose tag begins with NAME, or "" if either is absent. To read
// a later element, callers pass the text cut to begin at it.
std::string attribute(const std::string& xml, const std::string& name, const std::string& key) {
    const std::size_t at = xml.find("<" + name);
    if (at == std::string::npos)
        return {};
    const std::size_t close = xml.find('>', at);
    const std::size_t k = xml.find(key + "=\"", at);
    // A key found beyond the tag's end belongs to some later element, so it counts as absent here.
    if (k == std::string::npos || k > close)
        return {};
    // Skips the key, the equals sign and the opening quote: for level="asInvoker" found at 10, the
    // value starts at 10 + 5 + 2 = 17.
    const std::size_t start = k + key.size() + 2;
    return xml.substr(start, xml.find('"', start) - start);
}

void manifest(HMODULE program) {
    HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!found) {
        std::printf("manifest: none\n");
        return;
    }
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(program, found)));
    // Resource data has no closing null, so its length must come from the resource itself.
    const std::string xml(data, ::SizeofResource(program, found));
    std::printf("executionLevel: %s\n", attribute(xml, "requestedExecutionLevel", "level").c_str());
    std::printf("uiAccess: %s\n", attribute(xml, "requestedExecutionLevel", "uiAccess").c_str());
    std::string systems;
    // Each search starts one past the previous match, or it would find the same element for ever.
    for (std::size_t at = xml.find("<supportedOS"); at != std::string::npos;
         at = xml.find("<supportedOS", at + 1))
        systems.append(systems.empty() ? "" : " ").append(attribute(xml.substr(at), "supportedOS", "Id"));
    std::printf("supportedOS: %s\n", systems.c_str());
    std::printf("longPathAware: %s\n", element(xml, "longPathAware").c_str());
    std::printf("dpiAware: %s\n", element(xml, "dpiAware").c_str());
    std::printf("dpiAwareness: %s\n", element(xml, "dpiAwareness").c_str());
    // The name identifies the right element but the version may stand before it in the tag, so the
    // search goes back to the tag's start and reads the attribute from there.
    const std::size_t controls = xml.find("name=\"Microsoft.Windows.Common-Controls\"");
    const std::size_t identity =
        controls == std::string::npos ? controls : xml.rfind("<assemblyIdentity", controls);
    std::printf("commonControls: %s\n",
                identity == std::string::npos
                    ? "none"
                    : attribute(xml.substr(identity), "assemblyIdentity", "version").c_str());
}

void version(const wchar_t* path) {
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
    std::vector<char> block(size);
    // A size of 0 means no version resource; testing it first keeps the second call from running
    // on an empty block.
    if (!size || !::GetFileVersionInfoW(path, 0, size, block.data())) {
        std::printf("version: none\n");
        return;
    }
    // Points into block, as do the other results of VerQueryValueW below, so block must outlive
    // them. Only the first language and code page pair is used.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                          &length) ||
        length < sizeof(Translation)) {
        std::printf("version: no translation\n");
        return;
    }
    std::printf("translation: %04x %u\n", translation->language, translation->codePage);
    VS_FIXEDFILEINFO* fixed = nullptr;
    if (::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        std::printf("fixedFileVersion: %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                    LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                    LOWORD(fixed->dwFileVersionLS));
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        // The strings are filed under language and code page, both as four hex digits: 0x0409 and
        // 1200 give \StringFileInfo\040904b0\CompanyName. The longest key here is 41 characters,
        // well within the array.
        wchar_t key[128];
        std::swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                      translation->codePage, name);
        wchar_t* value = nullptr;
        const bool has =
            ::VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &length) && value;
        std::printf("%s: %s\n", utf8(name).c_str(), has ? utf8(value).c_str() : "(none)");
    }
}

// The first icon group, as the shell picks it; a name given during the enumeration lives only
// as long as the callback.
BOOL CALLBACK firstGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    *reinterpret_cast<std::wstring*>(found) =
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name);
    return FALSE;
}

void icon(HMODULE program) {
    std::wstring name;
    ::EnumResourceNamesW(program, MAKEINTRESOURCEW(14), firstGroup, reinterpret_cast<LONG_PTR>(&name));
    // FindResourceW reads a name such as "#1" as the number 1, so one string serves for both named
    // and numbered groups. An empty name means the enumeration met no group.
    HRSRC found = name.empty() ? nullptr : ::FindResourceW(program, name.c_str(), MAKEINTRESOURCEW(14));
    if (!found) {
        std::printf("icon: none\n");
        return;
    }
    std::printf("iconName: %s\n", utf8(name.c_str()).c_str());
    const auto* group = static_cast<const BYTE*>(::LockResource(::LoadResource(program, found)));
    // The group is a 6-byte header, with the count at offset 4, followed by 14-byte entries: the
    // third entry starts at 6 + 14 * 2 = 34.
    const WORD count = *reinterpret_cast<const WORD*>(group + 4);
    std::string sizes;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = group + 6 + 14 * i;
        // The width is stored in one byte, which cannot hold 256, so 0 stands for it.
        const int width = entry[0] ? entry[0] : 256;
        // Each image the group names must be there and load as an icon of its size.
        const WORD id = *reinterpret_cast<const WORD*>(entry + 12);
        HRSRC image = ::FindResourceW(program, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        HICON loaded = image ? ::CreateIconFromResourceEx(
                                   static_cast<PBYTE>(::LockResource(::LoadResource(program, image))),
                                   ::SizeofResource(program, image), TRUE, 0x00030000, width, width, 0)
                             : nullptr;
        // A missing image and one that will not load are both marked, as in "16 32 256(broken)".
        sizes.append(sizes.empty() ? "" : " ").append(std::to_string(width)).append(loaded ? "" : "(broken)");
        if (loaded)
            ::DestroyIcon(loaded);
    }
    std::printf("iconSizes: %s\n", sizes.c_str());
}

} // namespace

// Exit code 2 means wrong arguments and 1 a file that would not load. Absent resources still give
// 0, so the caller has to judge by the printed lines.
int wmain(int argc, wchar_t* argv[]) {
    if (argc != 2)
        return 2;
    // Mapped as data, the program's resources can be read without running any of its code.
    HMODULE program =
        ::LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!program) {
        std::printf("cannot load %s\n", utf8(argv[1]).c_str());
        return 1;
    }
    manifest(program);
    version(argv[1]);
    icon(program);
    ::FreeLibrary(program);
    return 0;
}
