// The fill's write phase: test files written until the drive is full, each
// chunk stamped ahead by the pattern worker while the one before is written.
#include <algorithm>

#include "engine/error_code_text.h"
#include "engine/fill_log.h"
#include "engine/fill_run.h"
#include "engine/size_words.h"

namespace fill_detail {

using namespace fill_log;

constexpr DWORD kWriteFlags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING;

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

}  // namespace fill_detail
