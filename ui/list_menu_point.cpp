/*
 * Converts between a context-menu request's packed screen point and the list's client coordinates,
 * to place the menu or select a line.
 */
#include "ui/list_menu_point.h"

// Both must be -1: a pointer at (-1, 5), left of the primary monitor, still counts.
BOOL AskedFromKeyboard(LPARAM where) { return GET_X_LPARAM(where) == -1 && GET_Y_LPARAM(where) == -1; }

POINT MenuPoint(CListBox& list, LPARAM where) {
    if (!AskedFromKeyboard(where)) return POINT{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    POINT at{0, 0};
    RECT line{};
    const int selected = list.GetCurSel();
    if (selected != LB_ERR &&
        list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&line)) != LB_ERR) {
        at = POINT{line.left, line.bottom};
    }
    // The 0,0 fallback is in client coordinates too.
    ClientToScreen(list.m_hWnd, &at);
    return at;
}

BOOL SelectLineAt(CListBox& list, LPARAM where) {
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    if (!ScreenToClient(list.m_hWnd, &at)) return FALSE;
    const LRESULT found = list.SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
    // Nonzero means off the lines, so the index in the low word is not used.
    if (HIWORD(found) != 0) return FALSE;
    list.SetCurSel(LOWORD(found));
    return TRUE;
}
