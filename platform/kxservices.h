// Kelvory's own extensions to the layer: what a Linux user needs and Win32 has
// no call for. They are not Win32 calls, so they carry the Kx prefix.
#pragma once

#include "platform/win32.h"

// ---- Drives ------------------------------------------------------------------------
// For a drive-absolute path ("X:\name"), writes where it really is on this machine
// ("/media/ana/stick/name"). Returns the characters stored, or 0 with the error
// a file call on the path would give, or ERROR_INSUFFICIENT_BUFFER.
DWORD KxGetNativePathA(LPCSTR path, LPSTR buffer, DWORD size);

// How a filesystem run by a daemon (FUSE) reaches its data.
#define KXDAEMON_NONE 0          // the kernel's own driver, or a network filesystem
#define KXDAEMON_OVER_DEVICE 1   // over a disk's device (fuseblk: ntfs-3g, exfat-fuse)
#define KXDAEMON_OWN_CACHE 2     // a local daemon over no device: it may answer reads from a cache of its own

// What a drive letter stands for on this machine: mount point, device,
// filesystem, bus, label, size and free space, and whether this user can write
// there. Facts only: the program says them in words.
typedef struct KXDRIVEFACTS {
    UINT driveType;            // as GetDriveTypeA
    char mountPoint[4096];
    char device[1024];         // the mount's source, e.g. /dev/sdb1
    char fileSystem[64];
    char options[1024];        // the mount options, e.g. rw,nosuid,nodev,relatime
    char bus[32];              // "usb", "ata", ... or ""
    char label[256];           // or ""
    BOOL responding;           // FALSE: size, free space and writability did not come in time
    BOOL sizeKnown;
    unsigned long long size;      // bytes
    unsigned long long available; // bytes this user may still write
    BOOL readOnly;
    BOOL writable;             // this user may make a file in its root
    DWORD daemon;              // KXDAEMON_*
    BOOL deviceReadable;       // KXDAEMON_OVER_DEVICE: this user may read the device itself
} KXDRIVEFACTS;
// Fills `facts` for "X:". Reading size and free space runs off the calling
// thread with a time limit, every drive's at once; a drive that does not answer
// in time is not `responding`. FALSE with ERROR_FILE_NOT_FOUND (no such drive)
// or ERROR_NOT_READY (its mount has gone).
BOOL KxGetDriveFactsA(LPCSTR drive, KXDRIVEFACTS* facts);

// Whether a drive of `driveType` (as GetDriveTypeA) may be tested: fixed and
// removable drives, the ones the drive list offers and the privileged helper
// accepts. Sets no error.
BOOL KxIsTestableDriveType(UINT driveType);

// Which disk a drive is on, from sysfs and udev: each field its text, or "" where
// nothing says.
typedef struct KXDRIVEIDENTITY {
    char disk[64];            // the whole disk, e.g. sdb
    char partition[64];       // the drive's partition, e.g. sdb1
    char scsiAddress[64];     // host:channel:target:lun, e.g. 6:0:0:0
    char usbPort[64];         // the USB device's port path, e.g. 2-1
    char vendor[128];
    char model[128];
    char serial[128];
    char revision[64];
    char bus[32];             // usb, ata, nvme, mmc, virtio, loop, ...
    char usbId[16];           // vendor:product, e.g. 0781:5583
    char usbSpeed[32];        // e.g. 5000 Mb/s
    char usbDriver[32];       // uas or usb-storage
    char logicalSector[16];   // bytes
    char physicalSector[16];  // bytes
    char rotational[8];       // yes or no
    char cacheType[32];       // the disk's write-cache mode, e.g. write back
    char backingFile[4096];   // a loop device's file
    // Every device at the bottom of the drive's layers, in the order of their
    // names: one for a drive on one disk; several for a drive made of several
    // (a mirror, md RAID, an LV over two disks), whose first the fields above
    // describe. At most 16; a drive of more names its first 16.
    char layers[256];         // the layers above the disks, kernel names top first ("dm-1, md0"), or ""
    DWORD diskCount;          // how many of disks[] are filled
    struct KXDISKBENEATH {
        char disk[64];        // the whole disk, e.g. sdc
        char partition[64];   // the part of it the drive is made of, e.g. sdc1, or ""
        char scsiAddress[64];
        char usbPort[64];
        char vendor[128];
        char model[128];
        char serial[128];
    } disks[16];
} KXDRIVEIDENTITY;
// Fills `identity` for "X:"; FALSE with ERROR_FILE_NOT_FOUND or ERROR_NOT_READY
// as KxGetDriveFactsA. Never waits on the drive.
BOOL KxGetDriveIdentityA(LPCSTR drive, KXDRIVEIDENTITY* identity);

