/*
 * Holds the sweep's pattern and read-back buffers; Allocate must succeed before FirstMismatch
 * compares them.
 */
#include "engine/sweep_buffers.h"

#include <cstring>

BOOL CTestBuffers::Allocate() {
    m_pWrite = static_cast<BYTE*>(VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    m_pRead = static_cast<BYTE*>(VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    // Free skips a null pointer, so it also cleans up when just one allocation succeeded.
    if (!m_pWrite || !m_pRead) {
        Free();
        return FALSE;
    }
    for (DWORD sector = 0; sector < kMaxSectors; ++sector) {
        std::memset(m_pWrite + sector * kSectorSize, PatternAt(sector * kSectorSize), kSectorSize);
    }
    std::memset(m_pRead, 0, kSize);
    return TRUE;
}

void CTestBuffers::Free() {
    if (m_pWrite) VirtualFree(m_pWrite, 0, MEM_RELEASE);
    if (m_pRead) VirtualFree(m_pRead, 0, MEM_RELEASE);
    // Nulled so that the destructor's Free after an explicit one does nothing.
    m_pWrite = nullptr;
    m_pRead = nullptr;
}

LONG CTestBuffers::FirstMismatch(DWORD bytes) const {
    if (std::memcmp(m_pWrite, m_pRead, bytes) == 0) return -1;
    // Needs no bound: memcmp has found a difference before `bytes`.
    DWORD offset = 0;
    while (m_pWrite[offset] == m_pRead[offset]) ++offset;
    return static_cast<LONG>(offset);
}
