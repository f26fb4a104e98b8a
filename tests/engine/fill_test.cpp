// Fill and verify on real filesystems on loop devices: every sector's fate, as
// the drive gives it back, is named with its place and kind; a write the drive
// refuses ends the fill there and says how much the drive kept; a stop and a
// full drive say so; no file is left. Skips without root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/fill.h"
#include "engine/fill_log.h"
#include "engine/fill_pattern.h"
#include "platform/kernel32/file_backend.h"
#include "tests/support/box_answerer.h"
#include "tests/support/counterfeit_drive.h"
#include "tests/support/fill_harness.h"
#include "tests/support/loop_device.h"

namespace {

using kelvory::platform::FileBackend;
using kelvory::platform::ForwardingBackend;
using kelvory::testing::CounterfeitDrive;
using kelvory::testing::CounterfeitSpec;
using kelvory::testing::FillRunOf;
using kelvory::testing::LoopDevice;
using kelvory::testing::LoopFilesystem;

constexpr ULONGLONG kMiB = 1ull << 20;

// The fates a sector read back can have, one table: what the drive hands back
// instead of the data written there.
struct SectorCase {
    const char* what;
    CSectorFate fate;
    // Turns a freshly stamped sector, in place, into what the drive is to hand back. The cases
    // capture nothing, so a plain function pointer can hold them.
    void (*spoil)(BYTE* sector, const CFillPattern& pattern);
};

// The sector is stamped for offset 4096. A stamp from another pattern (seed 7) counts as lost,
// since nothing of this test is there; this pattern's stamp for 4096 + 400 MiB counts as
// overwritten, since this test's own data sits in the wrong place. The last three keep part of the
// right sector and count as corrupted: byte 3 lies in the 16-byte stamp, byte 300 in the data
// after it.
const SectorCase kSectorCases[] = {
    {"as written", CSectorFate::kGood, [](BYTE*, const CFillPattern&) {}},
    {"zeros", CSectorFate::kLost, [](BYTE* s, const CFillPattern&) { std::memset(s, 0, 512); }},
    {"0xFF", CSectorFate::kLost, [](BYTE* s, const CFillPattern&) { std::memset(s, 0xFF, 512); }},
    {"an earlier test's", CSectorFate::kLost, [](BYTE* s, const CFillPattern&) { CFillPattern(7).Stamp(s, 4096, 512); }},
    {"another place's of this test", CSectorFate::kOverwritten,
     [](BYTE* s, const CFillPattern& p) { p.Stamp(s, 4096 + 400 * kMiB, 512); }},
    {"one byte flipped", CSectorFate::kCorrupted, [](BYTE* s, const CFillPattern&) { s[300] ^= 0x10; }},
    {"its stamp broken, its data intact", CSectorFate::kCorrupted, [](BYTE* s, const CFillPattern&) { s[3] ^= 0x01; }},
    {"its place's stamp over other data", CSectorFate::kCorrupted,
     [](BYTE* s, const CFillPattern&) { std::memset(s + 16, 0, 496); }},
};

TEST(FillPattern, EachSectorTellsItsFate) {
    const CFillPattern pattern(0x1234'5678'9ABC'DEF0ull);
    for (const SectorCase& c : kSectorCases) {
        BYTE sector[512];
        pattern.Stamp(sector, 4096, 512);
        c.spoil(sector, pattern);
        // Comparing words instead of enum values makes a failure print both fates by name.
        EXPECT_EQ(FateWord(pattern.Judge(sector, 4096)), std::string(FateWord(c.fate))) << c.what;
        // Holds must agree with Judge: true for the untouched sector, false for the seven spoiled
        // ones.
        EXPECT_EQ(pattern.Holds(sector, 4096), c.fate == CSectorFate::kGood) << c.what;
    }
}

// What the drive does to what the fill reads back, by offset in the first file
// (where fill offsets and file offsets are the same): spoils or fails it.
struct ReadLie {
    // Start of the half-open range [offset, offset + bytes). A spoiling lie works only when one
    // read covers the whole range; kFail works on any read that touches it.
    ULONGLONG offset;
    DWORD bytes;
    // kEarlierPlace puts the bytes just before the range over it, so 512 bytes at 2 MiB come back
    // as the sector at 2 MiB - 512. kFlipByte inverts byte 100 of the range.
    enum { kZeros, kEarlierPlace, kFlipByte, kFail } lie;
};

// A backend over the real one that lies in reads of the fill's first file and
// refuses writes past a point, as a drive that is not what it claims does.
class LyingDrive final : public ForwardingBackend {
public:
    // Forwards to the backend in force at construction, so it must be built before SetFileBackend
    // installs it. Passing ~0ull as the limit turns refusals off.
    LyingDrive(std::vector<ReadLie> lies, ULONGLONG refuseWritesFrom)
        : ForwardingBackend(kelvory::platform::CurrentFileBackend()), lies_(std::move(lies)),
          refuseFrom_(refuseWritesFrom) {}

    int Open(const std::string& path, int flags, mode_t mode) override {
        const int fd = inner().Open(path, flags, mode);
        std::lock_guard lock(mutex_);
        // Only O_DIRECT opens are tracked; other files pass through without lies or refusals.
        // Opening the first path again gives a new entry, still marked first, with its position at
        // 0.
        if (fd >= 0 && (flags & O_DIRECT)) {
            if (first_.empty()) first_ = path;
            files_[fd] = File{path == first_, 0};
        }
        return fd;
    }
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        const File file = Position(fd);
        // The limit counts bytes over all files together, and a write that would cross it is
        // refused whole. With a limit of 24 MiB and writes of 8 MiB, the third reaches exactly 24
        // and passes, and the fourth is refused.
        if (file.known && written_ + count > refuseFrom_) return -EIO;
        const ssize_t done = inner().Write(fd, buffer, count);
        if (done > 0) Moved(fd, static_cast<size_t>(done), true);
        return done;
    }
    ssize_t Read(int fd, void* buffer, size_t count) override {
        const File file = Position(fd);
        if (file.first) {
            for (const ReadLie& lie : lies_) {
                // Checked before the real read, so a failed read moves neither the file's offset
                // nor the tracked one. A large read fails for a small bad range, and only smaller
                // reads can narrow it down.
                if (lie.lie == ReadLie::kFail && Overlaps(file.at, count, lie)) return -EIO;
            }
        }
        const ssize_t done = inner().Read(fd, buffer, count);
        if (done <= 0) return done;
        if (file.first) {
            // The copy in file dates from before the read, so file.at is still the offset of the
            // buffer's first byte; Moved must come after this.
            for (const ReadLie& lie : lies_) Spoil(static_cast<BYTE*>(buffer), file.at, static_cast<size_t>(done), lie);
        }
        Moved(fd, static_cast<size_t>(done), false);
        return done;
    }
    long long Seek(int fd, long long offset) override {
        const long long at = inner().Seek(fd, offset);
        std::lock_guard lock(mutex_);
        // Follows the real seek, so that reads after a jump still meet the right lies; a failed
        // seek keeps the old position.
        if (at >= 0 && files_.count(fd)) files_[fd].at = static_cast<ULONGLONG>(at);
        return at;
    }
    int Close(int fd) override {
        {
            std::lock_guard lock(mutex_);
            // Erased before the real close: once closed, the descriptor's number can go to a file
            // opened on another thread, and a late erase could drop that file's entry.
            files_.erase(fd);
        }
        return inner().Close(fd);
    }

private:
    struct File {
        bool first = false;
        ULONGLONG at = 0;
        // Set only in the copy that Position returns, so an untracked descriptor gives a File with
        // both known and first false.
        bool known = false;
    };
    File Position(int fd) {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(fd);
        if (it == files_.end()) return File{};
        File file = it->second;
        file.known = true;
        return file;
    }
    void Moved(int fd, size_t bytes, bool wrote) {
        std::lock_guard lock(mutex_);
        if (files_.count(fd)) files_[fd].at += bytes;
        if (wrote) written_ += bytes;
    }
    static bool Overlaps(ULONGLONG at, size_t count, const ReadLie& lie) {
        // Touching ends do not count: a read of 8 MiB from offset 8 MiB meets a lie at 12 MiB, but
        // a read that ends at exactly 12 MiB does not.
        return at < lie.offset + lie.bytes && lie.offset < at + count;
    }
    static void Spoil(BYTE* data, ULONGLONG at, size_t count, const ReadLie& lie) {
        // The range must lie wholly within the bytes read, which keeps the changes below inside
        // the buffer.
        if (!Overlaps(at, count, lie) || lie.offset < at || lie.offset + lie.bytes > at + count) return;
        BYTE* place = data + (lie.offset - at);
        if (lie.lie == ReadLie::kZeros) std::memset(place, 0, lie.bytes);
        if (lie.lie == ReadLie::kFlipByte) place[100] ^= 0xFF;
        // The source is in the same buffer, so the range must start at least its own length into
        // the read. The two stretches then meet without overlapping, as memcpy requires.
        if (lie.lie == ReadLie::kEarlierPlace && lie.offset - at >= lie.bytes) std::memcpy(place, place - lie.bytes, lie.bytes);
    }

    std::mutex mutex_;
    std::vector<ReadLie> lies_;
    ULONGLONG refuseFrom_;
    std::string first_;
    std::map<int, File> files_;
    // Seeks, reads and reopening leave this total alone, so going back in a file gives no room
    // back.
    ULONGLONG written_ = 0;
};

// A backend that asks the fill to stop once it has made `writes` writes, as a
// user who stops it in the middle does.
class StopsAfterWrites final : public ForwardingBackend {
public:
    StopsAfterWrites(HANDLE stop, int writes)
        : ForwardingBackend(kelvory::platform::CurrentFileBackend()), stop_(stop), left_(writes) {}
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        const ssize_t done = inner().Write(fd, buffer, count);
        // The event is set before this write returns, so its bytes still count as written. Later
        // writes take the counter below zero and do not set the event again.
        if (done > 0 && --left_ == 0) SetEvent(stop_);
        return done;
    }

private:
    HANDLE stop_;
    std::atomic<int> left_;
};


