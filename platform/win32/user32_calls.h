// The user32 (and shell32) calls and constants the program uses: windows,
// messages, controls, boxes, menus; implemented in platform/user32 on Qt.
#pragma once

#include "platform/win32/base_types.h"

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
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
// The line at a client point (lParam = MAKELPARAM(x, y)): the nearest line in
// the low word, and 1 in the high word when the point is on no line.
#define LB_ITEMFROMPOINT 0x01A9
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
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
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
// lParam = the screen point, MAKELPARAM(x, y); from the keyboard, the Menu key
// or Shift+F10, both coordinates are -1).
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
