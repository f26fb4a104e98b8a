/*
 * Builds a loop device whose backing file is a pretence: a FUSE mount shows one file of the
 * announced size, while memory holds the kept part. Reads and writes go through the loop device to
 * /dev/fuse, where the store's thread takes one request at a time, maps its range to pieces of
 * memory and answers. The constructor goes up in order (store, FUSE mount, server thread, loop
 * device, mkfs, mount) and the destructor comes back down; the thread has to serve until the loop
 * device lets go of the file. The test's thread and the server share two atomic byte counts.
 */
#include "tests/support/counterfeit_drive.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/drives/drive_table.h"
#include "tests/support/shell_commands.h"

namespace kelvory::testing {

namespace fs = std::filesystem;

namespace {

constexpr unsigned long long kMiB = 1ull << 20;
constexpr const char* kImageName = "disk.img";
constexpr uint64_t kRootNode = FUSE_ROOT_ID;
// FUSE_ROOT_ID is 1, so the one file takes the next number.
constexpr uint64_t kImageNode = 2;
// The largest request the kernel sends: 1 MiB, as 256 pages.
constexpr uint32_t kMaxWrite = 1u << 20;
// 1048576 / 4096 = 256; it has to stay in step with kMaxWrite, since the kernel is told both.
constexpr uint16_t kMaxPages = kMaxWrite / 4096;

// "mkfs.vfat -F 32" gives "mkfs.vfat"; without a space find() returns npos and the whole command
// comes back.
std::string FirstWord(const std::string& command) { return command.substr(0, command.find(' ')); }

// The kernel's name for what `mkfs` makes, as /proc/filesystems has it.
std::string KernelFilesystemOf(const std::string& mkfs) {
    // A path before the tool is dropped, so "/sbin/mkfs.fat" is judged as "mkfs.fat".
    const std::string tool = fs::path(FirstWord(mkfs)).filename();
    const std::string type = tool.rfind("mkfs.", 0) == 0 ? tool.substr(5) : tool;
    // FAT tools go by several names but the kernel driver is vfat: "mkfs.fat" gives "vfat",
    // "mkfs.ext4" gives "ext4".
    return type == "fat" || type == "msdos" ? "vfat" : type;
}

bool KernelHas(const std::string& filesystem) {
    std::ifstream table("/proc/filesystems");
    std::string line;
    while (std::getline(table, line)) {
        // A line is "nodev<tab>fuse" or "<tab>ext4", so the name starts after the tab. Without a
        // tab, npos + 1 is 0 and the whole line is compared.
        if (line.substr(line.find('\t') + 1) == filesystem) return true;
    }
    return false;
}

// The sysfs entry exists only while the loop device is bound to a file, so for a freed device cat
// has nothing to print.
std::string BackingFileOf(const std::string& device) {
    return Output("cat /sys/block/" + fs::path(device).filename().string() + "/loop/backing_file");
}

}  // namespace

// The FUSE filesystem: a root directory holding one file of the announced size,
// served from memory by a thread speaking the raw /dev/fuse protocol.
class CounterfeitDrive::Store {
public:
    // The kept size never exceeds the announced one: 256 announced and 64 kept give 64 MiB, while
    // kHonest keeps all 256 whatever keptMiB says.
    explicit Store(const CounterfeitSpec& spec)
        : kind_(spec.kind),
          announced_(spec.announcedMiB * kMiB),
          kept_(spec.kind == CounterfeitSpec::kHonest ? announced_ : std::min<unsigned long long>(spec.keptMiB * kMiB, announced_)),
          zeros_(kMaxWrite, 0) {}

    ~Store() {
        // The thread uses both descriptors and the memory, so it has to be joined before they go.
        Stop();
        if (fuse_ >= 0) close(fuse_);  // ends the connection if it is still there
        if (stop_ >= 0) close(stop_);
        if (memory_) munmap(memory_, kept_);
    }

    // Opens /dev/fuse and maps the kept part; "" or why not.
    std::string Open() {
        // A wrapping drive takes offsets modulo kept_, so zero must not get past here.
        if (kept_ == 0) return "keeps nothing";
        // Non-blocking, so that a request withdrawn between poll() and read() gives EAGAIN and the
        // thread goes back to waiting on stop_ too. Whatever is opened before a later failure is
        // released by the destructor.
        fuse_ = open("/dev/fuse", O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fuse_ < 0) return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
        stop_ = eventfd(0, EFD_CLOEXEC);
        if (stop_ < 0) return "no eventfd";
        // Untouched pages cost nothing: memory grows with what is written.
        void* memory = mmap(nullptr, kept_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) return "cannot map " + std::to_string(kept_ / kMiB) + " MiB";
        memory_ = static_cast<unsigned char*>(memory);
        return "";
    }

