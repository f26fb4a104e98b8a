#include "engine/fill.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/error_code_text.h"
#include "engine/fill_log.h"
#include "engine/fill_pattern.h"
#include "engine/pattern_worker.h"
#include "engine/size_words.h"
#include "engine/setup_failure.h"

namespace {

using namespace fill_log;

constexpr DWORD kWriteFlags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING;
constexpr DWORD kReadFlags = FILE_FLAG_NO_BUFFERING;
constexpr UINT kProgressLine = 1;  // under the headline
constexpr ULONGLONG kLeastToFill = 1u << 20;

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

double MegabytesPerSecond(ULONGLONG bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0; }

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
    ULONGLONG m_wrapPeriod = 0;  // the least distance from a place to the later one whose data it holds
    ULONGLONG m_readReached = 0;  // the fill's place the reading has passed (the main thread's, not the checker's)
    CSpeedTrack* m_speed = nullptr;
};

void CFill::Run() {
    CString headline;
    headline.Format(kHeadline, m_params.driveLetter);
    m_list.ResetContent();
    m_list.AddString(headline);
    m_root[0] = m_params.driveLetter;
    m_root[1] = ':';
    m_root[2] = '\\';
    if (!Measure()) return;
    ULONGLONG number = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<BYTE*>(&number), sizeof number, BCRYPT_USE_SYSTEM_PREFERRED_RNG) !=
        STATUS_SUCCESS) {
        number = (static_cast<ULONGLONG>(GetTickCount()) << 32) ^ GetCurrentProcessId();  // still tells tests apart
    }
    m_pattern = CFillPattern(number);
    for (BYTE*& buffer : m_buffers) {
        buffer = static_cast<BYTE*>(VirtualAlloc(nullptr, kChunkBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    if (!m_buffers[0] || !m_buffers[1]) {
        FreeBuffers();
        SetUpFailed(DescribeMemoryFailure(GetLastError()));
        return;
    }
    const DWORD startTick = GetTickCount();
    m_list.AddString("");  // the slot of the progress line
    Log(kStarting);
    Log(Format(kAnnounced, ByteCount(m_out.announcedBytes).c_str(), SizeWords(m_out.announcedBytes).c_str(),
               ByteCount(m_out.freeBytes).c_str(), SizeWords(m_out.freeBytes).c_str()));
    m_out.started = TRUE;
    WriteAll();
    if (!m_out.stopped) ReadAll();
    DeleteFiles();
    FreeBuffers();
    LogResults(startTick);
    ShowWholeLog();
    PostMessageA(m_params.hwndNotify, WM_TEST_DONE, 1, 0);
}

// The filesystem's size and free space, asked now; a drive with nothing to fill
// ends the fill here, in words.
BOOL CFill::Measure() {
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExA(m_root, &available, &total, nullptr)) {
        SetUpFailed(DescribeTempFileFailure(m_params.driveLetter, GetLastError()));
        return FALSE;
    }
    m_out.announcedBytes = total.QuadPart;
    m_out.freeBytes = available.QuadPart;
    if (m_out.freeBytes < kLeastToFill) {
        SetUpFailed(kNothingToFill);
        return FALSE;
    }
    return TRUE;
}

BOOL CFill::Stopping() {
    if (!m_params.stopEvent || WaitForSingleObject(m_params.stopEvent, 0) != WAIT_OBJECT_0) return FALSE;
    if (!m_out.stopped) Log(kStopped);
    m_out.stopped = TRUE;
    return TRUE;
}

void CFill::WriteAll() {
    Log(kWriting);
    const ULONGLONG stretch = std::max<ULONGLONG>(kChunkBytes, m_out.freeBytes / kSpeedPoints);
    CSpeedTrack speed(&m_out.writeSpeeds, stretch);
    m_speed = &speed;
    speed.Start(0);
    m_phaseStartTick = GetTickCount();
    ShowProgress(kWritingPhase, 0, m_out.freeBytes, TRUE);
    for (BOOL more = TRUE; more && !Stopping();) {
        CFillFile file;
        file.start = m_out.bytesWritten;
        if (!GetTempFileNameA(m_root, "1394", 0, file.name)) {
            const DWORD code = GetLastError();
            if (code != ERROR_DISK_FULL) {
                Failed("create", code, m_out.bytesWritten, Format(kCreateFailed, ErrorCodeText(code).c_str()));
                m_writeRefused = TRUE;
            }
            break;
        }
        m_files.push_back(file);
        more = WriteOneFile(m_files.back());
    }
    speed.Passed(m_out.bytesWritten, TRUE);
    m_speed = nullptr;
    m_out.writeSeconds = (GetTickCount() - m_phaseStartTick) / 1000.0;
    Log(Format(kWrote, ByteCount(m_out.bytesWritten).c_str(), static_cast<int>(m_files.size()),
               MegabytesPerSecond(m_out.bytesWritten, m_out.writeSeconds)));
}

BOOL CFill::WriteOneFile(CFillFile& record) {
    HANDLE file = CreateFileA(record.name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, kWriteFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_DISK_FULL) return FALSE;
        Failed("create", code, m_out.bytesWritten, Format(kCreateFailed, ErrorCodeText(code).c_str()));
        m_writeRefused = TRUE;
        return FALSE;
    }
    DWORD size = kChunkBytes;
    BOOL over = FALSE;
    while (record.bytes < kFileBytes && !over && !Stopping()) {
        if (!WriteChunk(file, record, &size, &over)) break;
        ShowProgress(kWritingPhase, m_out.bytesWritten, m_out.freeBytes);
    }
    CloseHandle(file);
    return !over && !m_out.stopped && record.bytes == kFileBytes;
}

