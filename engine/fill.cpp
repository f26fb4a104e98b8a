// The fill's run from start to end, and the setup and common steps around it;
// writing, reading back, and the progress line and the log's end, are in
// fill_writing.cpp, fill_reading.cpp and fill_results.cpp.
#include "engine/fill.h"

#include "engine/fill_log.h"
#include "engine/fill_run.h"
#include "engine/setup_failure.h"
#include "engine/size_words.h"

namespace fill_detail {

using namespace fill_log;

constexpr ULONGLONG kLeastToFill = 1u << 20;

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

void CFill::Failed(LPCSTR operation, DWORD code, ULONGLONG offset, const std::string& line) {
    Log(line);
    m_failed = TRUE;
    CFillFailure& first = m_out.firstFailure;
    if (!first.operation.empty()) return;
    first = CFillFailure{operation, code, offset, line};
}

// Nothing could be filled: why, under the headline and in a box, as the sweep says it.
void CFill::SetUpFailed(const CString& text) {
    m_list.AddString(text);
    AfxMessageBox(text, MB_OK);
    PostMessageA(m_params.hwndNotify, WM_TEST_DONE, 1, 0);
}

void CFill::FreeBuffers() {
    m_worker.Wait();
    for (BYTE*& buffer : m_buffers) {
        if (buffer) VirtualFree(buffer, 0, MEM_RELEASE);
        buffer = nullptr;
    }
}

}  // namespace fill_detail

UINT FillThreadProc(LPVOID params) {
    fill_detail::CFill fill(*static_cast<const FillParams*>(params));
    fill.Run();
    return 0;
}
