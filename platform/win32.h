// The subset of the Win32 API that Kelvory uses, provided on Linux by this layer.
// Types and constants carry the values Win32 gives them; every function declared
// here is implemented in platform/kernel32 (POSIX) or platform/user32 (Qt).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types -------------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef char TCHAR;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCTSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef void* HANDLE;

// Window, icon, cursor, device-context and module handles are distinct opaque types.
struct HWND__;
typedef HWND__* HWND;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HDC__;
typedef HDC__* HDC;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

#define WINAPI  // the calling convention: the one there is, here
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

#define LOWORD(l) (static_cast<WORD>(static_cast<uintptr_t>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<uintptr_t>(l) >> 16) & 0xffff))
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define MAKELPARAM(lo, hi) (static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
// Signed: a point on a screen left of or above the primary one is negative.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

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

// ---- Error codes ---------------------------------------------------------------
#define ERROR_SUCCESS 0x00u
#define ERROR_FILE_NOT_FOUND 0x02u
#define ERROR_PATH_NOT_FOUND 0x03u
#define ERROR_TOO_MANY_OPEN_FILES 0x04u
#define ERROR_ACCESS_DENIED 0x05u
#define ERROR_INVALID_HANDLE 0x06u
#define ERROR_NOT_ENOUGH_MEMORY 0x08u
#define ERROR_INVALID_DATA 0x0Du
#define ERROR_WRITE_PROTECT 0x13u
#define ERROR_NOT_READY 0x15u
#define ERROR_CRC 0x17u
#define ERROR_GEN_FAILURE 0x1Fu
#define ERROR_NOT_SUPPORTED 0x32u
#define ERROR_DEV_NOT_EXIST 0x37u
#define ERROR_FILE_EXISTS 0x50u
#define ERROR_ALREADY_ASSIGNED 0x55u
#define ERROR_INVALID_PARAMETER 0x57u
#define ERROR_DISK_FULL 0x70u
#define ERROR_INSUFFICIENT_BUFFER 0x7Au
#define ERROR_SEM_TIMEOUT 0x79u
#define ERROR_BUSY 0xAAu
#define ERROR_ALREADY_EXISTS 0xB7u
#define ERROR_FILENAME_EXCED_RANGE 0xCEu
#define ERROR_FILE_TOO_LARGE 0xDFu
#define ERROR_IO_DEVICE 0x45Du
#define ERROR_DEVICE_NOT_CONNECTED 0x48Fu
#define ERROR_FILE_CORRUPT 0x570u
#define ERROR_FILE_INVALID 0x3EEu
#define ERROR_DISK_QUOTA_EXCEEDED 0x50Fu
#define ERROR_INVALID_OWNER 0x51Bu
#define ERROR_INVALID_WINDOW_HANDLE 0x578u
#define ERROR_INVALID_MENU_HANDLE 0x579u
#define ERROR_NO_ASSOCIATION 0x483u
#define ERROR_CANNOT_FIND_WND_CLASS 0x57Fu
#define ERROR_RESOURCE_NAME_NOT_FOUND 0x716u
#define ERROR_CANT_RESOLVE_FILENAME 0x781u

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

// ---- Window messages -----------------------------------------------------------
#define WM_NULL 0x0000
#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_ERASEBKGND 0x0014
#define WM_ICONERASEBKGND 0x0027
#define WM_QUERYDRAGICON 0x0037
#define WM_SETICON 0x0080
#define WM_HELP 0x0053
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_USER 0x0400

#define ICON_SMALL 0
#define ICON_BIG 1

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// Button notifications and ids of standard dialog commands.
#define BN_CLICKED 0
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// ---- List boxes ----------------------------------------------------------------
#define LB_ADDSTRING 0x0180
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

// ---- Message boxes -------------------------------------------------------------
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define MB_DEFMASK 0x00000F00u

// ---- Window and control styles (dialog templates) ------------------------------
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_EX_APPWINDOW 0x00040000u
#define DS_MODALFRAME 0x00000080u
#define DS_SETFONT 0x00000040u
#define DS_FIXEDSYS 0x00000008u
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define LBS_NOTIFY 0x00000001u
#define LBS_SORT 0x00000002u
#define LBS_NOINTEGRALHEIGHT 0x00000100u
#define SS_LEFT 0x00000000u
#define SS_ETCHEDHORZ 0x00000010u

// ---- System metrics, cursors -------------------------------------------------------
#define SM_CXICON 11
#define SM_CYICON 12
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_WAIT MAKEINTRESOURCEA(32514)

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
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileA(LPCSTR fileName);
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);

UINT GetDriveTypeA(LPCSTR rootPathName);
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

// Ctrl+C at the terminal: the routines added are called, last added first, on a
// thread of their own, until one returns TRUE; if none does, the process ends as
// Ctrl+C ends it (deleting its test files first).
#define CTRL_C_EVENT 0u
typedef BOOL (*PHANDLER_ROUTINE)(DWORD ctrlType);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add);

// advapi32: the name of the user the process runs as; *size in: the buffer's
// size, out: the characters with the NUL (or the size needed, with
// ERROR_INSUFFICIENT_BUFFER).
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);

// The command line, as the C runtime keeps it: __argv[0] is the program.
extern int __argc;
extern char** __argv;

