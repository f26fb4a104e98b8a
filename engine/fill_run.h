// The fill's worker inside: the class that runs one fill and the small things it
// keeps. Only the fill's own files (fill.cpp and fill_*.cpp) include this.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/fill.h"
#include "engine/fill_pattern.h"
#include "engine/pattern_worker.h"

namespace fill_detail {

// One of the fill's files: where its data begin in the fill, and how much it holds.
struct CFillFile {
    char name[MAX_PATH] = {};
    ULONGLONG start = 0;
    ULONGLONG bytes = 0;
};

// Speed over a stretch of the fill, one point each time the stretch is full.
class CSpeedTrack {
public:
    CSpeedTrack(std::vector<CSpeedPoint>* points, ULONGLONG stretch) : m_points(points), m_stretch(stretch) {}

    void Start(ULONGLONG offset) {
        m_from = offset;
        m_fromTick = GetTickCount();
    }
    void Passed(ULONGLONG offset, BOOL last = FALSE) {
        if (offset - m_from < m_stretch && !(last && offset > m_from)) return;
        const DWORD now = GetTickCount();
        const DWORD ms = std::max<DWORD>(now - m_fromTick, 1);
        m_points->push_back(CSpeedPoint{offset, (offset - m_from) / 1e3 / ms, now});
        Start(offset);
    }

private:
    std::vector<CSpeedPoint>* m_points;
    ULONGLONG m_stretch;
    ULONGLONG m_from = 0;
    DWORD m_fromTick = 0;
};

inline double MegabytesPerSecond(ULONGLONG bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0; }

class CFill {
public:
    explicit CFill(const FillParams& params)
        : m_params(params), m_list(*params.resultList), m_out(*params.outcome), m_pattern(0) {}

    void Run();

private:
    BOOL Measure();
    BOOL Stopping();
    void WriteAll();
    // FALSE when the fill is over: the drive is full, a call failed, or it was stopped.
    BOOL WriteOneFile(CFillFile& file);
    BOOL WriteChunk(HANDLE file, CFillFile& record, DWORD* size, BOOL* over);
    void ReadAll();
    void ReadOneFile(const CFillFile& file);
    void ReadAgainInPieces(HANDLE file, const CFillFile& record, ULONGLONG at, DWORD bytes);
    void Judge(const BYTE* data, ULONGLONG offset, DWORD bytes);
    void AddBad(ULONGLONG offset, ULONGLONG bytes, CSectorFate kind);
    void NoteWrap(ULONGLONG stamped, ULONGLONG place);
    void NoteReadError(ULONGLONG offset, DWORD code);
    void ShowProgress(LPCSTR phase, ULONGLONG done, ULONGLONG total, BOOL now = FALSE);
    void DeleteFiles();
    void LogResults(DWORD startTick);
    BOOL DriveIsShort() const;
    void ShowWholeLog();
    void Log(const std::string& line) { m_log.Add(line.c_str()); }
    // Logs a failure's line; the first is the fill's failure.
    void Failed(LPCSTR operation, DWORD code, ULONGLONG offset, const std::string& line);
    void SetUpFailed(const CString& text);
    void FreeBuffers();
    // The chunk for the write at the fill's end, stamped (ahead, or now); and
    // the one after it handed to the pattern worker.
    BYTE* StampedChunk(DWORD bytes, DWORD nextBytes);

    const FillParams& m_params;
    CListBox& m_list;
    CFillOutcome& m_out;
    CFillPattern m_pattern;
    CStringArray m_log;
    std::vector<CFillFile> m_files;
    // Two chunks: the drive moves one while the pattern worker stamps or checks the other.
    BYTE* m_buffers[2] = {};
    int m_current = 0;  // the chunk the next write (read) uses
    // The chunk stamped ahead, for the write after this one: valid while its offset and length are those asked.
    struct Stamped {
        int buffer = -1;
        ULONGLONG offset = 0;
        DWORD bytes = 0;
    } m_ahead;
    CPatternWorker m_worker;
    char m_root[4] = {};
    DWORD m_phaseStartTick = 0;  // when writing (reading back) began
    DWORD m_lastProgressTick = 0;
    BOOL m_failed = FALSE;
    BOOL m_writeRefused = FALSE;  // a write failed for another reason than a full drive
    BOOL m_tailBad = FALSE;       // the last sector read back was lost or unreadable
    BOOL m_readErrorLogged = FALSE;
    ULONGLONG m_overwrittenBytes = 0;
    // Files that could not even be opened to be read (the drive went, say):
    // unreadable, but they say nothing of the drive's size.
    ULONGLONG m_unopenedBytes = 0;
    ULONGLONG m_wrapPeriod = 0;  // the least distance from a place to the later one whose data it holds
    ULONGLONG m_readReached = 0;  // the fill's place the reading has passed (the main thread's, not the checker's)
    CSpeedTrack* m_speed = nullptr;
};

}  // namespace fill_detail
