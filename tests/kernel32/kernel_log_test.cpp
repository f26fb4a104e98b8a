// The kernel's log: what is logged after the open comes back, with its time;
// and a log that cannot be read says why and what would help.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/kelvory_ext.h"
#include "platform/kernel32/kernel_log.h"

namespace {

// Sends one record with a single write, because /dev/kmsg takes each write as one log record. A
// fatal assertion here returns from this helper alone, so the calling test goes on and fails later
// at its own checks.
void Log(const std::string& line) {
    const int fd = open("/dev/kmsg", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
}

TEST(KernelLog, GivesWhatIsLoggedAfterItOpens) {
    if (geteuid() != 0) GTEST_SKIP() << "writing to the kernel's log needs root";
    const std::string tag = "kelvory-test-" + std::to_string(getpid());
    // Logged ahead of the open: a reader that began with older records would meet this line first,
    // and it carries the tag too, so the comparison below would fail.
    Log(tag + ": before\n");
    char source[1024] = "";
    HANDLE log = KxOpenKernelLogA(source, sizeof source);
    ASSERT_NE(log, INVALID_HANDLE_VALUE) << source;
    EXPECT_STREQ(source, "/dev/kmsg");
    Log(tag + ": after\n");
    KXKERNELMESSAGE message{};
    std::string seen;
    // Other processes may log in between, so lines without the tag are passed over. If 5000 ms
    // bring nothing, the loop ends with an empty string.
    while (KxReadKernelLogA(log, &message, 5000)) {
        if (std::string(message.text).find(tag) == std::string::npos) continue;
        seen = message.text;
        break;
    }
    EXPECT_EQ(seen, tag + ": after") << "a line from before the open came back, or none did";
    EXPECT_GE(message.microseconds, 0);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(KxReadKernelLogA(log, &message, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(log));
}

TEST(KernelLog, ThatCannotBeReadSaysWhyAndWhatWouldHelp) {
    kelvory::platform::RefuseKernelLogForTesting(EPERM, true);
    char why[1024] = "";
    SetLastError(0xdeadbeef);
    EXPECT_EQ(KxOpenKernelLogA(why, sizeof why), INVALID_HANDLE_VALUE);
    // The refusal is global, so it is lifted before any check; the error is read after this call,
    // which must therefore leave it alone.
    kelvory::platform::RefuseKernelLogForTesting(0, false);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const std::string text = why;
    EXPECT_NE(text.find("kernel.dmesg_restrict is 1"), std::string::npos) << text;
    EXPECT_NE(text.find("adm group"), std::string::npos) << text;
}

}  // namespace
