// The file calls under way on every thread, so that a drive that stops
// answering can be seen while it hangs: what each thread is doing to a file and
// since when. Marking a call costs a clock reading and a few stores, no system call.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/win32.h"

namespace kelvory::platform {

enum class FileOperation : int { None, OpenToWrite, OpenToRead, Write, Read, Close, Delete };

// Marks the calling thread as inside a file call on drive `drive` (a letter,
// or 0 when on none) until the scope ends.
class FileOperationScope {
public:
    FileOperationScope(FileOperation operation, DWORD bytes, char drive);
    ~FileOperationScope();
    FileOperationScope(const FileOperationScope&) = delete;
    FileOperationScope& operator=(const FileOperationScope&) = delete;

    // How long the call has been under way, in microseconds.
    uint32_t ElapsedMicroseconds() const;

private:
    long long startMicros_;
};

struct FileOperationInProgress {
    FileOperation operation = FileOperation::None;
    DWORD bytes = 0;              // of a write or read
    DWORD lastTransferBytes = 0;  // of the thread's transfer before this call (0: none yet)
    DWORD serial = 0;             // tells one call from the next
    DWORD startTick = 0;          // GetTickCount when it began
    char drive = 0;               // the drive it is on
    std::chrono::milliseconds elapsed{0};
};

// The call under way longest on drive `drive` (0: on any), on any thread, if
// any: tests of two drives at once each see their own drive's calls.
std::optional<FileOperationInProgress> LongestFileOperation(char drive);

}  // namespace kelvory::platform
