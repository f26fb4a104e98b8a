#include "platform/kxservices/kernel_log.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/kxservices.h"
#include "platform/kernel32/handle_table.h"
#include "platform/kernel32/last_error.h"
#include "platform/kernel32/tick_count.h"
#include "platform/drives/escaped_text.h"

namespace kelvory::platform {

namespace {

constexpr size_t kRecordBytes = 8192;  // /dev/kmsg hands out one record a read, text and dictionary

std::atomic<int> g_refusedKmsgErrno{0};
std::atomic<bool> g_noJournal{false};

// Works across the counter's wrap: Before(0xFFFFFFF0, 16) computes -32 and is true, where a plain
// < would say false. It holds only for ticks less than 2^31 ms, about 24.8 days, apart.
bool Before(DWORD tick, DWORD since) { return static_cast<LONG>(tick - since) < 0; }

// A message's bytes into a message's field as a report shows them: valid UTF-8
// as text, the rest escaped, cut whole characters short where it is too long.
void CopyText(char* to, size_t size, const std::string& bytes) {
    const std::string shown = CutAtCharacter(ShownAsUtf8(bytes), size - 1);
    std::memcpy(to, shown.data(), shown.size());
    to[shown.size()] = '\0';
}

class KernelLog : public KernelObject {
public:
    static constexpr Kind kKind = Kind::KernelLog;

    KernelLog() : KernelObject(kKind) {}

    // 1 with a message, 0 when none came in time, or -errno.
    virtual int Next(KXKERNELMESSAGE* message, int milliseconds) = 0;
};

// Records from /dev/kmsg: "6,1234,5678901,-;text" with the time in microseconds
// since boot. Of those the kernel held when it opened, those stamped before
// `since` (less the clocks' drift) are passed over; every later one is given.
class KmsgLog final : public KernelLog {
public:
    KmsgLog(int fd, DWORD since) : fd_(fd), since_(since) {}
    ~KmsgLog() override { close(fd_); }

    int Next(KXKERNELMESSAGE* message, int milliseconds) override {
        for (;;) {
            char record[kRecordBytes];
            const ssize_t n = read(fd_, record, sizeof record - 1);
            if (n < 0 && errno == EPIPE) continue;  // older records were overwritten meanwhile
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return -errno;
            if (n > 0) {
                record[n] = '\0';
                if (Parse(record, message) && (caughtUp_ || !Before(message->tick, since_ - static_cast<DWORD>(kKernelClockSkewMs)))) return 1;
                continue;
            }
            caughtUp_ = true;
            pollfd ready{fd_, POLLIN, 0};
            const int polled = poll(&ready, 1, milliseconds);
            if (polled == 0) return 0;
            if (polled < 0 && errno != EINTR) return -errno;
            milliseconds = 0;  // one wait a call; what came is read next turn
        }
    }

private:
    bool Parse(const char* record, KXKERNELMESSAGE* message) const {
        unsigned long long micros = 0;
        int textAt = 0;
        if (std::sscanf(record, "%*u,%*u,%llu,%*[^;];%n", &micros, &textAt) < 1 || textAt == 0) return false;
        const char* text = record + textAt;
        // /dev/kmsg escapes every byte that is not printable ASCII as \xHH.
        CopyText(message->text, sizeof message->text, DecodeHexEscapes(std::string(text, std::strcspn(text, "\n"))));
        message->tick = TickOfKernelTime(static_cast<long long>(micros));
        return true;
    }

    int fd_;
    DWORD since_;
    bool caughtUp_ = false;  // every record the kernel held at the open has been read
};

// The kernel's messages (_TRANSPORT=kernel) in the systemd journal.
class JournalLog final : public KernelLog {
public:
    explicit JournalLog(sd_journal* journal) : journal_(journal) {}
    ~JournalLog() override { sd_journal_close(journal_); }