class Fill : public ::testing::Test {
protected:
    void SetUp() override {
        // The option -m 0 keeps ext4 from reserving blocks for root, so the free space can be
        // filled.
        drive_ = std::make_unique<LoopDevice>(LoopFilesystem{"mkfs.ext4 -q -F -m 0", 512, "64M"});
        if (!drive_->ok()) GTEST_SKIP() << drive_->reason();
        letter_ = drive_->Letter();
        ASSERT_NE(letter_, 0);
    }
    // Runs even when a test ends early at a failed ASSERT, so a fake backend cannot stay in force
    // for the next test.
    void TearDown() override { kelvory::platform::SetFileBackend(nullptr); }

    std::unique_ptr<LoopDevice> drive_;
    char letter_ = 0;
};

TEST_F(Fill, AnHonestDrivePassesWithEveryByteReadBackFromIt) {
    // The device's own counter shows where the read-back came from: data served from the page
    // cache would leave the difference below bytesWritten.
    const unsigned long long readBefore = drive_->BytesRead();
    const FillRunOf run(letter_);
    EXPECT_EQ(run.Verdict(), sweep_log::kPassed);
    EXPECT_EQ(run.notices, 1);
    const CFillOutcome& o = run.outcome;
    EXPECT_GT(o.bytesWritten, o.freeBytes * 9 / 10) << "the free space is filled";
    EXPECT_EQ(o.bytesRead, o.bytesWritten);
    EXPECT_EQ(o.verifiedBytes, o.bytesWritten);
    EXPECT_EQ(o.badBytes, 0u);
    EXPECT_EQ(o.usableBytes, o.announcedBytes);
    EXPECT_GE(drive_->BytesRead() - readBefore, o.bytesWritten) << "the read-back came from the device";
    EXPECT_FALSE(o.writeSpeeds.empty());
    EXPECT_FALSE(o.readSpeeds.empty());
    EXPECT_TRUE(drive_->Files().empty());
}