// One write at the file's end. A full drive is tried again with half as much,
// down to kSmallestWrite, so the last free space is filled too; *over says the
// fill has ended (full, or a write refused).
BOOL CFill::WriteChunk(HANDLE file, CFillFile& record, DWORD* size, BOOL* over) {
    const DWORD bytes = static_cast<DWORD>(std::min<ULONGLONG>(*size, kFileBytes - record.bytes));
    const ULONGLONG leftInFile = kFileBytes - record.bytes - bytes;
    BYTE* data = StampedChunk(bytes, leftInFile ? static_cast<DWORD>(std::min<ULONGLONG>(bytes, leftInFile)) : kChunkBytes);
    DWORD written = 0;
    SetLastError(ERROR_SUCCESS);
    if (::WriteFile(file, data, bytes, &written, nullptr) && written == bytes) {
        m_current ^= 1;  // the next chunk is the one stamped ahead
        record.bytes += bytes;
        m_out.bytesWritten += bytes;
        ++m_out.writes;
        m_speed->Passed(m_out.bytesWritten);
        return TRUE;
    }
    // A full drive, or a write refused, is tried again with half as much: the
    // last free space is filled, and where a drive stops taking writes is
    // found to within kSmallestWrite.
    const DWORD code = GetLastError();
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(record.bytes);
    if (bytes > kSmallestWrite && SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) {
        *size = bytes / 2;
        return TRUE;
    }
    *over = TRUE;
    if (code == ERROR_DISK_FULL || code == ERROR_SUCCESS) return FALSE;
    Failed("write", code, m_out.bytesWritten, Format(kWriteFailed, code, ByteCount(m_out.bytesWritten).c_str()));
    m_writeRefused = TRUE;
    return FALSE;
}

