// The report's rows as they come, from the report's thread and from the stall
// watch's: written after the header, and kept until the header is, since the
// file may be slow to make (the reports folder may be on a disk that does not
// answer). Writing only queues the bytes (KxCreateReportFileA's file), so no
// writer ever waits on the disk.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"

class CReportRows {
public:
    CReportRows();
    ~CReportRows();
    CReportRows(const CReportRows&) = delete;
    CReportRows& operator=(const CReportRows&) = delete;

    // The file is made (INVALID_HANDLE_VALUE: it could not be): writes
    // `header`, then the rows kept meanwhile; later rows go straight to it.
    void Start(HANDLE file, const std::string& header);
    void Write(const std::string& text);

private:
    void WriteToFile(const std::string& text);

    CRITICAL_SECTION m_lock;  // all below
    BOOL m_started = FALSE;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::string m_kept;  // the rows before the start
};
