#include "engine/fill_pattern.h"

#include <cstring>

namespace {

constexpr DWORD kWords = CFillPattern::kSectorSize / 8;  // 64: the offset, the test's number, 62 drawn
constexpr ULONGLONG kGolden = 0x9E3779B97F4A7C15ull;

// splitmix64's step: every word of a sector's body from its place and the test.
ULONGLONG Mixed(ULONGLONG value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

ULONGLONG SeedOf(ULONGLONG offset, ULONGLONG testNumber) { return Mixed(offset * kGolden ^ testNumber); }

ULONGLONG WordAt(const BYTE* sector, DWORD index) {
    ULONGLONG word = 0;
    std::memcpy(&word, sector + index * 8, 8);
    return word;
}

}  // namespace

void CFillPattern::StampSector(BYTE* sector, ULONGLONG offset) const {
    ULONGLONG words[kWords];
    words[0] = offset;
    words[1] = m_testNumber;
    ULONGLONG state = SeedOf(offset, m_testNumber);
    for (DWORD i = 2; i < kWords; ++i) words[i] = Mixed(state += kGolden);
    std::memcpy(sector, words, sizeof words);
}

void CFillPattern::Stamp(BYTE* data, ULONGLONG offset, DWORD bytes) const {
    for (DWORD done = 0; done + kSectorSize <= bytes; done += kSectorSize) StampSector(data + done, offset + done);
}

ULONGLONG CFillPattern::StampedOffset(const BYTE* sector) { return WordAt(sector, 0); }

BOOL CFillPattern::BodyHolds(const BYTE* sector, ULONGLONG offset) const {
    ULONGLONG state = SeedOf(offset, m_testNumber);
    ULONGLONG differ = 0;
    for (DWORD i = 2; i < kWords; ++i) differ |= WordAt(sector, i) ^ Mixed(state += kGolden);
    return differ == 0;
}

BOOL CFillPattern::Holds(const BYTE* sector, ULONGLONG offset) const {
    return WordAt(sector, 0) == offset && WordAt(sector, 1) == m_testNumber && BodyHolds(sector, offset);
}

DWORD CFillPattern::BytesMatching(const BYTE* sector, ULONGLONG offset) const {
    BYTE expected[kSectorSize];
    StampSector(expected, offset);
    DWORD same = 0;
    for (DWORD i = 0; i < kSectorSize; ++i) same += sector[i] == expected[i];
    return same;
}

// A sector stamped with this test's number for another place is a write that
// landed elsewhere: the drive maps two places onto one. One with this place's
// data but some bytes wrong, its stamp included, is corrupted; anything else
// (zeros, 0xFF, an earlier test's data) never came from this test.
CSectorFate CFillPattern::Judge(const BYTE* sector, ULONGLONG offset) const {
    if (Holds(sector, offset)) return CSectorFate::kGood;
    const ULONGLONG stamped = WordAt(sector, 0);
    if (WordAt(sector, 1) == m_testNumber && stamped != offset && stamped % kSectorSize == 0 &&
        BodyHolds(sector, stamped)) {
        return CSectorFate::kOverwritten;
    }
    if (stamped == offset && WordAt(sector, 1) == m_testNumber) return CSectorFate::kCorrupted;
    return BytesMatching(sector, offset) >= kSectorSize / 2 ? CSectorFate::kCorrupted : CSectorFate::kLost;
}
