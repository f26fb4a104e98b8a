#include "platform/drives/drive_table.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/drives/device_facts.h"
#include "platform/drives/drive_space.h"
#include "platform/drives/mount_rules.h"
#include "platform/drives/mount_table_source.h"

namespace kelvory::platform {

namespace {

constexpr char kFirstExtraLetter = 'D';
constexpr char kLastLetter = 'Z';

// The letters of a table that has given none yet, in the order it gives them.
std::deque<char> NeverGivenLetters() {
    std::deque<char> letters;
    for (char letter = kFirstExtraLetter; letter <= kLastLetter; ++letter) letters.push_back(letter);
    return letters;
}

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
            if (taken.Take(letter, tableNumber_)) ++users_[letter];
        }
        return drive;
    }

    // Keeps `letter` in use, as a file call's thread does, until LetGo; false
    // when no mount has it now. *table is the table it was taken from.
    bool Hold(char letter, unsigned* table) {
        std::lock_guard lock(mutex_);
        Refresh();
        if (!letters_.count(letter) || testMappings_.count(letter)) return false;
        ++users_[letter];
        *table = tableNumber_;
        return true;
    }

    // A thread that took `letters` from table number `table` has ended.
    void LetGo(unsigned table, const std::set<char>& letters) {
        std::lock_guard lock(mutex_);
        if (table != tableNumber_) return;
        for (char letter : letters) {
            const auto users = users_.find(letter);
            if (users == users_.end() || --users->second > 0) continue;
            users_.erase(users);
            if (letters_.count(letter)) continue;  // its mount is still there
            free_.push_back(letter);
            if (waiting_ > 0) source_->MarkChanged();  // a waiting mount takes it at the next look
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
        users_.clear();
        free_ = NeverGivenLetters();
        waiting_ = 0;
        ++tableNumber_;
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
            if (!users_.count(letter)) free_.push_back(letter);
        }
        waiting_ = 0;
        for (const MountCandidate* m : arrivals) {
            const char letter = TakeFreeLetter();
            if (letter == 0) {
                ++waiting_;  // every letter is in use: it takes the first one freed
                continue;
            }
            gone_.erase(letter);
            next[letter] = Describe(letter, *m);
            ForgetDriveSpace(m->mountPoint);
        }
        letters_ = std::move(next);
    }

    // The letter free longest, or 0 when every letter is in use.
    char TakeFreeLetter() {
        if (free_.empty()) return 0;
        const char letter = free_.front();
        free_.pop_front();
        return letter;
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
    std::map<char, DriveInfo> gone_;   // letters whose mount has gone, until they are given again
    std::map<char, int> users_;        // threads that keep each letter in use
    std::deque<char> free_ = NeverGivenLetters();  // letters no mount has nor uses, free longest first
    int waiting_ = 0;                  // new mounts that found no free letter
    unsigned tableNumber_ = 1;         // counts new sources, so a thread's letters of an earlier table are let be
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

// Joins the drive's mount point with the components after "X:", resolving "."
// and ".." lexically; ".." at the root stays at the root, as Windows does.
std::string JoinUnderRoot(const std::string& root, const std::string& rest) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(rest);
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string joined = root;
    for (const std::string& p : parts) {
        if (joined.empty() || joined.back() != '/') joined += '/';
        joined += p;
    }
    return joined;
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

bool ParseDriveRoot(const char* text, char* letter) {
    if (!text || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':') return false;
    const bool rootOnly = text[2] == '\0' || ((text[2] == '\\' || text[2] == '/') && text[3] == '\0');
    *letter = text[0];
    return rootOnly;
}


namespace {

// The drive a drive-absolute path is on, through `lookUp`, and the path under its mount point.
template <typename LookUp>
std::optional<MappedPath> MapOnDrive(const char* path, int* error, LookUp lookUp) {
    const bool driveAbsolute = path && std::isalpha(static_cast<unsigned char>(path[0])) &&
                               path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (!driveAbsolute) {
        *error = path ? -EOPNOTSUPP : -EINVAL;
        return std::nullopt;
    }
    DriveState state = DriveState::NoDrive;
    std::optional<DriveInfo> drive = lookUp(UpperLetter(path[0]), &state);
    if (!drive) {
        *error = state == DriveState::Gone ? -ENOMEDIUM : -ENOTDIR;
        return std::nullopt;
    }
    std::string native = JoinUnderMountPoint(drive->mountPoint, path + 2);
    return MappedPath{std::move(native), std::move(*drive)};
}

}  // namespace

bool HoldLetter(char letter, unsigned* table) { return Drives().Hold(UpperLetter(letter), table); }

void LetGoOfLetter(unsigned table, char letter) { Drives().LetGo(table, {UpperLetter(letter)}); }

std::optional<MappedPath> MapWin32PathOnDrive(const char* path, int* error) {
    return MapOnDrive(path, error,
                      [](char letter, DriveState* state) { return Drives().LookUpForFileCall(letter, state); });
}

std::string JoinUnderMountPoint(const std::string& mountPoint, const char* rest) {
    std::string components(rest);
    for (char& c : components) {
        if (c == '\\') c = '/';
    }
    return JoinUnderRoot(mountPoint, components);
}

std::optional<std::string> MapWin32Path(const char* path, int* error) {
    std::optional<MappedPath> mapped =
        MapOnDrive(path, error, [](char letter, DriveState* state) { return Drives().LookUp(letter, state); });
    if (!mapped) return std::nullopt;
    return std::move(mapped->path);
}

}  // namespace kelvory::platform