BYTE* CFill::StampedChunk(DWORD bytes, DWORD nextBytes) {
    m_worker.Wait();
    BYTE* data = m_buffers[m_current];
    const ULONGLONG offset = m_out.bytesWritten;
    if (m_ahead.buffer != m_current || m_ahead.offset != offset || m_ahead.bytes != bytes) {
        m_pattern.Stamp(data, offset, bytes);  // a guess that missed: a retry with less, or the first chunk
    }
    const int other = m_current ^ 1;
    m_ahead = Stamped{other, offset + bytes, nextBytes};
    BYTE* next = m_buffers[other];
    const CFillPattern* pattern = &m_pattern;
    m_worker.Run([pattern, next, offset, bytes, nextBytes] { pattern->Stamp(next, offset + bytes, nextBytes); });
    return data;
}

void CFill::ReadAll() {
    Log(kReading);
    const ULONGLONG stretch = std::max<ULONGLONG>(kChunkBytes, m_out.bytesWritten / kSpeedPoints);
    CSpeedTrack speed(&m_out.readSpeeds, stretch);
    m_speed = &speed;
    speed.Start(0);
    m_phaseStartTick = GetTickCount();
    ShowProgress(kReadingPhase, 0, m_out.bytesWritten, TRUE);
    for (const CFillFile& file : m_files) {
        if (Stopping()) break;
        ReadOneFile(file);
    }
    speed.Passed(m_readReached, TRUE);
    m_speed = nullptr;
    m_out.readSeconds = (GetTickCount() - m_phaseStartTick) / 1000.0;
    Log(Format(kRead, ByteCount(m_out.bytesRead).c_str(), MegabytesPerSecond(m_out.bytesRead, m_out.readSeconds)));
}

void CFill::ReadOneFile(const CFillFile& record) {
    if (record.bytes == 0) return;
    HANDLE file = CreateFileA(record.name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kReadFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        Failed("read", code, record.start, Format(kOpenFailed, static_cast<int>(&record - m_files.data()) + 1, code));
        AddBad(record.start, record.bytes, CSectorFate::kUnreadable);
        return;
    }
    for (ULONGLONG at = 0; at < record.bytes && !Stopping();) {
        const DWORD bytes = static_cast<DWORD>(std::min<ULONGLONG>(kChunkBytes, record.bytes - at));
        BYTE* data = m_buffers[m_current];
        DWORD read = 0;
        SetLastError(ERROR_SUCCESS);
        const BOOL whole = ::ReadFile(file, data, bytes, &read, nullptr) && read == bytes;
        const DWORD code = GetLastError();
        m_worker.Wait();  // the chunk before is judged: what follows comes after it
        if (whole) {
            m_out.bytesRead += bytes;
            ++m_out.reads;
            const ULONGLONG offset = record.start + at;
            m_worker.Run([this, data, offset, bytes] { Judge(data, offset, bytes); });
            m_current ^= 1;
        } else {
            NoteReadError(record.start + at, code);
            ReadAgainInPieces(file, record, at, bytes);
        }
        at += bytes;
        m_readReached = record.start + at;
        m_speed->Passed(m_readReached);
        ShowProgress(kReadingPhase, m_readReached, m_out.bytesWritten);
    }
    m_worker.Wait();
    CloseHandle(file);
}

// A read that failed is read again in small pieces, so only what really cannot
// be read is counted unreadable; the file is left at the end of the stretch.
void CFill::ReadAgainInPieces(HANDLE file, const CFillFile& record, ULONGLONG at, DWORD bytes) {
    for (DWORD done = 0; done < bytes; done += kRetryBytes) {
        const DWORD piece = std::min(kRetryBytes, bytes - done);
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(at + done);
        DWORD read = 0;
        if (SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
            ::ReadFile(file, m_buffers[m_current], piece, &read, nullptr) && read == piece) {
            m_out.bytesRead += piece;
            ++m_out.reads;
            Judge(m_buffers[m_current], record.start + at + done, piece);
        } else {
            AddBad(record.start + at + done, piece, CSectorFate::kUnreadable);
        }
    }
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(at + bytes);
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
}

void CFill::NoteReadError(ULONGLONG offset, DWORD code) {
    if (m_readErrorLogged) return;
    m_readErrorLogged = TRUE;
    Failed("read", code, offset, Format(sweep_log::kReadFailed, code) + " at offset " + ByteCount(offset));
}

