// CListBox: the list box messages as member functions.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/afx/cwnd.h"

// Each method sends one message to the attached window and keeps no copy of the items, so an index
// is valid just until the list changes: deleting a string moves the later ones up by one.
class CListBox : public CWnd {
public:
    int AddString(LPCSTR text) { return Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    int DeleteString(UINT index) { return Send(LB_DELETESTRING, index, 0); }
    void ResetContent() { Send(LB_RESETCONTENT, 0, 0); }
    int GetCount() { return Send(LB_GETCOUNT, 0, 0); }
    int SetTopIndex(int index) { return Send(LB_SETTOPINDEX, static_cast<WPARAM>(index), 0); }
    int GetCurSel() { return Send(LB_GETCURSEL, 0, 0); }
    int SetCurSel(int index) { return Send(LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
    // Bypasses Send, whose int result would cut off the upper half of a 64-bit value such as a
    // pointer.
    DWORD_PTR GetItemData(int index) { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index), 0)); }
    int SetItemData(int index, DWORD_PTR data) { return Send(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)); }
    void GetText(int index, CString& text);

private:
    // An int is wide enough for indexes, counts and the negative LB_ERR.
    int Send(UINT message, WPARAM wParam, LPARAM lParam) { return static_cast<int>(SendMessage(message, wParam, lParam)); }
};
