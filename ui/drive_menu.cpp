// The drive list's context menu: Run Test, as the button does it, and Fill and
// Verify; both greyed while either runs. A right click picks its line first.
#include "ui/list_menu_point.h"
#include "ui/main_dialog.h"

namespace {

constexpr char kFillItem[] = "&Fill and Verify\xE2\x80\xA6";  // "…"

}  // namespace

void CWriteVerifyDlg::ShowDriveMenu(LPARAM where) {
    if (!AskedFromKeyboard(where) && !SelectLineAt(m_driveList, where)) return;  // not on a drive's line
    HMENU menu = CreatePopupMenu();
    const UINT state = m_pTestThread ? MF_GRAYED : MF_ENABLED;
    AppendMenuA(menu, MF_STRING | state, ID_DRIVES_RUN_TEST, "&Run Test");
    AppendMenuA(menu, MF_STRING | state, ID_DRIVES_FILL_AND_VERIFY, kFillItem);
    const POINT at = MenuPoint(m_driveList, where);
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr));
    DestroyMenu(menu);
    if (chosen == ID_DRIVES_RUN_TEST) OnRunTest();
    if (chosen == ID_DRIVES_FILL_AND_VERIFY) OnFillAndVerify();
}
