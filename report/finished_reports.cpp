// The reports whose threads are still finishing them, freed once they have
// ended: tests side by side begin and finish theirs on threads of their own,
// and the program's end waits for them.
#include "report/drive_report.h"

namespace {

constexpr DWORD kFinishingLookMs = 10;

// Under FinishingLock.
std::vector<CTestReport*>& Finishing() {
    static std::vector<CTestReport*> reports;
    return reports;
}

CRITICAL_SECTION& FinishingLock() {
    static CRITICAL_SECTION* lock = [] {
        auto* made = new CRITICAL_SECTION;
        InitializeCriticalSection(made);
        return made;
    }();
    return *lock;
}

BOOL Ended(HANDLE thread) { return !thread || WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

}  // namespace

// From Finish: any thread may free the report from now on.
void CTestReport::HandOver() {
    EnterCriticalSection(&FinishingLock());
    Finishing().push_back(this);
    LeaveCriticalSection(&FinishingLock());
}

// Both threads have ended: the report is written and the watch no longer looks.
BOOL CTestReport::Written() const { return Ended(m_thread) && Ended(m_stallThread); }

// Frees the finished reports whose threads have ended; TRUE when none of those
// `path` names (every one, for null) is left.
BOOL CTestReport::FreeWritten(const std::string* path) {
    EnterCriticalSection(&FinishingLock());
    std::vector<CTestReport*>& reports = Finishing();
    BOOL none = TRUE;
    for (auto it = reports.begin(); it != reports.end();) {
        if ((*it)->Written()) {
            delete *it;
            it = reports.erase(it);
            continue;
        }
        if (!path || (*it)->m_pathAsked == *path || (*it)->Path() == *path) none = FALSE;
        ++it;
    }
    LeaveCriticalSection(&FinishingLock());
    return none;
}

// No thread waits on another's report under the lock: it looks, and looks again.
BOOL CTestReport::WaitUntilWritten(const std::string* path, DWORD milliseconds) {
    const DWORD startTick = GetTickCount();
    while (!FreeWritten(path)) {
        if (milliseconds != INFINITE && GetTickCount() - startTick >= milliseconds) return FALSE;
        Sleep(kFinishingLookMs);
    }
    return TRUE;
}

BOOL CTestReport::WaitForAll(DWORD milliseconds) { return WaitUntilWritten(nullptr, milliseconds); }

BOOL CTestReport::WaitForReport(const std::string& path, DWORD milliseconds) {
    return path.empty() || WaitUntilWritten(&path, milliseconds);
}
