// CreateWindowExA and DestroyWindow for the one kind of window made at run time:
// a message-only list box, for a program run without a display.
#include <cstring>
#include <strings.h>

#include "platform/user32/message_only_list_box.h"

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR, DWORD, int, int, int, int, HWND parent, HMENU menu,
                     HINSTANCE, LPVOID) {
    if (!className || strcasecmp(className, "LISTBOX") != 0) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent != HWND_MESSAGE) {  // windows with a view come from dialog templates
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return new kelvory::platform::MessageOnlyListBox(static_cast<int>(reinterpret_cast<intptr_t>(menu)));
}

BOOL DestroyWindow(HWND window) {
    auto* listBox = dynamic_cast<kelvory::platform::MessageOnlyListBox*>(IsWindow(window) ? window : nullptr);
    if (!listBox) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    delete listBox;
    return TRUE;
}
