#include "engine/sweep.h"

#include "engine/error_code_text.h"
#include "engine/setup_failure.h"
#include "engine/sweep_log.h"
#include "engine/sweep_buffers.h"

namespace {

using namespace sweep_log;

static_assert(kLastSectors == CTestBuffers::kMaxSectors && kSectorSize == CTestBuffers::kSectorSize);
constexpr DWORD kProgressSteps = kLastSectors - kFirstSectors;  // 896: the last pass shows 100%
constexpr UINT kProgressLine = 1;                               // under the headline

constexpr DWORD kWriteFlags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING;
constexpr DWORD kReadFlags = FILE_FLAG_NO_BUFFERING;

// One run of the test: the temporary file, the buffers and the log.
class CSweep {
public:
    explicit CSweep(const TestParams& params) : m_params(params), m_list(*params.resultList) {}

    void Run();

private:
    BOOL RunPasses();
    BOOL RunPass(DWORD bytes);
    BOOL WriteTestFile(DWORD bytes);
    BOOL ReadTestFile(DWORD bytes);
    BOOL VerifyTestFile(DWORD bytes);
    void ShowProgress(DWORD accumulator);
    BOOL FailTransfer(HANDLE file, LPCSTR format);
    void LogAndAlert(const CString& logText, const CString& alertText);
    CString FormatError(LPCSTR format, DWORD code);
    void LogClosingLines(BOOL failed, DWORD startTick);
    CString DeleteTestFile();
    void ShowWholeLog();
    void ReportSetupFailure(const CString& text, const CString& warning = CString());

