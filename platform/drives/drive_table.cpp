#include "platform/drives/drive_table.h"

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/drives/device_facts.h"
#include "platform/drives/drive_lookup.h"
#include "platform/drives/drive_space.h"
#include "platform/drives/letter_book.h"
#include "platform/drives/mount_rules.h"
#include "platform/drives/mount_table_source.h"

namespace kelvory::platform {

namespace {

// The letters the calling thread keeps in use, let go when the thread ends.
// Those taken from an earlier table (before new sources) are no longer its.
class ThreadLetters {
public:
    ~ThreadLetters();
    // True the first time the thread takes `letter` from table number `table`.
    bool Take(char letter, unsigned table) {
        if (table != table_) {
            table_ = table;
            letters_.clear();
        }
        return letters_.insert(letter).second;
    }

private:
    unsigned table_ = 0;
    std::set<char> letters_;
};

struct Assigned {
    MountCandidate mount;
    DriveInfo info;
};

struct TestMapping {
    std::string directory;
    UINT driveType;

    DriveInfo Describe(char letter) const {
        return DriveInfo{letter, driveType, directory, "test directory", "", "", "", false, 0, ""};
    }
};

class DriveTable {
public:
    std::optional<DriveInfo> LookUp(char letter, DriveState* state) {
        std::lock_guard lock(mutex_);
        return LookUpLocked(letter, state);
    }

    // As LookUp, for a file call: a mount's letter stays in use while the
    // calling thread runs, even after the mount has gone.
    std::optional<DriveInfo> LookUpForFileCall(char letter, DriveState* state) {
        std::lock_guard lock(mutex_);
        std::optional<DriveInfo> drive = LookUpLocked(letter, state);
        if (drive && letters_.count(letter) && !testMappings_.count(letter)) {
            thread_local ThreadLetters taken;
            if (taken.Take(letter, book_.Table())) book_.Use(letter);
        }
        return drive;
    }

    // Keeps `letter` in use, as a file call's thread does, until LetGo; false
    // when no mount has it now. *table is the table it was taken from.
    bool Hold(char letter, unsigned* table) {
        std::lock_guard lock(mutex_);
        Refresh();
        if (!letters_.count(letter) || testMappings_.count(letter)) return false;
        book_.Use(letter);
        *table = book_.Table();
        return true;
    }

    // A thread that took `letters` from table number `table` has ended.
    void LetGo(unsigned table, const std::set<char>& letters) {
        std::lock_guard lock(mutex_);
        for (char letter : letters) {
            // A waiting mount takes a freed letter at the next look.
            if (book_.LetGo(table, letter, letters_.count(letter) > 0)) source_->MarkChanged();
        }
    }

    std::optional<DriveInfo> LookUpFormer(char letter) {
        std::lock_guard lock(mutex_);
        Refresh();
        if (const auto it = gone_.find(letter); it != gone_.end()) return it->second;
        return std::nullopt;
    }

    std::vector<DriveInfo> List() {
        std::lock_guard lock(mutex_);
        Refresh();
        std::map<char, DriveInfo> all;
        for (const auto& [letter, assigned] : letters_) all[letter] = assigned.info;
        for (const auto& [letter, mapping] : testMappings_) {
            all[letter] = mapping.Describe(letter);
        }
        std::vector<DriveInfo> drives;
        for (auto& [letter, info] : all) drives.push_back(info);
        return drives;
    }

    // A new source starts afresh, as a new run of the program would.
    void SetSources(const DriveSources& sources) {
        std::lock_guard lock(mutex_);
        sources_ = sources;
        source_ = std::make_unique<MountTableSource>(sources.mountinfoPath);
        letters_.clear();
        gone_.clear();
        book_.Reset();
    }

    std::string SysRoot() {
        std::lock_guard lock(mutex_);
        return sources_.sysRoot;
    }
    std::string MountTablePath() {
        const std::lock_guard lock(mutex_);
        return sources_.mountinfoPath;
    }

    void MarkChanged() {
        std::lock_guard lock(mutex_);
        source_->MarkChanged();
    }

    int Reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }

    void Map(char letter, const std::string& directory, UINT type) {
        std::lock_guard lock(mutex_);
        testMappings_[letter] = TestMapping{directory, type};
    }

    void ClearMappings() {
        std::lock_guard lock(mutex_);
        testMappings_.clear();
    }

private:
    std::optional<DriveInfo> LookUpLocked(char letter, DriveState* state) {
        DriveState ignored;
        state = state ? state : &ignored;
        if (const auto mapped = testMappings_.find(letter); mapped != testMappings_.end()) {
            *state = DriveState::Mounted;
            return mapped->second.Describe(letter);
        }
        const bool readable = Refresh();
        if (const auto it = letters_.find(letter); it != letters_.end()) {
            *state = DriveState::Mounted;
            return it->second.info;
        }
        *state = !readable ? DriveState::Unreadable : gone_.count(letter) ? DriveState::Gone : DriveState::NoDrive;
        return std::nullopt;
    }