// Keeps drive `drive`'s letter ("X:") for the mount that has it now while the
// handle is open, as a test's own file calls keep it: after that mount has gone,
// the letter is given to no other mount until CloseHandle. Null with
// ERROR_FILE_NOT_FOUND when no mount has the letter now.
HANDLE KxHoldDriveLetterA(LPCSTR drive);

// The letter of the drive that holds `path` (a drive's root, "E:" or "E:\\", whose
// letter it is, upper-cased; or any path on this machine, a mount point or a
// file under one, symbolic links followed, as df does), or 0 with
// ERROR_PATH_NOT_FOUND (no such path) or ERROR_FILE_NOT_FOUND (on no lettered drive).
char KxGetDriveOfPathA(LPCSTR path);

// Why a drive's files cannot be tested unbuffered (a test file there is refused
// with ERROR_NOT_SUPPORTED):
#define KXUL_NONE 0              // nothing known keeps them from it (or no such drive)
#define KXUL_DEVICE_REFUSED 1    // a daemon over a device (KXDAEMON_OVER_DEVICE) whose device cannot be opened
#define KXUL_DATA_JOURNAL 2      // mounted with data=journal: every transfer goes through the cache
#define KXUL_CACHED_FILESYSTEM 3 // a filesystem that takes unbuffered transfers through the cache
// For "X:" or "X:\"; `deviceError` (may be null) receives the error of opening
// the device for KXUL_DEVICE_REFUSED.
DWORD KxGetUnbufferedLimitA(LPCSTR drive, LPDWORD deviceError);

// Why the privileged helper that makes a test file where only root may write (or
// opens a FUSE drive's disk) could not be had or failed, after GetTempFileNameA
// (or a transfer) failed on the calling thread:
#define KXHR_REFUSED 1          // authorization was refused
#define KXHR_NO_AGENT 2         // no authentication agent could ask for a password
#define KXHR_NO_PKEXEC 3        // polkit's pkexec is not installed
#define KXHR_NOT_INSTALLED 4    // the helper is not installed (detail: its path)
#define KXHR_NOT_STARTED 5      // it could not be started (detail: pkexec's first line, or "")
#define KXHR_NOT_YOURS 6        // it made the file, but the filesystem would not make it this user's
#define KXHR_NOT_ITS_FILE 7     // it named a file that is not its test file
#define KXHR_ENDED 8            // it has ended
#define KXHR_NO_ANSWER 9        // it ended without answering
#define KXHR_NOT_UNDERSTOOD 10  // its answer made no sense
#define KXHR_FAILED 11          // it could not do what it was asked (request)
#define KXHR_YOURS_ALREADY 12   // the drive is a FUSE filesystem this user mounted: no helper is needed
// What it was asked, for KXHR_FAILED.
#define KXHQ_MAKE 1   // make its test file
#define KXHQ_DELETE 2 // delete its test file
#define KXHQ_FLUSH 3  // write the drive's data out to its disk
#define KXHQ_EVICT 4  // empty the disk's cache
typedef struct KXHELPERREFUSAL {
    DWORD reason;       // KXHR_*
    DWORD request;      // KXHQ_*, for KXHR_FAILED
    char detail[1024];
} KXHELPERREFUSAL;
// TRUE and `refusal` filled, or FALSE with ERROR_FILE_NOT_FOUND when no helper
// was refused or failed on this thread since its last GetTempFileNameA.
BOOL KxGetHelperRefusal(KXHELPERREFUSAL* refusal);

