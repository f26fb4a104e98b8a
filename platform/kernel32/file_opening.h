// How CreateFileA opens a file. An open never blocks and only ever takes a
// regular file: it is O_NONBLOCK until one statx (FileBackend::Inspect) says the
// descriptor is a regular file and, at the name of one of our own files, still
// that file; O_NOFOLLOW always. CREATE_ALWAYS truncates only after that check,
// and goes between opening and creating a bounded number of times.
#pragma once

#include <memory>
#include <string>

#include "platform/kernel32/file_backend.h"
#include "platform/drives/drive_table.h"
#include "platform/win32.h"

namespace kelvory::platform {

class BackingDevice;

// open(2) flags for a CreateFileA request (always > 0), or -EOPNOTSUPP. Every
// open is non-blocking until the descriptor is known to be a regular file.
int OpenFlagsFor(DWORD access, DWORD flagsAndAttributes);

// An opened descriptor and what CreateFileA learnt on the way.
struct Opened {
    int fd = -1;           // or -errno
    bool existed = false;  // CREATE_ALWAYS opened a file that was there (to be truncated once checked)
};

// Opens `path` as `disposition` asks, with `flags` from OpenFlagsFor, then
// inspects, checks and settles the descriptor (truncated if CREATE_ALWAYS found
// the file, blocking again): 0 with *opened and *facts filled, or -errno with
// nothing left open.
int OpenRegularFile(FileBackend& backend, const std::string& path, DWORD access, DWORD disposition, int flags,
                    Opened* opened, OpenFileFacts* facts);

// Whether unbuffered transfers on this file reach the drive itself: 0, or
// -EOPNOTSUPP when they would be buffered all the same (a file that takes no
// direct I/O; a daemon's filesystem whose block device cannot be had, so its
// cache cannot be emptied). *device gets that block device, where there is one.
int UnbufferedReachOf(const DriveInfo& drive, const OpenFileFacts& facts, std::shared_ptr<BackingDevice>* device);

}  // namespace kelvory::platform
