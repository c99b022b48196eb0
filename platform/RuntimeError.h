#pragma once

#include <exception>
#include <string>

namespace platform {

// Run-time error numbers used across both programs.
enum ErrorNumber : int {
    kInvalidCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kTypeMismatch = 13,
    kBadFileName = 52,
    kFileNotFound = 53,
    kDeviceIoError = 57,
    kFileAlreadyExists = 58,
    kDiskFull = 61,
    kTooManyFiles = 67,
    kDeviceUnavailable = 68,
    kPermissionDenied = 70,
    kDiskNotReady = 71,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
    kInvalidPropertyValue = 380,
    kInvalidPicture = 481,
};

// The one standard (Russian) description of an error number, in UTF-8.
const char* standardDescription(int number);

// A failure with a run-time error number and its description (UTF-8).
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(int number);
    RuntimeError(int number, std::string description);

    int number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    // The file the failure is about, where there is one: its native name (Files.h).
    const std::string& path() const noexcept { return path_; }
    RuntimeError withPath(std::string path) const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    int number_;
    std::string description_;
    std::string path_;
};

// Maps an errno value to the run-time error number the user is shown.
int errorNumberForErrno(int err);

} // namespace platform
