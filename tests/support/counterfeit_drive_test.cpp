/*
 * Checks the counterfeit drive from outside, through the block device and through a mounted
 * filesystem. The raw tests write one stamped block inside the kept part and one exactly the kept
 * size further on, then read both back and compare them with what the kind should show. The
 * mounted tests write a file and look at the drive letter, the listing and the store's byte count.
 * Both skip where the machine cannot make the drive; the last test needs no such machine, since it
 * expects a refusal.
 */
#include "tests/support/counterfeit_drive.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>

namespace {

using kelvory::testing::CounterfeitDrive;
using kelvory::testing::CounterfeitSpec;

constexpr unsigned long long kMiB = 1ull << 20;
// A multiple of 4096, as direct I/O needs whole sectors on the 4096-byte case too.
constexpr size_t kBlock = 64 * 1024;

// Memory from aligned_alloc() has to go back through free(), not delete[].
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char[], FreeDeleter>;

// Aligned for O_DIRECT; the contents are not initialised.
Buffer AlignedBuffer() { return Buffer(static_cast<unsigned char*>(std::aligned_alloc(4096, kBlock))); }

// A block that says what wrote it and where: each 8-byte word holds the tag
// and the word's own offset on the device.
Buffer Stamped(uint64_t tag, unsigned long long offset) {
    Buffer block = AlignedBuffer();
    for (size_t i = 0; i < kBlock; i += 8) {
        // The tag fills the top byte and the offset the rest: 'N' (0x4E) at 3 MiB + 4096 gives
        // 0x4E00000000301000. A block that turns up in the wrong place is thus told apart.
        const uint64_t word = tag << 56 | (offset + i);
        std::memcpy(block.get() + i, &word, 8);
    }
    return block;
}

// 0, or the errno the transfer failed with.
int Transfer(bool write, int fd, unsigned char* block, unsigned long long offset) {
    const ssize_t done = write ? pwrite(fd, block, kBlock, static_cast<off_t>(offset))
                               : pread(fd, block, kBlock, static_cast<off_t>(offset));
    if (done < 0) return errno;
    // A short transfer counts as EIO, so 0 means the whole block moved.
    return done == static_cast<ssize_t>(kBlock) ? 0 : EIO;
}

// What a read back is expected to show.
enum class Shows { kNear, kFar, kZeros, kFails };

struct RawCase {
    const char* name;
    CounterfeitSpec::Kind kind;
    unsigned sectorSize;
    Shows nearShows;  // X, after writing "near" at X and then "far" at kept + X
    Shows farShows;   // kept + X
};

// What each kind does past its kept part, on the raw loop device: no filesystem.
const RawCase kRawCases[] = {
    {"Honest", CounterfeitSpec::kHonest, 512, Shows::kNear, Shows::kFar},
    {"Wraps", CounterfeitSpec::kWraps, 512, Shows::kFar, Shows::kFar},
    {"WrapsWith4KSectors", CounterfeitSpec::kWraps, 4096, Shows::kFar, Shows::kFar},
    {"LosesTail", CounterfeitSpec::kLosesTail, 512, Shows::kNear, Shows::kZeros},
    {"FailsTail", CounterfeitSpec::kFailsTail, 512, Shows::kNear, Shows::kFails},
};

// GoogleTest finds this by argument type and prints the case's name instead of its bytes.
void PrintTo(const RawCase& c, std::ostream* out) { *out << c.name; }

class CounterfeitRawDevice : public ::testing::TestWithParam<RawCase> {};

TEST_P(CounterfeitRawDevice, KeepsWhatItsKindKeeps) {
    const RawCase& c = GetParam();
    CounterfeitSpec spec;
    spec.kind = c.kind;
    spec.announcedMiB = 32;
    spec.keptMiB = 8;
    spec.mkfs = "";
    spec.sectorSize = c.sectorSize;
    if (const std::string why = CounterfeitDrive::Unavailable(spec); !why.empty()) GTEST_SKIP() << why;
    CounterfeitDrive drive(spec);
    ASSERT_TRUE(drive.ok()) << drive.reason();
    EXPECT_TRUE(drive.mountPoint().empty());

    // O_DIRECT goes round the page cache of the loop device; otherwise a read could be met from
    // the block just written and show nothing of the store.
    const int fd = open(drive.device().c_str(), O_RDWR | O_DIRECT | O_CLOEXEC);
    ASSERT_GE(fd, 0) << drive.device() << ": " << std::strerror(errno);
    unsigned long long size = 0;
    int sectorSize = 0;
    EXPECT_EQ(ioctl(fd, BLKGETSIZE64, &size), 0);
    EXPECT_EQ(size, 32 * kMiB) << "it announces all 32 MiB";
    EXPECT_EQ(ioctl(fd, BLKSSZGET, &sectorSize), 0);
    EXPECT_EQ(static_cast<unsigned>(sectorSize), c.sectorSize);

    // far is 11 MiB + 4096, and modulo 8 MiB that is near again, so on a wrapping drive the two
    // blocks share one place. Both offsets are multiples of 4096, as direct I/O requires.
    const unsigned long long kept = 8 * kMiB, near = 3 * kMiB + 4096, far = kept + near;
    const Buffer nearBlock = Stamped('N', near), farBlock = Stamped('F', far), zeros = AlignedBuffer();
    std::memset(zeros.get(), 0, kBlock);
    // The near block has to go first: the wrapping cases expect the later far block to have
    // replaced it.
    ASSERT_EQ(Transfer(true, fd, nearBlock.get(), near), 0);
    EXPECT_EQ(Transfer(true, fd, farBlock.get(), far), c.farShows == Shows::kFails ? EIO : 0) << "the write past kept";

    // Reads one block back and compares it with what the case expects. An ASSERT in here leaves
    // only the lambda, so the other check and the close still run.
    const auto check = [&](unsigned long long offset, Shows shows, const char* where) {
        const unsigned long long readBefore = drive.BytesReadFromStore();
        const Buffer got = AlignedBuffer();
        const int error = Transfer(false, fd, got.get(), offset);
        if (shows == Shows::kFails) {
            EXPECT_EQ(error, EIO) << where;
            return;
        }
        ASSERT_EQ(error, 0) << where << ": " << std::strerror(error);
        const unsigned char* want = shows == Shows::kNear ? nearBlock.get() : shows == Shows::kFar ? farBlock.get() : zeros.get();
        EXPECT_EQ(std::memcmp(got.get(), want, kBlock), 0) << where;
        // At least, not exactly, a block: other reads of the device may add to the count
        // meanwhile.
        EXPECT_GE(drive.BytesReadFromStore() - readBefore, kBlock) << where << ": the read did not reach the store";
    };
    check(near, c.nearShows, "at X");
    check(far, c.farShows, "at kept + X");
    close(fd);
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(Kinds, CounterfeitRawDevice, ::testing::ValuesIn(kRawCases),
                         [](const ::testing::TestParamInfo<RawCase>& param) { return param.param.name; });

struct MountedCase {
    const char* name;
    CounterfeitSpec::Kind kind;
    const char* mkfs;
    const char* mount;
};

// A filesystem made and mounted on it, lettered by the real drive table.
const MountedCase kMountedCases[] = {
    {"Ext4Honest", CounterfeitSpec::kHonest, "mkfs.ext4 -q -F", "mount"},
    {"ExfatWraps", CounterfeitSpec::kWraps, "mkfs.exfat", "mount.exfat-fuse"},
    {"Fat32LosesTail", CounterfeitSpec::kLosesTail, "mkfs.vfat -F 32", "mount"},
};

// As for RawCase: failures show the name, not the bytes.
void PrintTo(const MountedCase& c, std::ostream* out) { *out << c.name; }

class CounterfeitMountedDrive : public ::testing::TestWithParam<MountedCase> {};

TEST_P(CounterfeitMountedDrive, IsALetteredDriveWhoseWritesReachTheStore) {
    const MountedCase& c = GetParam();
    CounterfeitSpec spec;
    spec.kind = c.kind;
    spec.announcedMiB = 128;
    spec.keptMiB = 32;
    spec.mkfs = c.mkfs;
    spec.mount = c.mount;
    if (const std::string why = CounterfeitDrive::Unavailable(spec); !why.empty()) GTEST_SKIP() << why;
    CounterfeitDrive drive(spec);
    ASSERT_TRUE(drive.ok()) << drive.reason();
    EXPECT_NE(drive.Letter(), 0) << drive.mountPoint() << " has no drive letter";
    EXPECT_TRUE(drive.Files().empty());

    // mkfs and the mount have already written to the store, so the count starts from here.
    const unsigned long long writtenBefore = drive.BytesWrittenToStore();
    {
        // The inner scope closes the stream, which hands all its data to the kernel before sync().
        std::ofstream file(drive.mountPoint() / "a.bin", std::ios::binary);
        const std::string data(kMiB, 'k');
        file << data;
    }
    // Without it the file could still sit in the filesystem's cache, and the store's count would
    // not show it yet.
    sync();
    EXPECT_EQ(drive.Files(), std::vector<std::string>{"a.bin"});
    // Dropped bytes are counted as well, so this holds for the losing drive wherever the
    // filesystem puts the file.
    EXPECT_GE(drive.BytesWrittenToStore() - writtenBefore, kMiB);
}

INSTANTIATE_TEST_SUITE_P(Filesystems, CounterfeitMountedDrive, ::testing::ValuesIn(kMountedCases),
                         [](const ::testing::TestParamInfo<MountedCase>& param) { return param.param.name; });

// Runs without a skip: short of root or FUSE the reason is a different one, but it is never empty,
// and the drive has to refuse either way.
TEST(CounterfeitDriveSetup, SaysWhyWhenItCannotBeMade) {
    CounterfeitSpec spec;
    spec.kind = CounterfeitSpec::kWraps;
    spec.mkfs = "mkfs.no-such-filesystem";
    EXPECT_NE(CounterfeitDrive::Unavailable(spec), "");
    CounterfeitDrive drive(spec);
    EXPECT_FALSE(drive.ok());
    EXPECT_NE(drive.reason(), "");
}

}  // namespace
