#include "platform/FilesPosix.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace platform::files {

#if defined(__linux__)
namespace {

// A list or value asked for by its size first, then read. Another process may make it longer in
// between (adding an attribute), which the reading call reports as ERANGE: asked again then,
// instead of taking that for "none". Nothing when it cannot be read.
template <class Call> std::optional<std::string> sizedThenRead(const Call& call) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size <= 0)
            return size == 0 ? std::optional<std::string>(std::string()) : std::nullopt;
        std::string data(std::size_t(size), '\0');
        const ssize_t got = call(data.data(), data.size());
        if (got >= 0) {
            data.resize(std::size_t(got));
            return data;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace
#endif

// Capabilities are never carried over to other content.
Attributes attributesOf(const std::string& path) {
    Attributes result;
#if defined(__linux__)
    const std::optional<std::string> names =
        sizedThenRead([&](char* into, std::size_t size) { return ::llistxattr(path.c_str(), into, size); });
    if (!names)
        return result;
    for (std::size_t at = 0; at < names->size();) {
        const std::size_t end = std::min(names->find('\0', at), names->size());
        const std::string name = names->substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == "security.capability")
            continue;
        std::optional<std::string> value = sizedThenRead([&](char* into, std::size_t size) {
            return ::lgetxattr(path.c_str(), name.c_str(), into, size);
        });
        if (value)
            result.emplace_back(name, std::move(*value));
    }
#else
    (void)path;
#endif
    return result;
}

void setAttributes(int fd, const Attributes& attributes) {
#if defined(__linux__)
    // Trusted.* for others than root is refused with EPERM.
    for (const auto& [name, value] : attributes)
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0 && errno != EPERM &&
            errno != EOPNOTSUPP)
            failWithErrno(errno);
#else
    (void)fd;
    (void)attributes;
#endif
}

} // namespace platform::files
