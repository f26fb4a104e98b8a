// GetDiskFreeSpaceExA: statvfs(2) of the drive's root, asked now. It touches
// the filesystem, so it waits on a drive that does not answer, as it does on
// Windows; the drive list's own facts come from drive_space.cpp instead.
#include <sys/statvfs.h>

#include <cerrno>
#include <optional>

#include "platform/drives/drive_table.h"
#include "platform/kernel32/last_error.h"

using namespace kelvory::platform;

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeBytesForCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes) {
    int error = 0;
    const std::optional<MappedPath> mapped = MapWin32PathOnDrive(directory, &error);
    if (!mapped) return Fail(error, FALSE);
    struct statvfs space {};
    if (statvfs(mapped->path.c_str(), &space) != 0) return Fail(-errno, FALSE);
    const unsigned long long unit = space.f_frsize ? space.f_frsize : space.f_bsize;
    if (freeBytesForCaller) freeBytesForCaller->QuadPart = unit * space.f_bavail;
    if (totalBytes) totalBytes->QuadPart = unit * space.f_blocks;
    if (totalFreeBytes) totalFreeBytes->QuadPart = unit * space.f_bfree;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
