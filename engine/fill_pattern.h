// The data a fill writes: every 512-byte sector names its own place. It holds
// its offset in the fill and the test's random number, and the rest of it is
// drawn from both, so a sector read back tells whether it is this test's data,
// for this place, and intact.
#pragma once

#include "engine/fill_outcome.h"
#include "platform/win32.h"

class CFillPattern {
public:
    static constexpr DWORD kSectorSize = 512;

    explicit CFillPattern(ULONGLONG testNumber) : m_testNumber(testNumber) {}

    ULONGLONG TestNumber() const { return m_testNumber; }

    // Fills `bytes` (whole sectors) with the data of fill offset `offset` on.
    void Stamp(BYTE* data, ULONGLONG offset, DWORD bytes) const;

    // Whether `sector`, read back from fill offset `offset`, is what was written there.
    BOOL Holds(const BYTE* sector, ULONGLONG offset) const;

    // The fill offset a sector says it was written for (a lost sector's says nothing).
    static ULONGLONG StampedOffset(const BYTE* sector);

    // The fate of a sector read back from fill offset `offset`.
    CSectorFate Judge(const BYTE* sector, ULONGLONG offset) const;

private:
    void StampSector(BYTE* sector, ULONGLONG offset) const;
    BOOL BodyHolds(const BYTE* sector, ULONGLONG offset) const;
    DWORD BytesMatching(const BYTE* sector, ULONGLONG offset) const;

    ULONGLONG m_testNumber;
};
