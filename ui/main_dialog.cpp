#include "ui/main_dialog.h"

#include "engine/drive_facts_text.h"
#include "platform/kxservices.h"

BEGIN_MESSAGE_MAP(CWriteVerifyDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDOK, &CWriteVerifyDlg::OnRunTest)
    ON_MESSAGE(WM_TEST_DONE, &CWriteVerifyDlg::OnTestDone)
    ON_MESSAGE(WM_CONTEXTMENU, &CWriteVerifyDlg::OnContextMenu)
    ON_WM_DEVICECHANGE()
END_MESSAGE_MAP()

CWriteVerifyDlg::CWriteVerifyDlg(CWnd* pParent)
    : CDialog(IDD_MAIN_DIALOG, pParent),
      m_hIcon(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_APP_ICON))),
      m_pTestThread(nullptr),
      m_pReport(nullptr),
      m_pFill(nullptr),
      m_hPowerRequest(nullptr) {}

void CWriteVerifyDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DRIVE_LIST, m_driveList);
    DDX_Control(pDX, IDC_RESULT_LIST, m_resultList);
}

BOOL CWriteVerifyDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    FillDriveList();
    return TRUE;
}

// Fixed and removable drives from C: to Z:, each line carrying its letter.
void CWriteVerifyDlg::FillDriveList() {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const char root[] = {letter, ':', '\\', '\0'};
        if (!KxIsTestableDriveType(GetDriveTypeA(root))) continue;
        CString line;
        line.Format("Drive %c:", letter);
        const int index = m_driveList.AddString(line);
        m_driveList.SetItemData(index, static_cast<DWORD_PTR>(letter));
        DescribeDriveLine(index, letter);
    }
}

// A drive came, went or changed: the list is filled again by the same rule,
// the selection kept on its drive. A running test is not touched: it holds
// its letter, not a line.
BOOL CWriteVerifyDlg::OnDeviceChange(UINT eventType, DWORD_PTR) {
    if (eventType != DBT_DEVICEARRIVAL && eventType != DBT_DEVICEREMOVECOMPLETE && eventType != DBT_DEVNODES_CHANGED) {
        return TRUE;
    }
    const int selected = m_driveList.GetCurSel();
    const DWORD_PTR selectedLetter = selected == LB_ERR ? 0 : m_driveList.GetItemData(selected);
    m_driveList.ResetContent();
    FillDriveList();
    for (int i = 0; i < m_driveList.GetCount(); ++i) {
        if (selectedLetter && m_driveList.GetItemData(i) == selectedLetter) m_driveList.SetCurSel(i);
    }
    return TRUE;
}

// A letter alone does not say which mount it is: the line's tooltip does, and
// says the same to a screen reader.
void CWriteVerifyDlg::DescribeDriveLine(int index, char letter) {
    const char drive[] = {letter, ':', '\0'};
    KXDRIVEFACTS facts;
    if (!KxGetDriveFactsA(drive, &facts)) return;
    const std::string description = DescribeDriveFacts(facts);
    m_driveList.SendMessage(KXLB_SETITEMTIP, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(description.c_str()));
}

char CWriteVerifyDlg::SelectedDriveLetter() {
    const int selected = m_driveList.GetCurSel();
    if (selected == LB_ERR) {
        AfxMessageBox("Please select a drive letter first.", MB_OK);
        return 0;
    }
    const auto letter = static_cast<signed char>(m_driveList.GetItemData(selected) & 0xFF);
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter) : 0;
}

LRESULT CWriteVerifyDlg::OnContextMenu(WPARAM wParam, LPARAM lParam) {
    const auto list = reinterpret_cast<HWND>(wParam);
    if (list == m_driveList.m_hWnd) ShowDriveMenu(lParam);
    if (list == m_resultList.m_hWnd) ShowResultsMenu(lParam);
    return 0;
}

void CWriteVerifyDlg::OnCancel() {
    // A fill may be stopped; a sweep, or a fill already stopping, is waited for.
    if (m_pFill && AskToStopFill()) return;
    if (m_pTestThread) {
        AfxMessageBox("Please wait for the test to finish.", MB_OK);
        return;
    }
    CDialog::OnCancel();
}

void CWriteVerifyDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CWriteVerifyDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