void CFill::Failed(LPCSTR operation, DWORD code, ULONGLONG offset, const std::string& line) {
    Log(line);
    m_failed = TRUE;
    CFillFailure& first = m_out.firstFailure;
    if (!first.operation.empty()) return;
    first = CFillFailure{operation, code, offset, line};
}

void CFill::Judge(const BYTE* data, ULONGLONG offset, DWORD bytes) {
    for (DWORD done = 0; done < bytes; done += CFillPattern::kSectorSize) {
        if (m_pattern.Holds(data + done, offset + done)) {
            m_out.verifiedBytes += CFillPattern::kSectorSize;
            m_tailBad = FALSE;
            continue;
        }
        const CSectorFate fate = m_pattern.Judge(data + done, offset + done);
        if (fate == CSectorFate::kOverwritten) NoteWrap(m_pattern.StampedOffset(data + done), offset + done);
        AddBad(offset + done, CFillPattern::kSectorSize, fate);
    }
}

// A sector that holds the data of a later place: the drive maps both onto one,
// and the nearest two such places are the drive's real size apart.
void CFill::NoteWrap(ULONGLONG stamped, ULONGLONG place) {
    if (stamped <= place) return;
    const ULONGLONG apart = stamped - place;
    if (m_wrapPeriod == 0 || apart < m_wrapPeriod) m_wrapPeriod = apart;
}

// Runs of one kind are merged; past kMaxBadRanges only their number is kept.
void CFill::AddBad(ULONGLONG offset, ULONGLONG bytes, CSectorFate kind) {
    m_failed = TRUE;
    if (m_out.firstFailure.operation.empty()) {
        m_out.firstFailure = CFillFailure{"verify", 0, offset, ByteCount(bytes) + " bytes " + FateWord(kind) +
                                                                   " at offset " + ByteCount(offset)};
    }
    m_out.badBytes += bytes;
    if (kind == CSectorFate::kOverwritten) m_overwrittenBytes += bytes;
    m_tailBad = kind == CSectorFate::kLost || kind == CSectorFate::kUnreadable;
    std::vector<CBadRange>& ranges = m_out.badRanges;
    if (!ranges.empty() && ranges.back().kind == kind && ranges.back().offset + ranges.back().bytes == offset &&
        m_out.badRangesLeftOut == 0) {
        ranges.back().bytes += bytes;
        return;
    }
    if (ranges.size() >= CFillOutcome::kMaxBadRanges) {
        ++m_out.badRangesLeftOut;
        return;
    }
    ranges.push_back(CBadRange{offset, bytes, kind});
}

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
BOOL CFill::DriveIsShort() const {
    if (m_out.stopped) return m_overwrittenBytes > 0;
    return m_overwrittenBytes > 0 || m_tailBad || m_writeRefused;
}

void CFill::LogResults(DWORD startTick) {
    const ULONGLONG unwritten = m_writeRefused && m_out.freeBytes > m_out.bytesWritten ? m_out.freeBytes - m_out.bytesWritten : 0;
    const ULONGLONG missing = m_out.badBytes + unwritten;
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

// Nothing could be filled: why, under the headline and in a box, as the sweep says it.
void CFill::FreeBuffers() {
    m_worker.Wait();
    for (BYTE*& buffer : m_buffers) {
        if (buffer) VirtualFree(buffer, 0, MEM_RELEASE);
        buffer = nullptr;
    }
}

void CFill::SetUpFailed(const CString& text) {
    m_list.AddString(text);
    AfxMessageBox(text, MB_OK);
    PostMessageA(m_params.hwndNotify, WM_TEST_DONE, 1, 0);
}

}  // namespace

UINT FillThreadProc(LPVOID params) {
    CFill fill(*static_cast<const FillParams*>(params));
    fill.Run();
    return 0;
}
