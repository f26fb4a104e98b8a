// Kelvory's own extensions to the layer: what a Linux user needs and Win32 has
// no call for. They are not Win32 calls, so they carry the Kx prefix.
#pragma once

#include "platform/win32.h"

// ---- Drives ------------------------------------------------------------------------
// For a drive "X:", writes one line that says what the letter stands for on this
// machine: mount point, device, filesystem, bus, label, size and free space, and
// whether this user can write there. Reading size and free space runs off the
// calling thread with a time limit; a drive that does not answer in time is
// described as "not responding". Returns the characters stored (without the NUL),
// or 0 with ERROR_FILE_NOT_FOUND, ERROR_NOT_READY (its mount has gone) or
// ERROR_INSUFFICIENT_BUFFER.
DWORD KxGetDriveDescriptionA(LPCSTR drive, LPSTR buffer, DWORD size);

// For a drive-absolute path ("X:\name"), writes where it really is on this machine
// ("/media/ana/stick/name"). Returns the characters stored, or 0 with the error
// a file call on the path would give, or ERROR_INSUFFICIENT_BUFFER.
DWORD KxGetNativePathA(LPCSTR path, LPSTR buffer, DWORD size);

// What a drive letter stands for, as fields (what KxGetDriveDescriptionA says in words).
typedef struct KXDRIVEFACTS {
    UINT driveType;            // as GetDriveTypeA
    char mountPoint[4096];
    char device[1024];         // the mount's source, e.g. /dev/sdb1
    char fileSystem[64];
    char bus[32];              // "usb", "ata", ... or ""
    char label[256];           // or ""
    BOOL responding;           // FALSE: size, free space and writability did not come in time
    BOOL sizeKnown;
    unsigned long long size;      // bytes
    unsigned long long available; // bytes this user may still write
    char sizeText[32];            // "15.9 GB": decimal units, as desktops show disk sizes; or ""
    char availableText[32];
    BOOL readOnly;
    BOOL writable;             // this user may make a file in its root
} KXDRIVEFACTS;
// Fills `facts` for "X:" (reading space with the same time limit as the
// description). FALSE with ERROR_FILE_NOT_FOUND or ERROR_NOT_READY as
// KxGetDriveDescriptionA.
BOOL KxGetDriveFactsA(LPCSTR drive, KXDRIVEFACTS* facts);

// Which disk a drive is on, from sysfs: each field its text, or "unknown".
typedef struct KXDRIVEIDENTITY {
    char disk[64];            // the whole disk, e.g. sdb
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
} KXDRIVEIDENTITY;
// Fills `identity` for "X:"; FALSE with ERROR_FILE_NOT_FOUND or ERROR_NOT_READY
// as KxGetDriveDescriptionA. Never waits on the drive.
BOOL KxGetDriveIdentityA(LPCSTR drive, KXDRIVEIDENTITY* identity);

// The letter of the drive that holds `path` (any path on this machine, a mount
// point or a file under one; symbolic links followed, as df does), or 0 with
// ERROR_PATH_NOT_FOUND (no such path) or ERROR_FILE_NOT_FOUND (on no lettered drive).
char KxGetDriveOfPathA(LPCSTR path);

// For a drive "X:" whose files cannot be tested unbuffered (a test file there is
// refused with ERROR_NOT_SUPPORTED), writes why and what the user can do, in
// sentences: "The drive's filesystem (fuseblk) ... Run Kelvory as root, or ...".
// Returns the characters stored, or 0 with ERROR_FILE_NOT_FOUND (no such drive,
// or nothing known to keep it from being tested) or ERROR_INSUFFICIENT_BUFFER.
DWORD KxGetUnbufferedLimitA(LPCSTR drive, LPSTR buffer, DWORD size);

// For a drive-absolute path, writes where it is for a person to find it: as
// KxGetNativePathA, and for a drive whose mount has gone, where it was:
// "/media/ana/STICK/name, on /dev/sdb1, no longer mounted". Returns the
// characters stored, or 0 with the error of KxGetNativePathA.
DWORD KxDescribeLocationA(LPCSTR path, LPSTR buffer, DWORD size);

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
} KXFILECALL;
// The call on a file (not a standard stream) under way longest in this process,
// on any thread: TRUE and `call` filled, or FALSE when none is under way. For
// seeing a drive that has stopped answering; costs the calls nothing but a clock
// reading.
BOOL KxGetFileCallInProgress(KXFILECALL* call);

// ---- Private window messages ---------------------------------------------------------
// Win32 keeps messages above 0xFFFF for the system; our layer is the system here,
// so its private messages live there and can meet no message of the program's.
#define KX_FIRST_PRIVATE_MESSAGE 0x00010000u

// A list box line's tooltip and accessible description (wParam = index, lParam = LPCSTR).
#define KXLB_SETITEMTIP (KX_FIRST_PRIVATE_MESSAGE + 1)