// Where a drive-absolute path is for a person to find it: as KxGetNativePathA,
// and for a drive whose mount has gone, where it was and on which device.
typedef struct KXPATHLOCATION {
    char path[4096];    // "/media/ana/STICK/name"
    char device[1024];  // the mount's source, e.g. /dev/sdb1
    BOOL mounted;       // FALSE: the drive's mount has gone since
} KXPATHLOCATION;
// FALSE with the error of KxGetNativePathA.
BOOL KxGetPathLocationA(LPCSTR path, KXPATHLOCATION* location);

// ---- This machine ---------------------------------------------------------------------
// The local time now, ISO 8601 with its offset from UTC: "2026-12-15T14:03:27+01:00".
// Returns the characters stored, or 0 with ERROR_INSUFFICIENT_BUFFER.
DWORD KxFormatLocalTimeA(LPSTR buffer, DWORD size);
// The running kernel's release, e.g. "6.1.0-18-amd64". As KxFormatLocalTimeA.
DWORD KxGetKernelReleaseA(LPSTR buffer, DWORD size);

// ---- Power ---------------------------------------------------------------------------
// A power request for PowerSetRequest and PowerClearRequest, saying `why` (as
// Windows' REASON_CONTEXT does): "Testing drive E: (/media/ana/STICK)". Close it
// with CloseHandle.
HANDLE KxCreatePowerRequestA(LPCSTR why);

// ---- File calls under way ----------------------------------------------------------
#define KXFC_OPEN_TO_WRITE 1
#define KXFC_OPEN_TO_READ 2
#define KXFC_WRITE 3
#define KXFC_READ 4
#define KXFC_CLOSE 5
#define KXFC_DELETE 6
typedef struct KXFILECALL {
    DWORD call;               // KXFC_*
    DWORD bytes;              // of a write or read
    DWORD lastTransferBytes;  // of the calling thread's transfer before this call; 0: none yet
    DWORD serial;             // tells one call from the next
    DWORD milliseconds;       // under way for so long
    DWORD startTick;          // GetTickCount when it began
} KXFILECALL;
// The call on a file (not a standard stream) of drive `drive` ('A' to 'Z'; 0:
// of any) under way longest in this process, on any thread: TRUE and `call`
// filled, or FALSE when none is under way. For seeing a drive that has stopped
// answering, while another drive's test goes on; costs the calls nothing but a
// clock reading.
BOOL KxGetFileCallInProgress(char drive, KXFILECALL* call);

// ---- Transfers of files -------------------------------------------------------------
// The writes (or reads) of files (not standard streams) of one drive that
// succeeded since its last reset, on any thread; each drive is counted apart.
typedef struct KXTRANSFERSTATS {
    DWORD count;
    unsigned long long bytes;
    unsigned long long microseconds;  // all of them together
    DWORD minMicroseconds;            // of one transfer; 0 when none
    DWORD medianMicroseconds;
    DWORD p99Microseconds;
    DWORD maxMicroseconds;
} KXTRANSFERSTATS;
typedef struct KXTRANSFERSTATISTICS {
    KXTRANSFERSTATS writes;
    KXTRANSFERSTATS reads;
    DWORD unbufferedAlignment;  // bytes: the granularity found on the last unbuffered file; 0: none
} KXTRANSFERSTATISTICS;
// Starts counting drive `drive` ('A' to 'Z') anew.
void KxResetTransferStatistics(char drive);
// What was counted on `drive` since its reset. FALSE with ERROR_INVALID_PARAMETER for null.
BOOL KxGetTransferStatistics(char drive, KXTRANSFERSTATISTICS* statistics);
// Each write (or read) since the reset, in order, failed ones too.
typedef struct KXTRANSFERTIME {
    DWORD startTick;     // GetTickCount when it began
    DWORD microseconds;  // how long it took
    BOOL failed;         // it ended in an error
} KXTRANSFERTIME;
// Stores up to `count` of drive `drive`'s writes' (`writes` TRUE) or reads'
// times; returns how many there are.
DWORD KxGetTransferTimes(char drive, BOOL writes, KXTRANSFERTIME* times, DWORD count);

