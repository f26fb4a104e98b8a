// A test that ends while the user works in another window says so on the
// desktop: the verdict and the drive, as a notification.
#include <cstring>

#include "engine/drive_words.h"
#include "report/run_result.h"
#include "ui/main_dialog.h"

namespace {

void CopyText(char* to, size_t size, LPCSTR from) {
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

}  // namespace

void CWriteVerifyDlg::NoticeTestEnd(char driveLetter, CRunResult::Verdict verdict) {
    if (GetForegroundWindow() == m_hWnd) return;  // the user sees the verdict in the list
    NOTIFYICONDATAA notice{};
    notice.cbSize = sizeof notice;
    notice.hWnd = m_hWnd;
    notice.uFlags = NIF_INFO;
    notice.dwInfoFlags = verdict == CRunResult::kNoFailures ? NIIF_INFO : NIIF_ERROR;
    const CVerdictWords& words = WordsOfVerdict(verdict);
    CopyText(notice.szInfoTitle, sizeof notice.szInfoTitle, words.noticeTitle);
    CString text;
    text.Format("The test of %s %s.", static_cast<LPCSTR>(DescribeDrive(driveLetter)), words.noticeEnd);
    CopyText(notice.szInfo, sizeof notice.szInfo, text);
    Shell_NotifyIconA(NIM_ADD, &notice);
}