// Each lie is named with its place, its length and its kind, and the whole
// of the rest is verified.
TEST_F(Fill, EachBadRangeIsNamedWithItsPlaceLengthAndKind) {
    // In rising order, because the results are compared by index, and far enough apart not to
    // merge. The first three fall in the first 8 MiB; the fourth makes the read at 8 MiB fail, and
    // reading again has to narrow that down to 64 KiB.
    const std::vector<ReadLie> lies = {
        {1 * kMiB, 4096, ReadLie::kZeros},
        {2 * kMiB, 512, ReadLie::kEarlierPlace},
        {3 * kMiB, 512, ReadLie::kFlipByte},
        {12 * kMiB, 64 * 1024, ReadLie::kFail},
    };
    kelvory::platform::SetFileBackend(std::make_shared<LyingDrive>(lies, ~0ull));
    const FillRunOf run(letter_);
    kelvory::platform::SetFileBackend(nullptr);
    EXPECT_EQ(run.Verdict(), sweep_log::kFailed);
    const std::vector<CBadRange>& ranges = run.outcome.badRanges;
    ASSERT_EQ(ranges.size(), lies.size());
    const CSectorFate kinds[] = {CSectorFate::kLost, CSectorFate::kOverwritten, CSectorFate::kCorrupted,
                                 CSectorFate::kUnreadable};
    for (size_t i = 0; i < lies.size(); ++i) {
        EXPECT_EQ(ranges[i].offset, lies[i].offset) << i;
        EXPECT_EQ(ranges[i].bytes, lies[i].bytes) << i;
        EXPECT_EQ(FateWord(ranges[i].kind), std::string(FateWord(kinds[i]))) << i;
    }
    EXPECT_TRUE(run.Has("Bad range at offset 2,097,152: 512 bytes overwritten"));
    EXPECT_TRUE(run.Has("Read failed with 0000045Dh at offset 8,388,608")) << "the first failed read, whose 8 MiB were read again";
    const CFillOutcome& o = run.outcome;
    // The four lengths add up to 70,656 bytes. With the verified bytes they must make up
    // everything written, so a sector left out or counted twice would show.
    EXPECT_EQ(o.badBytes, 4096u + 512 + 512 + 64 * 1024);
    EXPECT_EQ(o.verifiedBytes + o.badBytes, o.bytesWritten);
    EXPECT_EQ(o.usableBytes, o.announcedBytes - o.badBytes);
    EXPECT_TRUE(drive_->Files().empty());
}