// ---- Report files ------------------------------------------------------------------
// Makes a file for a test's report and returns a handle for WriteFile and
// CloseHandle. With `path`, that file (made, or emptied if it is there; a device
// or FIFO is refused with ERROR_INVALID_PARAMETER); else a new file `name` (a
// plain name) in $XDG_STATE_HOME/kelvory/reports (~/.local/state/...), made with
// its directories, with _2, _3, ... before the extension if the name is taken.
// `created` receives the file's path (on failure, what could not be made: the
// file or the folder). WriteFile on the handle never waits: the
// bytes are queued and a thread of the layer's writes each piece and flushes it
// to the disk, in order; CloseHandle lets the thread finish and close the file.
// INVALID_HANDLE_VALUE with the error of the failed mkdir or open.
HANDLE KxCreateReportFileA(LPCSTR path, LPCSTR name, LPSTR created, DWORD size);

// Waits until everything written to such a file so far is on the disk:
// ERROR_SUCCESS, WAIT_TIMEOUT, or the error that stopped the writing (such as
// ERROR_DISK_FULL); later writes are then refused with it.
DWORD KxWaitForFileWrites(HANDLE file, DWORD milliseconds);

// ---- The kernel's log ---------------------------------------------------------------
typedef struct KXKERNELMESSAGE {
    DWORD tick;  // when the kernel logged it, as a GetTickCount value
    char text[1024];
} KXKERNELMESSAGE;
// Where the kernel's log is read from, or why it cannot be.
#define KXKL_NONE 0
#define KXKL_KMSG 1     // /dev/kmsg
#define KXKL_JOURNAL 2  // the kernel's messages in the system's journal
typedef struct KXKERNELLOGSOURCE {
    DWORD source;       // KXKL_*
    DWORD kmsgError;    // KXKL_NONE: the Win32 code /dev/kmsg was refused with
    BOOL restricted;    // KXKL_NONE: only root may read the kernel's log here (kernel.dmesg_restrict is 1)
} KXKERNELLOGSOURCE;
// Opens the kernel's log with the messages logged since `sinceTick` (a
// GetTickCount value; what the kernel still holds of them): /dev/kmsg if this
// process may read it, else the kernel's messages in the system's journal;
// `source` (may be null) says which. When neither can be read:
// INVALID_HANDLE_VALUE with ERROR_ACCESS_DENIED, and `source` says why. Close it
// with CloseHandle.
HANDLE KxOpenKernelLog(DWORD sinceTick, KXKERNELLOGSOURCE* source);
// The next message, waiting up to `milliseconds` for one: TRUE, or FALSE with
// WAIT_TIMEOUT when none came, or the error of the read.
BOOL KxReadKernelLogA(HANDLE log, KXKERNELMESSAGE* message, DWORD milliseconds);

// ---- Private window messages ---------------------------------------------------------
// Win32 keeps messages above 0xFFFF for the system; our layer is the system here,
// so its private messages live there and can meet no message of the program's.
#define KX_FIRST_PRIVATE_MESSAGE 0x00010000u

// A list box line's tooltip and accessible description (wParam = index, lParam = LPCSTR).
#define KXLB_SETITEMTIP (KX_FIRST_PRIVATE_MESSAGE + 1)
// The list box's own tooltip and accessible description (wParam = 0, lParam =
// LPCSTR, "" for none). Any thread may send it without waiting for the window.
#define KXLB_SETTIP (KX_FIRST_PRIVATE_MESSAGE + 3)