    // Rebuilds the letters when the kernel says the mount table changed.
    bool Refresh() {
        bool readable = true;
        const std::optional<std::string> content = source_->ReadIfChanged(&readable);
        if (!content) return readable;
        const auto mounts = ParseMountTable(*content);
        if (!mounts) {
            source_->MarkChanged();  // try again next time
            return false;
        }
        ++reads_;
        Reassign(*mounts);
        return true;
    }

    // Mounts still there keep their letters; the letters of mounts that went
    // are let go, unless in use; then new mounts take free letters in order.
    void Reassign(const std::vector<MountCandidate>& mounts) {
        const std::vector<MountCandidate> testable = TestableMounts(mounts);
        std::map<char, Assigned> next;
        std::vector<const MountCandidate*> arrivals;
        for (const MountCandidate& m : testable) {
            const char letter = m.mountPoint == "/" ? 'C' : LetterHeldBy(m);
            if (letter == 0 || next.count(letter)) {
                arrivals.push_back(&m);
                continue;
            }
            next[letter] = Describe(letter, m);
            const auto held = letters_.find(letter);
            if (held == letters_.end() || held->second.mount.options != m.options) ForgetDriveSpace(m.mountPoint);
        }
        for (const auto& [letter, assigned] : letters_) {
            if (next.count(letter)) continue;
            gone_[letter] = assigned.info;
            book_.MountWent(letter);
        }
        const std::vector<char> given = book_.GiveToNewMounts(arrivals.size());
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            const char letter = given[i];
            if (letter == 0) continue;  // it waits for a letter to be freed
            gone_.erase(letter);
            next[letter] = Describe(letter, *arrivals[i]);
            ForgetDriveSpace(arrivals[i]->mountPoint);
        }
        letters_ = std::move(next);
    }

    char LetterHeldBy(const MountCandidate& m) const {
        for (const auto& [letter, assigned] : letters_) {
            if (assigned.mount.mountId == m.mountId && assigned.mount.mountPoint == m.mountPoint) {
                return letter;
            }
        }
        return 0;
    }

    Assigned Describe(char letter, const MountCandidate& m) const {
        const DeviceFacts device = ReadDeviceFacts(sources_.sysRoot, static_cast<dev_t>(m.devno));
        return Assigned{m, DriveInfo{letter, ClassifyDrive(m, device), m.mountPoint, m.source, m.fsType,
                                     device.bus, ReadLabel(sources_.devRoot, m.source), m.readOnly, m.devno,
                                     m.options}};
    }

    std::mutex mutex_;
    DriveSources sources_;
    std::unique_ptr<MountTableSource> source_ = std::make_unique<MountTableSource>(sources_.mountinfoPath);
    std::map<char, Assigned> letters_;
    std::map<char, DriveInfo> gone_;  // letters whose mount has gone, until they are given again
    LetterBook book_;                 // free letters, waiting mounts, letters kept in use
    int reads_ = 0;
    std::map<char, TestMapping> testMappings_;
};

// Never destroyed: the mount watch's thread may read it while the process exits.
DriveTable& Drives() {
    static auto* table = new DriveTable;
    return *table;
}

ThreadLetters::~ThreadLetters() {
    if (!letters_.empty()) Drives().LetGo(table_, letters_);
}

char UpperLetter(char letter) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

}  // namespace

void SetDriveSourcesForTesting(const DriveSources& sources) { Drives().SetSources(sources); }

void MountTableChangedForTesting() { Drives().MarkChanged(); }

std::string DriveSysRoot() { return Drives().SysRoot(); }
std::string DriveMountTablePath() { return Drives().MountTablePath(); }

int MountTableReadsForTesting() { return Drives().Reads(); }

void MapDriveLetterForTesting(char letter, const std::string& directory, UINT driveType) {
    Drives().Map(UpperLetter(letter), directory, driveType);
}

void ClearDriveLetterMappingsForTesting() { Drives().ClearMappings(); }

std::optional<DriveInfo> LookUpDrive(char letter, DriveState* state) {
    return Drives().LookUp(UpperLetter(letter), state);
}

std::optional<DriveInfo> LookUpFormerDrive(char letter) { return Drives().LookUpFormer(UpperLetter(letter)); }

std::vector<DriveInfo> ListDrives() { return Drives().List(); }

bool HoldLetter(char letter, unsigned* table) { return Drives().Hold(UpperLetter(letter), table); }

void LetGoOfLetter(unsigned table, char letter) { Drives().LetGo(table, {UpperLetter(letter)}); }

std::optional<DriveInfo> LookUpDriveForFileCall(char letter, DriveState* state) {
    return Drives().LookUpForFileCall(UpperLetter(letter), state);
}

}  // namespace kelvory::platform
