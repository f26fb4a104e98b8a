// The fill's read-back: every byte written is read again and each sector's fate
// told, checked by the pattern worker while the next chunk is read.
#include <algorithm>

#include "engine/fill_log.h"
#include "engine/fill_run.h"
#include "engine/size_words.h"

namespace fill_detail {

using namespace fill_log;

constexpr DWORD kReadFlags = FILE_FLAG_NO_BUFFERING;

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
        m_unopenedBytes += record.bytes;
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

}  // namespace fill_detail