    int Next(KXKERNELMESSAGE* message, int milliseconds) override {
        for (int waited = 0;; waited = 1) {
            const int next = sd_journal_next(journal_);
            if (next < 0) return next;
            if (next > 0) {
                if (Take(message)) return 1;
                continue;
            }
            if (waited) return 0;
            const int result = sd_journal_wait(journal_, static_cast<uint64_t>(milliseconds) * 1000);
            if (result < 0) return result;
        }
    }

private:
    bool Take(KXKERNELMESSAGE* message) const {
        const void* data = nullptr;
        size_t length = 0;
        if (sd_journal_get_data(journal_, "MESSAGE", &data, &length) < 0) return false;
        constexpr size_t kKey = sizeof "MESSAGE=" - 1;
        CopyText(message->text, sizeof message->text, std::string(static_cast<const char*>(data) + kKey, length - kKey));
        uint64_t micros = 0;
        sd_id128_t boot {};
        if (sd_journal_get_data(journal_, "_SOURCE_MONOTONIC_TIMESTAMP", &data, &length) == 0) {
            micros = std::strtoull(static_cast<const char*>(data) + sizeof "_SOURCE_MONOTONIC_TIMESTAMP=" - 1, nullptr, 10);
        } else {
            sd_journal_get_monotonic_usec(journal_, &micros, &boot);
        }
        message->tick = TickOfKernelTime(static_cast<long long>(micros));
        return true;
    }

    sd_journal* journal_;
};

// /dev/kmsg from the oldest record it holds: a descriptor, or -errno.
int OpenKmsg() {
    if (const int refused = g_refusedKmsgErrno.load()) return -refused;
    // Non-blocking, so that an empty log gives EAGAIN and Next can wait in poll with the caller's
    // timeout.
    const int fd = open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -errno;
    if (lseek(fd, 0, SEEK_SET) < 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

// The system journal's kernel messages from GetTickCount value `since` on, or
// null when no journal file of the system is readable by this user.
sd_journal* OpenJournal(DWORD since) {
    if (g_noJournal.load()) return nullptr;
    sd_journal* journal = nullptr;
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY | SD_JOURNAL_SYSTEM) < 0) return nullptr;
    uint64_t usage = 0;
    if (sd_journal_get_usage(journal, &usage) < 0 || usage == 0 ||
        sd_journal_add_match(journal, "_TRANSPORT=kernel", 0) < 0) {
        sd_journal_close(journal);
        return nullptr;
    }
    sd_id128_t boot {};
    const long long from = KernelTimeOfTick(since);
    if (sd_id128_get_boot(&boot) < 0 ||
        sd_journal_seek_monotonic_usec(journal, boot, static_cast<uint64_t>(from > 0 ? from : 0)) < 0) {
        sd_journal_close(journal);
        return nullptr;
    }
    return journal;
}

}  // namespace

void RefuseKernelLogForTesting(int kmsgErrno, bool noJournal) {
    g_refusedKmsgErrno.store(kmsgErrno);
    g_noJournal.store(noJournal);
}

}  // namespace kelvory::platform

HANDLE KxOpenKernelLog(DWORD sinceTick, KXKERNELLOGSOURCE* source) {
    using namespace kelvory::platform;
    KXKERNELLOGSOURCE found{};
    HANDLE log = INVALID_HANDLE_VALUE;
    const int kmsg = OpenKmsg();
    if (kmsg >= 0) {
        found.source = KXKL_KMSG;
        log = InsertHandle(std::make_shared<KmsgLog>(kmsg, sinceTick));
    } else if (sd_journal* journal = OpenJournal(sinceTick)) {
        found.source = KXKL_JOURNAL;
        log = InsertHandle(std::make_shared<JournalLog>(journal));
    } else {
        // The cause reported is that of /dev/kmsg, although the journal could not be opened
        // either.
        found.kmsgError = Win32ErrorFromErrno(-kmsg);
        found.restricted = kmsg == -EPERM || kmsg == -EACCES;
    }
    if (source) *source = found;
    SetLastError(log == INVALID_HANDLE_VALUE ? ERROR_ACCESS_DENIED : ERROR_SUCCESS);
    return log;
}

BOOL KxReadKernelLogA(HANDLE log, KXKERNELMESSAGE* message, DWORD milliseconds) {
    using namespace kelvory::platform;
    if (!message) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The shared pointer keeps the log alive during the wait even if another thread closes the
    // handle.
    const std::shared_ptr<KernelLog> object = LookUp<KernelLog>(log);
    if (!object) return FALSE;
    // Capped so that the cast cannot go negative: 3,000,000,000 becomes 2,147,483,647.
    const int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, INT32_MAX));
    const int result = object->Next(message, timeout);
    if (result == 1) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (result == 0) {
        SetLastError(WAIT_TIMEOUT);
        return FALSE;
    }
    return Fail(result, FALSE);
}
