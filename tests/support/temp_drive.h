// A temporary directory on the machine's disk, mapped to a drive letter for the
// length of a test. O_DIRECT needs a real disk: /var/tmp is used (or
// $KELVORY_TEST_DIR), never a tmpfs /tmp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace kelvory::testing {

class TempDrive {
public:
    explicit TempDrive(char letter = 'T', UINT driveType = DRIVE_FIXED);
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    char letter() const { return letter_; }
    const std::filesystem::path& directory() const { return directory_; }
    // "T:\" + name
    std::string Win32Path(const std::string& name = "") const;
    // Names of the files in the directory, sorted.
    std::vector<std::string> Files() const;

private:
    char letter_;
    std::filesystem::path directory_;
};

}  // namespace kelvory::testing