    // Serves the mount made with fd(): not before it, when /dev/fuse has no
    // connection yet and says so with an error.
    void Start() { server_ = std::thread([this] { Serve(); }); }

    int fd() const { return fuse_; }
    unsigned long long announced() const { return announced_; }
    unsigned long long kept() const { return kept_; }
    // The counts can be read from the test's thread while the server is adding to them.
    unsigned long long bytesRead() const { return bytesRead_.load(); }
    unsigned long long bytesWritten() const { return bytesWritten_.load(); }

    // Does nothing when the thread was never started, as after a failed mount, or is already
    // joined. Otherwise it wakes poll() through the eventfd and waits for the request in hand to
    // finish.
    void Stop() {
        if (!server_.joinable()) return;
        // An eventfd takes exactly 8 bytes. The server never reads them back, so stop_ stays
        // readable once written.
        const uint64_t one = 1;
        if (write(stop_, &one, sizeof one) != sizeof one) std::perror("eventfd");
        server_.join();
    }

private:
    using Kind = CounterfeitSpec::Kind;

    // One contiguous piece of a transfer: `length` bytes at `memory`, or, with
    // no memory, zeros to read and a drop for a write.
    struct Piece {
        unsigned char* memory;
        unsigned long long length;
    };

    // The pieces [offset, offset + length) of the announced file come to; false
    // when the transfer touches a failing tail.
    bool Pieces(unsigned long long offset, unsigned long long length, std::vector<Piece>* pieces) const {
        pieces->clear();
        // The whole transfer fails, even the part before the end: with 8 MiB kept, 64 KiB at 8 MiB
        // - 4096 touches the tail and moves nothing.
        if (kind_ == Kind::kFailsTail && offset + length > kept_) return false;
        while (length > 0) {
            unsigned long long at = offset;
            unsigned long long room = 0;
            if (offset < kept_) {
                room = kept_ - offset;
            } else if (kind_ == Kind::kWraps) {
                // With 8 MiB kept, offset 11 MiB lands at 3 MiB with 5 MiB of room before the next
                // wrap.
                at = offset % kept_;
                room = kept_ - at;
            } else {
                // Only kLosesTail comes here: kFailsTail has returned above, and for kHonest the
                // callers keep the range within the announced size, which is all kept.
                pieces->push_back({nullptr, length});  // a lost tail
                return true;
            }
            const unsigned long long take = std::min(room, length);
            // A range across the end of the kept part goes round again: 8192 bytes at 8 MiB - 4096
            // on a wrapping 8 MiB drive become 4096 at the end of the memory and 4096 at its
            // start.
            pieces->push_back({memory_ + at, take});
            offset += take;
            length -= take;
        }
        return true;
    }

