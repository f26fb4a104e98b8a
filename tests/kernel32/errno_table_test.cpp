/*
 * Checks the mapping from POSIX errno values to Win32 error codes and the per-thread last error it
 * feeds. One test compares the bare lookup with a table of pairs; the other stores a code through
 * an errno, reads it back, then looks at it from a second thread.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/kernel32/last_error.h"

namespace {

using kelvory::platform::SetLastErrorFromErrno;
using kelvory::platform::Win32ErrorFromErrno;

struct Row {
    int errnoValue;
    DWORD expected;
};

TEST(ErrnoTable, MapsEveryListedErrnoToItsWin32Code) {
    // Several errnos share one code: EACCES, EPERM and EISDIR all give 0x05. The last row, 12345,
    // is no errno and pins the fallback, 0x1F.
    const Row rows[] = {
        {0, 0x00},         {ENOENT, 0x02},       {ENOTDIR, 0x03},  {EMFILE, 0x04},  {ENFILE, 0x04},
        {EACCES, 0x05},    {EPERM, 0x05},        {EISDIR, 0x05},   {EBADF, 0x06},   {ENOMEM, 0x08},
        {EROFS, 0x13},     {ENOMEDIUM, 0x15},    {EOPNOTSUPP, 0x32}, {ENODEV, 0x37}, {ENXIO, 0x37},
        {EEXIST, 0x50},    {EINVAL, 0x57},       {ENOSPC, 0x70},   {ETIMEDOUT, 0x79}, {EBUSY, 0xAA},
        {ENAMETOOLONG, 0xCE}, {EFBIG, 0xDF},     {EIO, 0x45D},     {EDQUOT, 0x50F}, {ELOOP, 0x781},
        {ENOTCONN, 0x48F}, {ECONNABORTED, 0x48F}, {ESHUTDOWN, 0x48F}, {EUCLEAN, 0x570}, {EBADMSG, 0x570},
        {ESTALE, 0x3EE},   {ENODATA, 0x17},      {EILSEQ, 0x17},   {EREMOTEIO, 0x13}, {ENOLINK, 0x48F},
        {EPIPE, 0x1F},     {EAGAIN, 0x1F},       {12345, 0x1F},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Win32ErrorFromErrno(row.errnoValue), row.expected) << "errno " << row.errnoValue;
    }
}

TEST(LastError, IsPerThreadAndSetFromErrno) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(SetLastErrorFromErrno(EIO), ERROR_IO_DEVICE);
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    // Starts as 1, so a final ERROR_SUCCESS must have come from the thread; join() makes the read
    // safe.
    DWORD seenByOtherThread = 1;
    std::thread([&] { seenByOtherThread = GetLastError(); }).join();
    EXPECT_EQ(seenByOtherThread, ERROR_SUCCESS) << "a new thread starts with no error";
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE) << "another thread's error leaked into this one";
}

}  // namespace
