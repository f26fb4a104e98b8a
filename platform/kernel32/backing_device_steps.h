// The steps around a transfer on a filesystem a daemon runs over a disk
// (fuseblk), whose data reach the drive through the disk's page cache, which no
// check of the file itself sees: a write-through write is done only once the
// daemon's writes to the disk are on the drive, and an unbuffered read starts
// with the disk's cache emptied, so the daemon has to fetch the data from the
// drive. Both answer in Win32 codes, the helper's passed on unchanged.
#pragma once

#include "platform/win32.h"

namespace kelvory::platform {

class FileObject;

// After a write: ERROR_SUCCESS (also for a file that needs no flush), or the code.
DWORD FlushToDrive(const FileObject& file);

// Before a read: ERROR_SUCCESS (also for a file that needs no eviction), or the
// code; a cache that cannot be emptied would answer for the drive, and the read
// is refused.
DWORD EvictDriveCache(const FileObject& file);

}  // namespace kelvory::platform