    // The server thread's loop. Requests are handled one after another on this thread alone, so
    // memory_ needs no lock.
    void Serve() {
        // A request is its header, its arguments and up to kMaxWrite bytes of data.
        std::vector<unsigned char> buffer(kMaxWrite + 64 * 1024);
        // Waiting on both descriptors without a timeout lets Stop() end the thread even when the
        // kernel asks for nothing.
        pollfd waits[2] = {{fuse_, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before fuse_, so a stop wins over waiting requests.
            if (waits[1].revents) return;
            const ssize_t got = read(fuse_, buffer.data(), buffer.size());
            if (got < 0) {
                // EAGAIN: nothing after all; ENOENT: the request was interrupted
                if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
                if (errno != ENODEV) std::perror("counterfeit drive: reading /dev/fuse");
                return;  // ENODEV: unmounted
            }
            if (static_cast<size_t>(got) < sizeof(fuse_in_header)) continue;
            // Copied out because the buffer is plain bytes; the arguments stay in the buffer,
            // which the next read overwrites, so Handle() has to be done with them when it
            // returns.
            fuse_in_header header;
            std::memcpy(&header, buffer.data(), sizeof header);
            Handle(header, buffer.data() + sizeof header, static_cast<size_t>(got) - sizeof header);
        }
    }

    // Sends one answer: `error` is 0 or a negative errno, and `body` is the data after the header.
    // The kernel wants the whole answer in one write, hence writev() over pieces that may lie
    // apart in memory.
    void Reply(const fuse_in_header& in, int error, const iovec* body = nullptr, int pieces = 0) {
        fuse_out_header out{};
        // The kernel matches an answer to its request by this number.
        out.unique = in.unique;
        out.error = error;
        std::vector<iovec> parts{{&out, sizeof out}};
        for (int i = 0; i < pieces; ++i) parts.push_back(body[i]);
        size_t length = 0;
        for (const iovec& part : parts) length += part.iov_len;
        // The length counts the header too: 65536 bytes of data with the 16-byte header make
        // 65552.
        out.len = static_cast<uint32_t>(length);
        // ENOENT: the request was interrupted meanwhile, and its answer is not wanted
        if (writev(fuse_, parts.data(), static_cast<int>(parts.size())) < 0 && errno != ENOENT) {
            std::perror("counterfeit drive: answering the kernel");
        }
    }
    // For answers that are one plain protocol struct. The const_cast is there because iovec has no
    // const pointer; writev() only reads from it.
    template <typename T>
    void ReplyWith(const fuse_in_header& in, const T& value) {
        const iovec part{const_cast<T*>(&value), sizeof value};
        Reply(in, 0, &part, 1);
    }

    // Any node but the root is described as the image, so callers check the number first.
    fuse_attr AttributesOf(uint64_t node) const {
        fuse_attr attr{};
        attr.ino = node;
        attr.uid = 0;
        attr.gid = 0;
        attr.blksize = 4096;
        if (node == kRootNode) {
            attr.mode = S_IFDIR | 0755;
            attr.nlink = 2;
        } else {
            attr.mode = S_IFREG | 0600;
            attr.nlink = 1;
            // This size is where the pretence starts: the loop device takes its capacity from it,
            // not from what is kept.
            attr.size = announced_;
            // Counted in 512-byte units whatever blksize says: 32 MiB is 65536 blocks.
            attr.blocks = announced_ / 512;
        }
        return attr;
    }

    void Handle(const fuse_in_header& in, const unsigned char* args, size_t argsLength) {
        switch (in.opcode) {
            case FUSE_INIT: {
                fuse_init_in init{};
                // A kernel with a shorter init struct fills only its start; the rest stays zero.
                std::memcpy(&init, args, std::min(argsLength, sizeof init));
                fuse_init_out out{};
                out.major = FUSE_KERNEL_VERSION;
                // Both sides then speak the lower of the two minor versions.
                out.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
                out.max_readahead = init.max_readahead;
                // No writeback cache: every write reaches the store as it is made.
                out.flags = init.flags & (FUSE_ASYNC_READ | FUSE_BIG_WRITES | FUSE_MAX_PAGES | FUSE_ASYNC_DIO);
                out.max_background = 64;
                out.congestion_threshold = 48;
                out.max_write = kMaxWrite;
                out.time_gran = 1;
                // Goes with FUSE_MAX_PAGES above: it lets one request carry the full max_write.
                out.max_pages = kMaxPages;
                ReplyWith(in, out);
                return;
            }
            case FUSE_LOOKUP: {
                // strnlen() stops at the end of the arguments should the name have no terminator.
                const std::string name(reinterpret_cast<const char*>(args), strnlen(reinterpret_cast<const char*>(args), argsLength));
                if (in.nodeid != kRootNode || name != kImageName) return Reply(in, -ENOENT);
                fuse_entry_out entry{};
                entry.nodeid = kImageNode;
                entry.generation = 1;
                // The kernel may remember the name and attributes for an hour, which holds because
                // neither ever changes.
                entry.entry_valid = entry.attr_valid = 3600;
                entry.attr = AttributesOf(kImageNode);
                return ReplyWith(in, entry);
            }
            case FUSE_GETATTR:
            case FUSE_SETATTR: {  // nothing about it can be changed: its attributes as they are
                if (in.nodeid != kRootNode && in.nodeid != kImageNode) return Reply(in, -ENOENT);
                fuse_attr_out out{};
                out.attr_valid = 3600;
                out.attr = AttributesOf(in.nodeid);
                return ReplyWith(in, out);
            }
            case FUSE_OPEN:
            case FUSE_OPENDIR: {
                fuse_open_out out{};
                // No handler looks at the handle, so one number serves every open.
                out.fh = 1;
                // Never cached by the kernel: each read of the loop device reaches the store.
                out.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
                return ReplyWith(in, out);
            }
            case FUSE_READ: return Read(in, args);
            case FUSE_WRITE: return Write(in, args, argsLength);
            case FUSE_READDIR: return ReadDirectory(in, args);
            case FUSE_STATFS: {
                fuse_statfs_out out{};
                out.st.bsize = out.st.frsize = 4096;
                out.st.blocks = announced_ / 4096;
                out.st.files = 1;
                out.st.namelen = 255;
                return ReplyWith(in, out);
            }
            // There is nothing to flush or release: a write is in memory, or dropped, before it is
            // answered.
            case FUSE_RELEASE:
            case FUSE_RELEASEDIR:
            case FUSE_FLUSH:
            case FUSE_FSYNC:
            case FUSE_FSYNCDIR:
            case FUSE_ACCESS:
            case FUSE_DESTROY: return Reply(in, 0);
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
            case FUSE_INTERRUPT: return;  // answered by no one
            // Tells the kernel that the operation is not implemented; leaving it unanswered would
            // keep the caller waiting.
            default: return Reply(in, -ENOSYS);
        }
    }

    // Cuts the range to the announced size, then answers straight from the store's memory without
    // copying the data first.
    void Read(const fuse_in_header& in, const unsigned char* args) {
        fuse_read_in read{};
        std::memcpy(&read, args, sizeof read);
        if (in.nodeid != kImageNode) return Reply(in, -EISDIR);
        // Past the end the length comes to 0 and the empty answer means end of file. With 32 MiB
        // announced, 64 KiB at 32 MiB - 4096 is cut to 4096 bytes.
        const unsigned long long offset = std::min<unsigned long long>(read.offset, announced_);
        const unsigned long long length = std::min<unsigned long long>(read.size, announced_ - offset);
        std::vector<Piece> pieces;
        if (!Pieces(offset, length, &pieces)) return Reply(in, -EIO);
        std::vector<iovec> parts;
        for (const Piece& piece : pieces) {
            // A piece without memory is sent from zeros_, which holds kMaxWrite bytes, so one read
            // must not ask for more than that.
            parts.push_back({piece.memory ? piece.memory : const_cast<unsigned char*>(zeros_.data()), piece.length});
        }
        // Added before the answer goes out, so a reader that has its data already sees it counted.
        // Failed reads return above and are not counted.
        bytesRead_ += length;
        Reply(in, 0, parts.data(), static_cast<int>(parts.size()));
    }

    // Unlike a read, a write past the announced size is refused whole, not cut short.
    void Write(const fuse_in_header& in, const unsigned char* args, size_t argsLength) {
        fuse_write_in write{};
        std::memcpy(&write, args, sizeof write);
        if (in.nodeid != kImageNode) return Reply(in, -EISDIR);
        if (argsLength < sizeof write + write.size) return Reply(in, -EINVAL);
        if (write.offset + write.size > announced_) return Reply(in, -ENOSPC);
        std::vector<Piece> pieces;
        if (!Pieces(write.offset, write.size, &pieces)) return Reply(in, -EIO);
        const unsigned char* data = args + sizeof write;
        for (const Piece& piece : pieces) {
            if (piece.memory) std::memcpy(piece.memory, data, piece.length);
            // Moves on for a dropped piece as well, so that later pieces take their own bytes.
            data += piece.length;
        }
        bytesWritten_ += write.size;
        fuse_write_out out{};
        // Dropped bytes are reported as written; that is what makes the loss silent.
        out.size = write.size;
        ReplyWith(in, out);
    }

    // The offset is the index of the next entry. A reader comes back with the last `off` it was
    // given, and at 3 it gets an empty answer, the end of the directory.
    void ReadDirectory(const fuse_in_header& in, const unsigned char* args) {
        fuse_read_in read{};
        std::memcpy(&read, args, sizeof read);
        const std::array<std::pair<const char*, uint64_t>, 3> entries{{{".", kRootNode}, {"..", kRootNode}, {kImageName, kImageNode}}};
        std::vector<unsigned char> out;
        for (size_t i = read.offset; i < entries.size(); ++i) {
            const size_t nameLength = std::strlen(entries[i].first);
            // Entries are padded to 8 bytes: the name starts at 24, so "." (25) and "disk.img"
            // (32) both take 32.
            const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + nameLength);
            if (out.size() + size > read.size) break;
            fuse_dirent entry{};
            entry.ino = entries[i].second;
            entry.off = i + 1;
            entry.namelen = static_cast<uint32_t>(nameLength);
            // The directory type is the file type bits of the mode moved down: 4 for a directory,
            // 8 for a regular file.
            entry.type = entries[i].second == kRootNode ? S_IFDIR >> 12 : S_IFREG >> 12;
            const size_t at = out.size();
            // Growing may move the buffer, so the entry is found by its index `at` afterwards; the
            // padding is zeroed.
            out.resize(at + size, 0);
            std::memcpy(out.data() + at, &entry, FUSE_NAME_OFFSET);
            std::memcpy(out.data() + at + FUSE_NAME_OFFSET, entries[i].first, nameLength);
        }
        const iovec part{out.data(), out.size()};
        Reply(in, 0, &part, 1);
    }

