// CWinThread and AfxBeginThread: worker threads with the framework's ownership rules.
#pragma once

#include "platform/afx/message_map.h"

class CWnd;

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
public:
    CWinThread() = default;
    CWinThread(AFX_THREADPROC threadProc, LPVOID parameter);
    ~CWinThread() override;  // closes m_hThread
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
    DWORD ResumeThread();
    BOOL SetThreadPriority(int priority);
    // The window that owns this thread's message boxes.
    virtual CWnd* GetMainWnd();

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    // When TRUE the object deletes itself as its thread ends; clear it, before the
    // thread runs, to keep the object (and its handle) until you delete it.
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;
};

// Creates a worker thread running threadProc(parameter); with CREATE_SUSPENDED it
// waits for ResumeThread. Null, with the object already freed, when it cannot be made.
CWinThread* AfxBeginThread(AFX_THREADPROC threadProc, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);

// The CWinThread of the calling thread: the application on the UI thread.
CWinThread* AfxGetThread();
