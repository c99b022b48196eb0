#include "platform/FilesPosix.h"

#include <algorithm>
#include <cerrno>
#include <string>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace platform::files {

// Capabilities are never carried over to other content.
Attributes attributesOf(const std::string& path) {
    Attributes result;
#if defined(__linux__)
    ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    std::string names(size > 0 ? std::size_t(size) : 0, '\0');
    size = size > 0 ? ::llistxattr(path.c_str(), names.data(), names.size()) : 0;
    names.resize(size > 0 ? std::size_t(size) : 0);
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        const std::string name = names.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == "security.capability")
            continue;
        ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        std::string value(length > 0 ? std::size_t(length) : 0, '\0');
        if (length > 0)
            length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (length >= 0)
            result.emplace_back(name, value.substr(0, std::size_t(length)));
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