    const Kind kind_;
    // The order matters: kept_ is computed from announced_, and members are initialised as
    // declared.
    const unsigned long long announced_, kept_;
    const std::vector<unsigned char> zeros_;
    unsigned char* memory_ = nullptr;
    int fuse_ = -1;
    int stop_ = -1;
    std::thread server_;
    std::atomic<unsigned long long> bytesRead_{0}, bytesWritten_{0};
};

// Checks run from the machine to the spec, and the first obstacle is the answer. A raw device
// needs no more than root, FUSE and losetup.
std::string CounterfeitDrive::Unavailable(const CounterfeitSpec& spec) {
    if (geteuid() != 0) return "needs root";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    if (!KernelHas("fuse")) return "the kernel has no FUSE";
    if (!Run("command -v losetup")) return "losetup is not installed";
    if (spec.mkfs.empty()) return "";
    for (const std::string& tool : {FirstWord(spec.mkfs), FirstWord(spec.mount)}) {
        if (!Run("command -v " + tool)) return tool + " is not installed";
    }
    // A FUSE daemon (mount.exfat-fuse, ntfs-3g) needs no filesystem of the kernel's.
    const std::string filesystem = KernelFilesystemOf(spec.mkfs);
    if (FirstWord(spec.mount) == "mount" && !KernelHas(filesystem)) return "the kernel has no " + filesystem;
    return "";
}

// A failed step records its reason and returns instead of throwing, so the object exists and its
// destructor undoes the steps that were done. The flags and paths are set as each step succeeds
// for that purpose.
CounterfeitDrive::CounterfeitDrive(const CounterfeitSpec& spec) {
    if (const std::string why = Unavailable(spec); !why.empty()) {
        Fail(why);
        return;
    }
    if (spec.kind != CounterfeitSpec::kHonest && spec.keptMiB >= spec.announcedMiB) {
        Fail("keeps all it announces: that is kHonest");
        return;
    }
    // mkdtemp() writes the chosen name over the X's in place.
    std::string pattern = "/var/tmp/kelvory-counterfeit-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        Fail("cannot make a directory in /var/tmp");
        return;
    }
    directory_ = pattern;
    // The store's own mount goes under /run, which the drive table never letters:
    // only the stick's filesystem is a drive.
    std::string storePattern = "/run/kelvory-counterfeit-XXXXXX";
    // Without a directory under /run the store is mounted inside the test's own directory; only
    // then does create_directory() below have something to make.
    storeDirectory_ = mkdtemp(storePattern.data()) ? fs::path(storePattern) : directory_ / "store";
    std::error_code ignored;
    fs::create_directory(storeDirectory_, ignored);
    image_ = storeDirectory_ / kImageName;

