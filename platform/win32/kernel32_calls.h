// The kernel32 (and advapi32) calls and constants the program uses: files, drives,
// threads and waits, memory; implemented in platform/kernel32 on POSIX.
#pragma once

#include "platform/win32/base_types.h"
#include "platform/win32/error_codes.h"

// ---- Files ---------------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u

// ---- Drives --------------------------------------------------------------------
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// ---- Threads and waiting -------------------------------------------------------
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define CREATE_SUSPENDED 0x00000004u
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2

// ---- KERNEL32 ----------------------------------------------------------------------
DWORD GetLastError();
void SetLastError(DWORD code);
DWORD GetTickCount();

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
// Moves a file's position; FILE_BEGIN only here. An unbuffered file's new
// position must be a sector multiple for its next transfer, as on Windows.
#define FILE_BEGIN 0u
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileA(LPCSTR fileName);
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);

UINT GetDriveTypeA(LPCSTR rootPathName);
// The size and free space of the drive that holds `directory` ("X:\\"), asked of
// its filesystem now, on the calling thread: any out pointer may be null.
BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeBytesForCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes);
// A bit for each lettered drive there now: bit 0 for A:, bit 2 for C:, ...
DWORD GetLogicalDrives(void);

// The process's standard streams (0, 1, 2); closing such a handle leaves the stream open.
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
HANDLE GetStdHandle(DWORD stdHandle);
#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u  // a terminal
#define FILE_TYPE_PIPE 0x0003u
DWORD GetFileType(HANDLE file);
// Succeeds only for a terminal (a console, on Windows); the mode is 0 here.
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, size_t stackSize,
                    LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Waits for a thread to end or an event to be set.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits for any (or, with waitAll, every) one of `count` threads and events:
// WAIT_OBJECT_0 + the index of the first that is signaled, WAIT_TIMEOUT, or
// WAIT_FAILED (ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER).
#define MAXIMUM_WAIT_OBJECTS 64
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// Unnamed events only.
HANDLE CreateEventA(LPVOID attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
void Sleep(DWORD milliseconds);

// A lock that one thread may take again while it holds it. The layer keeps the
// lock itself; the structure only names it.
typedef struct _RTL_CRITICAL_SECTION {
    void* lock;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
// Atomic, with full barriers: the value before.
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
// Power requests (made with KxCreatePowerRequestA, closed with CloseHandle):
// while PowerRequestSystemRequired is set, the machine does not sleep.
typedef enum _POWER_REQUEST_TYPE {
    PowerRequestDisplayRequired,
    PowerRequestSystemRequired,
    PowerRequestAwayModeRequired,
    PowerRequestExecutionRequired,
} POWER_REQUEST_TYPE;
BOOL PowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type);
BOOL PowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type);

// Ctrl+C at the terminal (CTRL_C_EVENT) and SIGTERM (CTRL_CLOSE_EVENT): the
// routines added are called, last added first, on a thread of their own, until
// one returns TRUE; if none does, the process ends as the signal ends it
// (deleting its test files first).
#define CTRL_C_EVENT 0u
#define CTRL_CLOSE_EVENT 2u
typedef BOOL (*PHANDLER_ROUTINE)(DWORD ctrlType);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add);

// bcrypt: `size` random bytes from the system's generator (the algorithm handle
// must be null, with BCRYPT_USE_SYSTEM_PREFERRED_RNG): 0 (STATUS_SUCCESS), or an NTSTATUS.
#define BCRYPT_USE_SYSTEM_PREFERRED_RNG 0x00000002u
#define STATUS_SUCCESS 0
#define STATUS_INVALID_PARAMETER ((LONG)0xC000000Du)
#define STATUS_UNSUCCESSFUL ((LONG)0xC0000001u)
LONG BCryptGenRandom(HANDLE algorithm, BYTE* buffer, DWORD size, DWORD flags);

// advapi32: the name of the user the process runs as; *size in: the buffer's
// size, out: the characters with the NUL (or the size needed, with
// ERROR_INSUFFICIENT_BUFFER).
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);

// The command line, as the C runtime keeps it: __argv[0] is the program.
extern int __argc;
extern char** __argv;

// ---- Memory ------------------------------------------------------------------------
#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_RELEASE 0x00008000u
#define PAGE_READWRITE 0x04u
// Movable memory, for the clipboard.
typedef HANDLE HGLOBAL;
#define GMEM_MOVEABLE 0x0002u
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success
// Page-aligned, zero-filled memory, as unbuffered I/O needs.
LPVOID VirtualAlloc(LPVOID address, size_t size, DWORD allocationType, DWORD protect);
BOOL VirtualFree(LPVOID address, size_t size, DWORD freeType);
