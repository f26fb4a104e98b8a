/*
 * Gives a test a fresh directory behind a drive letter, and takes both away when the object goes.
 */
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/drives/drive_table.h"

namespace kelvory::testing {

namespace fs = std::filesystem;

namespace {

fs::path MakeTempDirectory() {
    const char* base = std::getenv("KELVORY_TEST_DIR");
    // An empty variable counts as unset. mkdtemp replaces the X's in place, so the string returned
    // is the real path.
    std::string pattern = std::string(base && *base ? base : "/var/tmp") + "/kelvory-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed under " + pattern);
    return pattern;
}

}  // namespace

TempDrive::TempDrive(char letter, UINT driveType) : letter_(letter), directory_(MakeTempDirectory()) {
    platform::MapDriveLetterForTesting(letter_, directory_.string(), driveType);
}

TempDrive::~TempDrive() {
    platform::ClearDriveLetterMappingsForTesting();
    std::error_code ignored;
    // A test may have taken permissions off the directory, and remove_all needs them to empty it.
    // The error code keeps the destructor from throwing.
    fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(directory_, ignored);
}

std::string TempDrive::Win32Path(const std::string& name) const {
    return std::string(1, letter_) + ":\\" + name;
}

std::vector<std::string> TempDrive::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) names.push_back(entry.path().filename());
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvory::testing