// A drive that refuses writes past what it keeps: the fill ends there, what was
// written is verified, and the drive's real size is said.
TEST_F(Fill, ADriveThatRefusesWritesPastAPointIsNotTheSizeItClaims) {
    kelvory::platform::SetFileBackend(std::make_shared<LyingDrive>(std::vector<ReadLie>{}, 24 * kMiB));
    const FillRunOf run(letter_);
    kelvory::platform::SetFileBackend(nullptr);
    EXPECT_EQ(run.Verdict(), sweep_log::kFailed);
    const CFillOutcome& o = run.outcome;
    EXPECT_EQ(o.bytesWritten, 24 * kMiB);
    EXPECT_EQ(o.verifiedBytes, 24 * kMiB);
    EXPECT_TRUE(run.Has("Write failed with 0000045Dh at offset 25,165,824"));
    // Only the free space that could not be written is taken off the announced size; space already
    // in use at the start counts as usable.
    EXPECT_EQ(o.usableBytes, o.announcedBytes - (o.freeBytes - o.bytesWritten));
    bool said = false;
    for (const std::string& line : run.lines) said = said || line.find("it is not the size it claims") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_TRUE(drive_->Files().empty());
}

TEST_F(Fill, AStopEndsItAndLeavesNoFile) {
    // Manual reset, initially unset: once set it stays set, however often the fill looks at it.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    kelvory::platform::SetFileBackend(std::make_shared<StopsAfterWrites>(stop, 2));
    const FillRunOf run(letter_, stop);
    kelvory::platform::SetFileBackend(nullptr);
    CloseHandle(stop);
    EXPECT_EQ(run.outcome.bytesWritten, 2 * fill_log::kChunkBytes);
    EXPECT_TRUE(run.outcome.stopped);
    EXPECT_TRUE(run.Has(fill_log::kStopped));
    EXPECT_TRUE(run.Has(fill_log::kNotVerified));
    EXPECT_EQ(run.notices, 1);
    EXPECT_LT(run.outcome.bytesWritten, run.outcome.freeBytes);
    EXPECT_TRUE(drive_->Files().empty());
}

