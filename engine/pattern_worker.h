// A thread beside the fill's worker that stamps the next chunk, or checks the
// last one read back, while the drive moves the other: the fill then runs at
// the drive's speed, not at the drive's plus the CPU's.
#pragma once

#include <functional>

#include "platform/win32.h"

class CPatternWorker {
public:
    CPatternWorker();
    ~CPatternWorker();
    CPatternWorker(const CPatternWorker&) = delete;
    CPatternWorker& operator=(const CPatternWorker&) = delete;

    // Runs `job` on the thread; without one (it could not start), here and now.
    // The job handed before must be done (Wait).
    void Run(std::function<void()> job);
    // Returns once the job handed last is done.
    void Wait();

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    void Serve();

    HANDLE m_jobReady;
    HANDLE m_jobDone;
    HANDLE m_thread = nullptr;
    std::function<void()> m_job;  // handed over through the events: never touched by both at once
    BOOL m_busy = FALSE;          // the worker's own: a job is handed and not yet waited for
    volatile LONG m_quit = 0;
};
