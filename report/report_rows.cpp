/*
 * Puts rows from several threads into one file behind its header, under one lock. Write keeps them
 * in m_kept until Start, then sends them on.
 */
#include "report/report_rows.h"

CReportRows::CReportRows() { InitializeCriticalSection(&m_lock); }

CReportRows::~CReportRows() { DeleteCriticalSection(&m_lock); }

void CReportRows::Start(HANDLE file, const std::string& header) {
    EnterCriticalSection(&m_lock);
    m_file = file;
    // Set even without a file, so later rows are dropped rather than kept for good.
    m_started = TRUE;
    WriteToFile(header + m_kept);
    // Swapped, since clear may keep the memory.
    std::string().swap(m_kept);
    LeaveCriticalSection(&m_lock);
}

void CReportRows::Write(const std::string& text) {
    EnterCriticalSection(&m_lock);
    if (m_started) {
        WriteToFile(text);
    } else {
        m_kept += text;
    }
    LeaveCriticalSection(&m_lock);
}

// Under the lock, so that rows from two threads keep their order whole.
void CReportRows::WriteToFile(const std::string& text) {
    if (m_file == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD written = 0;
    WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