TEST_F(Fill, AFullDriveIsSaidInWords) {
    const std::string filler = (drive_->mountPoint() / "filler").string();
    // Leaves about 64 KiB free: available blocks times block size, less 65,536. If fallocate
    // fails, dd writes zeros until the drive is full, which ends in an error, so the closing true
    // makes the exit status 0.
    ASSERT_EQ(std::system(("fallocate -l $(( $(stat -f -c '%a*%S' " + drive_->mountPoint().string() +
                           ") - 65536 )) " + filler + " 2>/dev/null || dd if=/dev/zero of=" + filler +
                           " bs=1M status=none 2>/dev/null; true").c_str()),
              0);
    kelvory::testing::BoxAnswerer answerer({QMessageBox::Ok});
    const FillRunOf run(letter_);
    ASSERT_EQ(answerer.seen().size(), 1u) << "said in a box, as the sweep says why it cannot start";
    EXPECT_EQ(answerer.seen()[0].text.toStdString(), fill_log::kNothingToFill);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[1], fill_log::kNothingToFill);
    EXPECT_EQ(run.notices, 1);
    EXPECT_FALSE(run.outcome.started);
    unlink(filler.c_str());
}

// Drives that announce 256 MiB and keep 64, exFAT on them as it comes,
// through its FUSE daemon: each is caught with the right kind of range, and
// what it really keeps is said within 2 %; the honest one passes.
struct CounterfeitCase {
    const char* what;
    CounterfeitSpec::Kind kind;
    CSectorFate mostly;  // the kind of most bad bytes
};

TEST(FillOfACounterfeitDrive, CatchesEachKindAndItsRealSize) {
    const CounterfeitCase cases[] = {
        {"an honest drive", CounterfeitSpec::kHonest, CSectorFate::kGood},
        {"a drive that wraps", CounterfeitSpec::kWraps, CSectorFate::kOverwritten},
        {"a drive that loses its tail", CounterfeitSpec::kLosesTail, CSectorFate::kLost},
        {"a drive whose tail fails", CounterfeitSpec::kFailsTail, CSectorFate::kGood},  // its writes fail there
    };
    for (const CounterfeitCase& c : cases) {
        CounterfeitSpec spec;
        spec.kind = c.kind;
        spec.announcedMiB = 256;
        spec.keptMiB = 64;
        spec.mkfs = "mkfs.exfat";
        spec.mount = "mount.exfat-fuse";
        // Ends the whole test, not just this case.
        if (const std::string why = CounterfeitDrive::Unavailable(spec); !why.empty()) GTEST_SKIP() << why;
        CounterfeitDrive drive(spec);
        ASSERT_TRUE(drive.ok()) << c.what << ": " << drive.reason();
        const char letter = drive.Letter();
        ASSERT_NE(letter, 0) << c.what;
        const unsigned long long servedBefore = drive.BytesReadFromStore();
        const FillRunOf run(letter);
        const CFillOutcome& o = run.outcome;
        EXPECT_TRUE(drive.Files().empty()) << c.what << ": no file is left";
        if (c.kind == CounterfeitSpec::kHonest) {
            EXPECT_EQ(run.Verdict(), sweep_log::kPassed) << c.what;
            EXPECT_EQ(o.verifiedBytes, o.bytesWritten) << c.what;
            EXPECT_GE(drive.BytesReadFromStore() - servedBefore, o.bytesWritten) << c.what << ": read from the drive";
            continue;
        }
        EXPECT_EQ(run.Verdict(), sweep_log::kFailed) << c.what;
        // One slot for each of the five fates, indexed by the enum's number; a further fate would
        // need a longer array.
        unsigned long long byKind[5] = {};
        for (const CBadRange& range : o.badRanges) byKind[static_cast<int>(range.kind)] += range.bytes;
        if (c.mostly != CSectorFate::kGood) {
            EXPECT_EQ(static_cast<int>(std::max_element(std::begin(byKind), std::end(byKind)) - std::begin(byKind)),
                      static_cast<int>(c.mostly))
                << c.what;
        } else {
            // This tail is met while writing, so the evidence is the first failure and not a kind
            // of bad range.
            EXPECT_EQ(o.firstFailure.operation, "write") << c.what;
        }
        const double kept = static_cast<double>(drive.KeptBytes());
        // With 64 MiB kept, the tolerance is about 1.28 MiB either way.
        EXPECT_NEAR(static_cast<double>(o.usableBytes), kept, kept * 0.02) << c.what << ": its real size";
        bool said = false;
        for (const std::string& line : run.lines) said = said || line.find("it is not the size it claims") != std::string::npos;
        EXPECT_TRUE(said) << c.what;
    }
}

}  // namespace
