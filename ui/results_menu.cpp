// The results list's context menu: Copy (the selected line, as Ctrl+C does),
// Copy All, and Open Report and Open Chart in the desktop's viewer.
#include <cstring>

#include "engine/error_code_text.h"
#include "ui/list_menu_point.h"
#include "ui/main_dialog.h"

namespace {

// Puts `text` on the clipboard; FALSE if the clipboard would not take it.
BOOL CopyToClipboard(HWND owner, const CString& text) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(text.GetLength()) + 1);
    if (!memory) return FALSE;
    std::memcpy(GlobalLock(memory), static_cast<LPCSTR>(text), static_cast<size_t>(text.GetLength()) + 1);
    GlobalUnlock(memory);
    if (!OpenClipboard(owner)) {
        GlobalFree(memory);
        return FALSE;
    }
    EmptyClipboard();
    const BOOL taken = SetClipboardData(CF_TEXT, memory) != nullptr;
    if (!taken) GlobalFree(memory);
    CloseClipboard();
    return taken;
}

}  // namespace

void CWriteVerifyDlg::ShowResultsMenu(LPARAM where) {
    HMENU menu = CreatePopupMenu();
    const BOOL selected = m_resultList.GetCurSel() != LB_ERR;
    AppendMenuA(menu, MF_STRING | (selected ? MF_ENABLED : MF_GRAYED), ID_RESULTS_COPY, "&Copy\tCtrl+C");
    AppendMenuA(menu, MF_STRING | (m_resultList.GetCount() > 0 ? MF_ENABLED : MF_GRAYED), ID_RESULTS_COPY_ALL,
                "Copy &All");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | (ReportPath().empty() ? MF_GRAYED : MF_ENABLED), ID_RESULTS_OPEN_REPORT,
                "Open &Report");
    // The chart is made once the report is finished.
    const std::string chart = CTestReport::ChartOf(ReportPath());
    AppendMenuA(menu, MF_STRING | (chart.empty() ? MF_GRAYED : MF_ENABLED), ID_RESULTS_OPEN_CHART, "Open C&hart");
    const POINT at = MenuPoint(m_resultList, where);
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
        case ID_RESULTS_COPY: CopySelectedResult(); break;
        case ID_RESULTS_COPY_ALL: CopyAllResults(); break;
        case ID_RESULTS_OPEN_REPORT: OpenReport(); break;
        case ID_RESULTS_OPEN_CHART: OpenChart(); break;
        default: break;
    }
}

void CWriteVerifyDlg::CopySelectedResult() {
    const int selected = m_resultList.GetCurSel();
    if (selected == LB_ERR) return;
    CString line;
    m_resultList.GetText(selected, line);
    CopyToClipboard(m_hWnd, line);
}

// The lines as the list shows them, one a line, as a report or bug tracker takes them.
void CWriteVerifyDlg::CopyAllResults() {
    CString all;
    for (int i = 0; i < m_resultList.GetCount(); ++i) {
        CString line;
        m_resultList.GetText(i, line);
        all += line;
        all += "\n";
    }
    CopyToClipboard(m_hWnd, all);
}

// The running test's report while there is one, else the last test's.
std::string CWriteVerifyDlg::ReportPath() { return m_pReport ? m_pReport->Path() : m_reportPath; }

void CWriteVerifyDlg::OpenReport() { OpenInViewer(ReportPath(), "report"); }

void CWriteVerifyDlg::OpenChart() { OpenInViewer(CTestReport::ChartOf(ReportPath()), "chart"); }

void CWriteVerifyDlg::OpenInViewer(const std::string& path, LPCSTR what) {
    const auto result = reinterpret_cast<intptr_t>(
        ShellExecuteA(m_hWnd, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return;
    const std::string error = ErrorCodeText(GetLastError());
    CString text;
    text.Format("The %s %s could not be opened (error %s).", what, path.c_str(), error.c_str());
    AfxMessageBox(text, MB_ICONERROR);
}
