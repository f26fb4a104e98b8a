// What the fill shows and leaves behind: the progress line while it runs, its
// files deleted at the end, the log's closing lines with the verdict, and the
// whole log in the list.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/error_code_text.h"
#include "engine/fill_log.h"
#include "engine/fill_run.h"
#include "engine/setup_failure.h"
#include "engine/size_words.h"

namespace fill_detail {

using namespace fill_log;

constexpr UINT kProgressLine = 1;  // under the headline

// Replaces the progress line, at most every kProgressEveryMs.
void CFill::ShowProgress(LPCSTR phase, ULONGLONG done, ULONGLONG total, BOOL now) {
    const DWORD tick = GetTickCount();
    if (!now && tick - m_lastProgressTick < kProgressEveryMs) return;
    m_lastProgressTick = tick;
    const double seconds = (tick - m_phaseStartTick) / 1000.0;
    const double speed = MegabytesPerSecond(done, seconds);
    const ULONGLONG left = total > done ? total - done : 0;
    const int percent = total ? static_cast<int>(std::min<ULONGLONG>(done * 100 / total, 100)) : 100;
    const std::string time = speed > 0 ? DurationWords(left / 1e6 / speed) : std::string("unknown time");
    m_list.DeleteString(kProgressLine);
    m_list.AddString(Format(kProgress, phase, percent, SizeWords(done).c_str(), SizeWords(total).c_str(), speed,
                            time.c_str()).c_str());
}

// Every file goes, whatever the fill came to; one that stays is named.
void CFill::DeleteFiles() {
    for (const CFillFile& file : m_files) {
        if (DeleteFileA(file.name)) continue;
        const DWORD code = GetLastError();
        const std::string where = static_cast<LPCSTR>(DescribeTestFile(file.name));
        m_out.filesLeft.push_back(where);
        m_log.Add(Format("%sthe test file %s could not be deleted (error %s).", sweep_log::kWarningStart, where.c_str(),
                         ErrorCodeText(code).c_str()).c_str());
    }
}

// Lost or unreadable to the end, data that landed on other places, or writes
// refused before the free space was full: the drive holds less than it says.
// A file that could not be opened (a drive pulled out) tells nothing of that.
BOOL CFill::DriveIsShort() const {
    if (m_out.stopped || m_unopenedBytes) return m_overwrittenBytes > 0;
    return m_overwrittenBytes > 0 || m_tailBad || m_writeRefused;
}

void CFill::LogResults(DWORD startTick) {
    const ULONGLONG unwritten = m_writeRefused && m_out.freeBytes > m_out.bytesWritten ? m_out.freeBytes - m_out.bytesWritten : 0;
    const ULONGLONG missing = m_out.badBytes - m_unopenedBytes + unwritten;
    m_out.usableBytes = m_out.announcedBytes > missing ? m_out.announcedBytes - missing : 0;
    // A drive that wraps holds one turn of it: its metadata is in that turn too.
    if (m_wrapPeriod) m_out.usableBytes = std::min<ULONGLONG>(m_out.usableBytes, m_wrapPeriod);
    const std::vector<CBadRange>& ranges = m_out.badRanges;
    for (size_t i = 0; i < ranges.size() && i < kBadRangesInLog; ++i) {
        Log(Format(kBadRange, ByteCount(ranges[i].offset).c_str(), ByteCount(ranges[i].bytes).c_str(),
                   FateWord(ranges[i].kind)));
    }
    const ULONGLONG notListed = m_out.badRangesLeftOut + (ranges.size() > kBadRangesInLog ? ranges.size() - kBadRangesInLog : 0);
    if (notListed) Log(Format(kMoreBadRanges, ByteCount(notListed).c_str()));
    const ULONGLONG judged = m_out.verifiedBytes + m_out.badBytes;
    if (judged == 0) {
        Log(kNotVerified);
    } else {
        Log(Format(kVerified, ByteCount(m_out.verifiedBytes).c_str(), ByteCount(judged).c_str()));
    }
    if (DriveIsShort()) {
        Log(Format(kShortDrive, SizeWords(m_out.usableBytes).c_str(), SizeWords(m_out.announcedBytes).c_str()));
    }
    Log(sweep_log::kPassSeparator);
    Log(Format(sweep_log::kTiming, (GetTickCount() - startTick) * 0.001));
    Log(m_failed ? sweep_log::kFailed : sweep_log::kPassed);
}

void CFill::ShowWholeLog() {
    m_list.ResetContent();
    for (INT_PTR i = 0; i < m_log.GetSize(); ++i) m_list.AddString(m_log[i]);
    m_list.SetTopIndex(m_list.GetCount() - 1);
}

}  // namespace fill_detail
