// Where a list's context menu opens, and the line a right click is on.
#pragma once

#include "platform/afx/afxwin.h"

// The menu was asked for from the keyboard (the Menu key, Shift+F10), not at the pointer.
BOOL AskedFromKeyboard(LPARAM where);

// The screen point to open the menu at: the pointer's, or, from the keyboard,
// under the selected line (the list's corner when none is).
POINT MenuPoint(CListBox& list, LPARAM where);

// Selects the line under the pointer at `where` (screen); FALSE if it is on no line.
BOOL SelectLineAt(CListBox& list, LPARAM where);
