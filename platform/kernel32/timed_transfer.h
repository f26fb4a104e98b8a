// The time of one ReadFile or WriteFile of a test file, the drive's cache steps
// included: for as long as it lasts the call is marked as the thread's file call
// under way (file_operations.h), and its time, failed or not, goes to the
// transfer statistics. Standard streams and report files are neither watched
// nor counted.
#pragma once

#include <optional>

#include "platform/kernel32/file_operations.h"
#include "platform/win32.h"

namespace kelvory::platform {

class FileObject;

class TimedTransfer {
public:
    TimedTransfer(const FileObject& file, bool write, DWORD bytes);
    TimedTransfer(const TimedTransfer&) = delete;
    TimedTransfer& operator=(const TimedTransfer&) = delete;

    // The transfer moved `bytes`.
    void Succeeded(DWORD bytes);
    void Failed();

private:
    std::optional<FileOperationScope> scope_;  // none for a file not watched
    bool write_;
    DWORD alignment_;
    char drive_;
};

}  // namespace kelvory::platform