    const TestParams& m_params;
    CListBox& m_list;
    CStringArray m_testLog;
    CTestBuffers m_buffers;
    char m_tempName[MAX_PATH] = {};
};

void CSweep::Run() {
    CString headline;
    headline.Format(kHeadline, m_params.driveLetter);
    m_list.ResetContent();
    m_list.AddString(headline);

    const char root[] = {m_params.driveLetter, ':', '\\', '\0'};
    if (!GetTempFileNameA(root, "1394", 0, m_tempName)) {
        ReportSetupFailure(DescribeTempFileFailure(m_params.driveLetter, GetLastError()));
        return;
    }
    if (!m_buffers.Allocate()) {
        const CString text = DescribeMemoryFailure(GetLastError());
        ReportSetupFailure(text, DeleteTestFile());
        return;
    }

    const DWORD startTick = GetTickCount();
    m_list.AddString("");  // the slot of the progress line
    m_testLog.Add(kStarting);
    const BOOL failed = !RunPasses();
    LogClosingLines(failed, startTick);
    const CString warning = DeleteTestFile();
    if (warning.GetLength() > 0) m_testLog.Add(warning);
    m_buffers.Free();
    ShowWholeLog();
    PostMessageA(m_params.hwndNotify, WM_TEST_DONE, 1, 0);
}

BOOL CSweep::RunPasses() {
    DWORD accumulator = 0;
    for (DWORD sectors = kFirstSectors; sectors <= kLastSectors; ++sectors, accumulator += 100) {
        CString creating;
        creating.Format(kCreating, static_cast<int>(sectors));
        m_testLog.Add(kPassSeparator);
        m_testLog.Add(creating);
        ShowProgress(accumulator);
        if (!RunPass(sectors * CTestBuffers::kSectorSize)) return FALSE;
    }
    return TRUE;
}

BOOL CSweep::RunPass(DWORD bytes) {
    if (!WriteTestFile(bytes)) return FALSE;
    m_testLog.Add(kWritten);
    m_testLog.Add(kReading);
    if (!ReadTestFile(bytes) || !VerifyTestFile(bytes)) return FALSE;
    m_testLog.Add(kMatches);
    return TRUE;
}

BOOL CSweep::WriteTestFile(DWORD bytes) {
    HANDLE file = CreateFileA(m_tempName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, kWriteFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CString alert = kCreateFailed;
        alert += "!!!";
        LogAndAlert(kCreateFailed, alert);
        return FALSE;
    }
    DWORD written = 0;
    // Cleared first, so a write that moves too few bytes without an error reports 0.
    SetLastError(ERROR_SUCCESS);
    if (!WriteFile(file, m_buffers.Written(), bytes, &written, nullptr) || written != bytes) {
        return FailTransfer(file, kWriteFailed);
    }
    CloseHandle(file);
    return TRUE;
}

BOOL CSweep::ReadTestFile(DWORD bytes) {
    HANDLE file = CreateFileA(m_tempName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kReadFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const CString text = FormatError(kReadFailed, GetLastError());
        LogAndAlert(text, text);
        return FALSE;
    }
    DWORD read = 0;
    SetLastError(ERROR_SUCCESS);
    if (!ReadFile(file, m_buffers.ReadBack(), bytes, &read, nullptr) || read != bytes) {
        return FailTransfer(file, kReadFailed);
    }
    CloseHandle(file);
    return TRUE;
}

BOOL CSweep::VerifyTestFile(DWORD bytes) {
    const LONG mismatch = m_buffers.FirstMismatch(bytes);
    if (mismatch < 0) return TRUE;
    const CString text = FormatError(kMiscompare, static_cast<DWORD>(mismatch));
    LogAndAlert(text, text);
    return FALSE;
}

// Replaces the progress line; the list holds only the headline and this line.
void CSweep::ShowProgress(DWORD accumulator) {
    CString progress;
    progress.Format(kProgress, static_cast<int>(accumulator / kProgressSteps));
    m_list.DeleteString(kProgressLine);
    m_list.AddString(progress);
}

// The code is taken before the file is closed, which could change it.
BOOL CSweep::FailTransfer(HANDLE file, LPCSTR format) {
    const CString text = FormatError(format, GetLastError());
    m_testLog.Add(text);
    CloseHandle(file);
    AfxMessageBox(text, MB_OK);
    return FALSE;
}

void CSweep::LogAndAlert(const CString& logText, const CString& alertText) {
    m_testLog.Add(logText);
    AfxMessageBox(alertText, MB_OK);
}

CString CSweep::FormatError(LPCSTR format, DWORD code) {
    CString text;
    text.Format(format, code);
    return text;
}

// The alert of a failure has been answered by now, so its time is in the total.
void CSweep::LogClosingLines(BOOL failed, DWORD startTick) {
    m_testLog.Add(kPassSeparator);
    const DWORD elapsedMs = GetTickCount() - startTick;  // unsigned: one wrap is harmless
    CString timing;
    timing.Format(kTiming, elapsedMs * 0.001);
    m_testLog.Add(timing);
    m_testLog.Add(failed ? kFailed : kPassed);
}

// Deletes the test file; a file that cannot be deleted gets a warning line that
// says where it is, so none is left unknown. The warning, or empty.
CString CSweep::DeleteTestFile() {
    if (DeleteFileA(m_tempName)) return CString();
    const DWORD code = GetLastError();
    CString warning;
    warning.Format("%sthe test file %s could not be deleted (error %s).", kWarningStart,
                   static_cast<LPCSTR>(DescribeTestFile(m_tempName)), ErrorCodeText(code).c_str());
    return warning;
}

void CSweep::ShowWholeLog() {
    m_list.ResetContent();
    for (INT_PTR i = 0; i < m_testLog.GetSize(); ++i) m_list.AddString(m_testLog[i]);
    const int count = m_list.GetCount();
    m_list.SetTopIndex(count - 1);
}

// Nothing could be tested: say why (and any warning) under the headline and in a
// box, and end the test.
void CSweep::ReportSetupFailure(const CString& text, const CString& warning) {
    m_list.AddString(text);
    if (warning.GetLength() > 0) m_list.AddString(warning);
    AfxMessageBox(text, MB_OK);
    PostMessageA(m_params.hwndNotify, WM_TEST_DONE, 1, 0);
}

}  // namespace

UINT TestThreadProc(LPVOID params) {
    CSweep sweep(*static_cast<const TestParams*>(params));
    sweep.Run();
    return 0;
}