    store_ = std::make_unique<Store>(spec);
    if (const std::string why = store_->Open(); !why.empty()) {
        Fail(why);
        return;
    }
    // The mount is tied to the store's open descriptor. rootmode is octal, a directory;
    // allow_other admits users other than the one who mounted it.
    const std::string options = "fd=" + std::to_string(store_->fd()) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (mount("kelvory-counterfeit", storeDirectory_.c_str(), "fuse.kelvorycounterfeit", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
        Fail(std::string("cannot mount the FUSE store: ") + std::strerror(errno));
        return;
    }
    storeMounted_ = true;
    store_->Start();
    struct stat image {};
    // The first request to go all the way round: it returns only when the server thread has
    // answered the lookup, and the size shows that the answer is the store's.
    if (stat(image_.c_str(), &image) != 0 || static_cast<unsigned long long>(image.st_size) != store_->announced()) {
        Fail("the FUSE store does not answer");
        return;
    }
    // Buffered, not direct, I/O on the file: the store's FOPEN_DIRECT_IO keeps it
    // out of the page cache either way.
    device_ = Output("losetup --find --show --direct-io=off --sector-size " + std::to_string(spec.sectorSize) + " " +
                     image_.string());
    if (device_.empty()) {
        Fail("no free loop device, or the loop driver refuses the FUSE file");
        return;
    }
    if (spec.mkfs.empty()) {
        ok_ = true;
        return;
    }
    // Set only for a drive with a filesystem; an empty path marks a raw device for Letter() and
    // for the tests.
    mountPoint_ = directory_ / "mnt";
    fs::create_directory(mountPoint_, ignored);
    if (!Run(spec.mkfs + " " + device_)) {
        Fail(FirstWord(spec.mkfs) + " failed on " + device_);
        return;
    }
    const std::string mountArgs = spec.mountOptions.empty() ? "" : " -o " + spec.mountOptions;
    if (!Run(spec.mount + mountArgs + " " + device_ + " " + mountPoint_.string())) {
        Fail("cannot mount " + device_ + " with " + FirstWord(spec.mount));
        return;
    }
    mounted_ = true;
    ok_ = true;
}

bool CounterfeitDrive::Fail(const std::string& reason) {
    reason_ = reason;
    ok_ = false;
    return false;
}

CounterfeitDrive::~CounterfeitDrive() {
    // The store is still serving here, because unmounting writes out what the filesystem holds
    // back. A busy mount is detached lazily.
    if (mounted_) Run("umount " + mountPoint_.string() + " || umount -l " + mountPoint_.string());
    // The device is freed only while it is still bound to this image; its number could have gone
    // to someone else.
    if (!device_.empty() && BackingFileOf(device_) == image_.string()) {
        Run("losetup -d " + device_);
        // A FUSE filesystem's daemon (exfat-fuse) may hold the device a moment
        // after its unmount: the loop lets go of the file when it closes it. The
        // store serves until then.
        for (int i = 0; i < 500 && BackingFileOf(device_) == image_.string(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (storeMounted_ && umount2(storeDirectory_.c_str(), 0) != 0) umount2(storeDirectory_.c_str(), MNT_DETACH);
    store_.reset();  // stops the server and ends the connection
    std::error_code ignored;
    if (!storeDirectory_.empty()) fs::remove(storeDirectory_, ignored);
    // Recursive, so it has to come after the unmounting above: the mount point lies inside this
    // directory.
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
}

// Asks the drive table afresh on each call and compares whole paths; a raw device or a mount
// without a letter gives 0.
char CounterfeitDrive::Letter() const {
    if (mountPoint_.empty()) return 0;
    for (const auto& drive : platform::ListDrives()) {
        if (drive.mountPoint == mountPoint_) return drive.letter;
    }
    return 0;
}

// Names come in the directory's own order, unsorted. A directory that cannot be opened gives an
// empty list, like an empty drive.
std::vector<std::string> CounterfeitDrive::Files() const {
    std::vector<std::string> names;
    if (!mounted_) return names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(mountPoint_, error)) {
        const std::string name = entry.path().filename();
        // ext4's lost+found; what Windows and NTFS keep in a root
        if (name != "lost+found" && name != "System Volume Information" && name[0] != '$') names.push_back(name);
    }
    return names;
}

// There is no store when the constructor gave up before making it; these four then give 0.
unsigned long long CounterfeitDrive::BytesReadFromStore() const { return store_ ? store_->bytesRead() : 0; }
unsigned long long CounterfeitDrive::BytesWrittenToStore() const { return store_ ? store_->bytesWritten() : 0; }
unsigned long long CounterfeitDrive::AnnouncedBytes() const { return store_ ? store_->announced() : 0; }
unsigned long long CounterfeitDrive::KeptBytes() const { return store_ ? store_->kept() : 0; }

}  // namespace kelvory::testing
