/*
 * Runs a worker function on its own thread behind a CWinThread object. AfxBeginThread makes the
 * object and a suspended thread, sets the main window and priority, then resumes the thread unless
 * asked not to. ThreadEntry records the object for its thread, calls the function and deletes the
 * object if m_bAutoDelete is set. AfxGetThread reads that record and falls back to the
 * application.
 */
#include "platform/afx/cwinthread.h"

#include "platform/afx/cwinapp.h"

namespace {

thread_local CWinThread* t_currentThread = nullptr;

DWORD ThreadEntry(LPVOID context) {
    auto* thread = static_cast<CWinThread*>(context);
    t_currentThread = thread;
    const UINT result = thread->m_pfnThreadProc(thread->m_pThreadParams);
    t_currentThread = nullptr;
    // The result is copied out beforehand because the object may be gone after this. The
    // destructor closes the handle, which does not stop the thread still running here.
    if (thread->m_bAutoDelete) delete thread;
    return result;
}

}  // namespace

CWinThread::CWinThread(AFX_THREADPROC threadProc, LPVOID parameter)
    : m_pfnThreadProc(threadProc), m_pThreadParams(parameter) {}

CWinThread::~CWinThread() {
    if (m_hThread) ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
    // Always start suspended, so that m_hThread is stored before the thread can end.
    m_hThread = ::CreateThread(security, stackSize, ThreadEntry, this, createFlags | CREATE_SUSPENDED, &m_nThreadID);
    if (!m_hThread) return FALSE;
    if (!(createFlags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
    return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

CWnd* CWinThread::GetMainWnd() {
    if (m_pMainWnd) return m_pMainWnd;
    CWinApp* app = AfxGetApp();
    return app && app != this ? app->m_pMainWnd : nullptr;
}

CWinThread* AfxBeginThread(AFX_THREADPROC threadProc, LPVOID parameter, int priority, UINT stackSize,
                           DWORD createFlags, LPSECURITY_ATTRIBUTES security) {
    auto* thread = new CWinThread(threadProc, parameter);
    // The worker's message boxes belong to the application's main window.
    if (CWinApp* app = AfxGetApp()) thread->m_pMainWnd = app->m_pMainWnd;
    if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
        // Deleting the object may change the last error, so the cause of the failure is kept
        // across it for the caller.
        const DWORD error = GetLastError();
        delete thread;
        SetLastError(error);
        return nullptr;
    }
    // The thread is still suspended here, so the object cannot have deleted itself before its
    // priority is set.
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

CWinThread* AfxGetThread() {
    if (t_currentThread) return t_currentThread;
    return AfxGetApp();  // the UI thread and any thread the framework did not start
}
