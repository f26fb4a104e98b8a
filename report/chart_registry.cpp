/*
 * One map for the whole process, from a report's path to its chart's, with a critical section held
 * around each use so that threads can share it.
 */
#include "report/chart_registry.h"

#include <map>

#include "platform/afx/afxwin.h"

namespace {

struct ChartsMade {
    CRITICAL_SECTION lock;
    std::map<std::string, std::string> byReport;
    ChartsMade() { InitializeCriticalSection(&lock); }
};

ChartsMade& Charts() {
    // Built on first use, so the lock is initialised before anyone enters it.
    static ChartsMade charts;
    return charts;
}

}  // namespace

void RememberChart(const std::string& reportPath, const std::string& chartPath) {
    EnterCriticalSection(&Charts().lock);
    Charts().byReport[reportPath] = chartPath;
    LeaveCriticalSection(&Charts().lock);
}

std::string ChartOfReport(const std::string& reportPath) {
    EnterCriticalSection(&Charts().lock);
    const auto found = Charts().byReport.find(reportPath);
    // Copied while the lock is held, since another thread may replace the stored string right
    // after.
    std::string chart = found == Charts().byReport.end() ? "" : found->second;
    LeaveCriticalSection(&Charts().lock);
    return chart;
}
