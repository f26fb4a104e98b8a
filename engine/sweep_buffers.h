// The sweep's two 512 KiB buffers: the pattern to write and the place to read back.
#pragma once

#include "engine/sweep_log.h"
#include "platform/win32.h"

class CTestBuffers {
public:
    static constexpr DWORD kSectorSize = sweep_log::kSectorSize;
    static constexpr DWORD kMaxSectors = sweep_log::kLastSectors;
    static constexpr DWORD kSize = sweep_log::kLargestTransfer;

    // The pattern's byte at `offset`: sector i is filled with (i + 1) mod 256.
    static constexpr BYTE PatternAt(DWORD offset) { return static_cast<BYTE>((offset / kSectorSize + 1) % 256); }

    CTestBuffers() = default;
    ~CTestBuffers() { Free(); }
    CTestBuffers(const CTestBuffers&) = delete;
    CTestBuffers& operator=(const CTestBuffers&) = delete;

    // Allocates both buffers page-aligned, as unbuffered transfers need; builds the
    // pattern and zeroes the read buffer.
    BOOL Allocate();
    void Free();

    const BYTE* Written() const { return m_pWrite; }
    BYTE* ReadBack() { return m_pRead; }

    // The offset of the first byte in [0, bytes) that differs, or -1 if none does.
    LONG FirstMismatch(DWORD bytes) const;

private:
    BYTE* m_pWrite = nullptr;
    BYTE* m_pRead = nullptr;
};
