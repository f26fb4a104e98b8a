// The kernel's lines that name the drive, taken by the report's thread as they
// come and for a while after a test where late ones matter.
#include "report/drive_report.h"

namespace {

constexpr DWORD kMaxKernelLines = 1000;  // a test's kernel lines in the report, at most

}  // namespace

// Takes the messages already there; never waits.
void CTestReport::ReadKernelLog() {
    if (m_kernelLog == INVALID_HANDLE_VALUE) return;
    KXKERNELMESSAGE message{};
    while (KxReadKernelLogA(m_kernelLog, &message, 0)) TakeKernelMessage(message);
}

void CTestReport::TakeKernelMessage(const KXKERNELMESSAGE& message) {
    if (!m_names.Named(message.text)) return;
    if (m_summary.kernelLines >= kMaxKernelLines) {
        ++m_summary.kernelLinesLeftOut;
        return;
    }
    ++m_summary.kernelLines;
    InterlockedExchange(&m_kernelSpoke, 1);
    // On the test's zero, as the stall rows are.
    const double seconds = static_cast<LONG>(message.tick - m_startTick) * 0.001;
    Write(KernelRow(seconds, message.text));
    m_chart.kernelLines.push_back(CKernelMark{seconds, message.text});
}

// Late kernel lines matter where the drive failed, stalled or the kernel has
// spoken of it already; a clean run ends at once.
std::string CTestReport::KernelTailReason(const CRunResult& run) {
    if (run.verdict != CRunResult::kNoFailures) return "the test did not pass";
    if (InterlockedCompareExchange(&m_stalled, 0, 0)) return "the drive stalled";
    if (InterlockedCompareExchange(&m_kernelSpoke, 0, 0)) return "the kernel spoke of the drive";
    return "";
}
