/*
 * Runs one job at a time on a second thread: Run stores the job and sets m_jobReady, Serve runs it
 * and sets m_jobDone, and Wait consumes that signal. Both events reset themselves, so each signal
 * releases one wait.
 */
#include "engine/pattern_worker.h"

#include <utility>

CPatternWorker::CPatternWorker()
    : m_jobReady(CreateEventA(nullptr, FALSE, FALSE, nullptr)), m_jobDone(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
    if (m_jobReady && m_jobDone) m_thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
}

CPatternWorker::~CPatternWorker() {
    Wait();
    if (m_thread) {
        InterlockedExchange(&m_quit, 1);
        // Wakes Serve, which reads m_quit before it would call the empty m_job.
        SetEvent(m_jobReady);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    if (m_jobReady) CloseHandle(m_jobReady);
    if (m_jobDone) CloseHandle(m_jobDone);
}

void CPatternWorker::Run(std::function<void()> job) {
    if (!m_thread) {
        job();
        return;
    }
    m_job = std::move(job);
    m_busy = TRUE;
    SetEvent(m_jobReady);
}

void CPatternWorker::Wait() {
    if (!m_busy) return;
    WaitForSingleObject(m_jobDone, INFINITE);
    m_busy = FALSE;
}

DWORD WINAPI CPatternWorker::ThreadProc(LPVOID self) {
    static_cast<CPatternWorker*>(self)->Serve();
    return 0;
}

void CPatternWorker::Serve() {
    for (;;) {
        WaitForSingleObject(m_jobReady, INFINITE);
        if (InterlockedCompareExchange(&m_quit, 0, 0)) return;
        m_job();
        // Cleared before the signal, because after it the owner may store the next job.
        m_job = nullptr;
        SetEvent(m_jobDone);
    }
}
