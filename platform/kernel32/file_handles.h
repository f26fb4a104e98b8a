// File handles for descriptors the layer opens itself, not through CreateFileA.
#pragma once

#include <memory>

#include "platform/kernel32/file_backend.h"
#include "platform/win32.h"

namespace kelvory::platform {

enum class FileRole {
    TestFile,        // opened by CreateFileA: watched for stalls, its transfers counted
    StandardStream,  // not ours to close
    Report,          // ours to close, neither watched nor counted
};

// A handle for `fd`, which ReadFile, WriteFile and CloseHandle take through `backend`.
HANDLE InsertFileHandle(std::shared_ptr<FileBackend> backend, int fd, DWORD access, FileRole role);

// The backend and descriptor behind a file handle, or null backend with ERROR_INVALID_HANDLE.
std::shared_ptr<FileBackend> BackendOfFile(HANDLE file, int* fd);

}  // namespace kelvory::platform
