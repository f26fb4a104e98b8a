// A test that ends while the user works in another window says so on the
// desktop: the verdict and the drive, as a notification.
#include <cstring>

#include "engine/drive_words.h"
#include "ui/main_dialog.h"

namespace {

constexpr char kPassed[] = "*** TEST COMPLETE - NO FAILURES DETECTED ***";
constexpr char kFailed[] = "*** TEST COMPLETE - !!!FAILURES!!! DETECTED ***";

void CopyText(char* to, size_t size, LPCSTR from) {
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

}  // namespace

void CWriteVerifyDlg::NoticeTestEnd(char driveLetter) {
    if (GetForegroundWindow() == m_hWnd) return;  // the user sees the verdict in the list
    const int count = m_resultList.GetCount();
    CString last;
    if (count > 0) m_resultList.GetText(count - 1, last);
    NOTIFYICONDATAA notice{};
    notice.cbSize = sizeof notice;
    notice.hWnd = m_hWnd;
    notice.uFlags = NIF_INFO;
    notice.dwInfoFlags = last == kPassed ? NIIF_INFO : NIIF_ERROR;
    const CString drive = DescribeDrive(driveLetter);
    CString text;
    if (last == kPassed || last == kFailed) {
        CopyText(notice.szInfoTitle, sizeof notice.szInfoTitle,
                 last == kPassed ? "No failures detected" : "Failures detected");
        text.Format("The test of %s has ended.", static_cast<LPCSTR>(drive));
    } else {
        CopyText(notice.szInfoTitle, sizeof notice.szInfoTitle, "The test could not start");
        text.Format("The test of %s could not start.", static_cast<LPCSTR>(drive));
    }
    CopyText(notice.szInfo, sizeof notice.szInfo, text);
    Shell_NotifyIconA(NIM_ADD, &notice);
}