// ---- USER32 ------------------------------------------------------------------------
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// Waits for a posted message for `window` (any of this program's if null) in
// [filterMin, filterMax] (all if both 0), handling messages other threads send
// meanwhile. FALSE when the message is WM_QUIT.
#define WM_QUIT 0x0012u
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsWindow(HWND window);
HWND GetDlgItem(HWND dialog, int id);
BOOL IsIconic(HWND window);
// The window the user works in now, if it is one of this program's; else null.
HWND GetForegroundWindow();
BOOL GetClientRect(HWND window, LPRECT rect);
int GetSystemMetrics(int index);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
HCURSOR SetCursor(HCURSOR cursor);
HICON LoadIconA(HINSTANCE instance, LPCSTR iconName);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Windows that only receive messages: a parent of HWND_MESSAGE. The layer makes
// "LISTBOX" ones, a list box with no view, for programs run without a display.
typedef struct HMENU__* HMENU;
#define HWND_MESSAGE ((HWND)(intptr_t)-3)
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);

// Drives that come and go. Every top-level window is sent WM_DEVICECHANGE:
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE with a DEV_BROADCAST_VOLUME whose
// unit mask has a bit for each letter (bit 0 for A:), or DBT_DEVNODES_CHANGED
// (lParam 0) when a drive changed in place (it went read-only). A message-only
// window registered with RegisterDeviceNotificationA for DBT_DEVTYP_VOLUME is
// posted WM_DEVICECHANGE with DBT_DEVNODES_CHANGED on every change, to take with
// GetMessageA and compare GetLogicalDrives.
#define WM_DEVICECHANGE 0x0219u
#define DBT_DEVNODES_CHANGED 0x0007u
#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u
#define DBT_DEVTYP_VOLUME 0x00000002u
typedef struct _DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
} DEV_BROADCAST_HDR, *PDEV_BROADCAST_HDR;
typedef struct _DEV_BROADCAST_VOLUME {
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DWORD dbcv_unitmask;
    WORD dbcv_flags;
} DEV_BROADCAST_VOLUME, *PDEV_BROADCAST_VOLUME;
typedef void* HDEVNOTIFY;
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000u
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

// Events of the windows' accessible objects. A list box tells EVENT_OBJECT_CREATE
// (idChild = the new line's index + 1) and EVENT_OBJECT_DESTROY (the deleted
// line's) for OBJID_CLIENT, and EVENT_OBJECT_REORDER (CHILDID_SELF) when it is
// emptied, after the change has taken effect. Only WINEVENT_INCONTEXT hooks of
// this process are supported: the procedure runs on the thread that made the
// change, at once, and may send the window messages. UnhookWinEvent returns
// once no call of the procedure is under way.
struct HWINEVENTHOOK__;
typedef HWINEVENTHOOK__* HWINEVENTHOOK;
typedef struct HINSTANCE__* HMODULE;
#define CALLBACK
typedef void (*WINEVENTPROC)(HWINEVENTHOOK hook, DWORD event, HWND window, LONG idObject, LONG idChild,
                             DWORD eventThread, DWORD eventTime);
#define EVENT_OBJECT_CREATE 0x8000u
#define EVENT_OBJECT_DESTROY 0x8001u
#define EVENT_OBJECT_REORDER 0x8004u
#define OBJID_CLIENT ((LONG)0xFFFFFFFC)
#define CHILDID_SELF 0
#define WINEVENT_OUTOFCONTEXT 0x0000u
#define WINEVENT_INCONTEXT 0x0004u
HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC proc, DWORD process,
                              DWORD thread, DWORD flags);
BOOL UnhookWinEvent(HWINEVENTHOOK hook);
void NotifyWinEvent(DWORD event, HWND window, LONG idObject, LONG idChild);
DWORD GetCurrentProcessId(void);

BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);

// A control asks its parent for a context menu (wParam = the control's HWND,
// lParam = the screen point, MAKELPARAM(x, y)).
#define WM_CONTEXTMENU 0x007Bu
#define MF_STRING 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_SEPARATOR 0x00000800u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_RETURNCMD 0x0100u
HMENU CreatePopupMenu();
// `text` may name an accelerator after a tab ("&Copy\tCtrl+C").
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
// Shows the menu at a screen point and, with TPM_RETURNCMD (the only way the
// layer supports), returns the chosen item's id, or 0 when none was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL DestroyMenu(HMENU menu);

// The clipboard: text only (CF_TEXT, in the layer's code page, UTF-8).
#define CF_TEXT 1u
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// Takes `data` (from GlobalAlloc); the clipboard owns it afterwards.
HANDLE SetClipboardData(UINT format, HANDLE data);
BOOL CloseClipboard();

// shell32: a notification icon's balloon, shown as a desktop notification (with
// the program's desktop entry and icon) where the desktop has a notification
// service. NIM_ADD or NIM_MODIFY with NIF_INFO shows szInfoTitle and szInfo;
// nothing else is supported. Returns FALSE when there is no service to show it.
#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u
#define NIF_INFO 0x00000010u
#define NIIF_INFO 0x00000001u
#define NIIF_ERROR 0x00000003u
typedef struct _NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    char szInfo[256];
    char szInfoTitle[64];
    DWORD dwInfoFlags;
} NOTIFYICONDATAA, *PNOTIFYICONDATAA;
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);

// shell32: opens a file in the desktop's program for it. Returns a value above 32
// on success; SE_ERR_NOASSOC when nothing could open it.
#define SW_SHOWNORMAL 1
#define SE_ERR_NOASSOC 31
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
#define HELP_CONTEXT 0x0001u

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
