// The kernel's log: what was logged since a tick comes back, with its time;
// and a log that cannot be read says why and what would help.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/kxservices.h"
#include "platform/drives/escaped_text.h"
#include "platform/kxservices/kernel_log.h"

namespace {

using kelvory::platform::kKernelClockSkewMs;

void Log(const std::string& line) {
    const int fd = open("/dev/kmsg", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
}

// Opened late (a test's report may open it after its first milliseconds), the
// log still gives what was logged since the test's tick, on GetTickCount's clock.
TEST(KernelLog, GivesWhatWasLoggedSinceItsTickWheneverItOpens) {
    if (geteuid() != 0) GTEST_SKIP() << "writing to the kernel's log needs root";
    const std::string tag = "kelvory-test-" + std::to_string(getpid());
    Log(tag + ": before\n");
    Sleep(kKernelClockSkewMs + 100);  // the line above is before the test, whatever the load
    const DWORD since = GetTickCount();
    Log(tag + ": early\n");  // logged before the log is opened
    KXKERNELLOGSOURCE source{};
    HANDLE log = KxOpenKernelLog(since, &source);
    ASSERT_NE(log, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(source.source, static_cast<DWORD>(KXKL_KMSG));
    Log(tag + ": after\n");
    const DWORD until = GetTickCount();
    KXKERNELMESSAGE message{};
    std::vector<std::string> seen;
    while (seen.size() < 2 && KxReadKernelLogA(log, &message, 5000)) {
        if (std::string(message.text).find(tag) == std::string::npos) continue;
        seen.push_back(message.text);
        EXPECT_GE(static_cast<LONG>(message.tick - since), -kKernelClockSkewMs) << message.text;
        EXPECT_LE(static_cast<LONG>(message.tick - until), kKernelClockSkewMs) << message.text;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{tag + ": early", tag + ": after"}));
    // Once what was logged is read, a read that may not wait says WAIT_TIMEOUT.
    // Other programs' kernel lines may still come meanwhile (tests mount loop
    // devices beside this one): none of them is this test's.
    BOOL more = TRUE;
    for (int i = 0; more && i < 100000; ++i) {
        SetLastError(0xdeadbeef);
        more = KxReadKernelLogA(log, &message, 0);
        if (more) EXPECT_EQ(std::string(message.text).find(tag), std::string::npos) << message.text;
    }
    EXPECT_FALSE(more);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(log));
}

// The kernel's text as dmesg shows it: /dev/kmsg's \xHH decoded, valid UTF-8 as
// text, and escaped only what is no text (a control character, a stray byte).
TEST(KernelLog, ALineIsItsTextInUtf8AndEscapesOnlyWhatIsNoText) {
    if (geteuid() != 0) GTEST_SKIP() << "writing to the kernel's log needs root";
    const std::string tag = "kelvory-text-" + std::to_string(getpid());
    const DWORD since = GetTickCount() - 1000;
    Log(tag + ": Ünïcødé back\\slash stray\xff tab\t.\n");
    KXKERNELLOGSOURCE source{};
    HANDLE log = KxOpenKernelLog(since, &source);
    ASSERT_NE(log, INVALID_HANDLE_VALUE) << GetLastError();
    KXKERNELMESSAGE message{};
    std::string seen;
    while (seen.empty() && KxReadKernelLogA(log, &message, 5000)) {
        if (std::string(message.text).rfind(tag, 0) == 0) seen = message.text;
    }
    CloseHandle(log);
    EXPECT_EQ(seen, tag + ": Ünïcødé back\\slash stray\\xff tab\\x09.");
}

TEST(KernelText, EscapesDecodeAndOnlyWhatIsNoTextIsShownEscaped) {
    using kelvory::platform::CutAtCharacter;
    using kelvory::platform::DecodeHexEscapes;
    using kelvory::platform::ShownAsUtf8;
    struct Case {
        std::string escaped;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"\\xc3\\x9cn", "Ün"},                               // a whole character: text
        {"\\xe2\\x82\\xac and \\xf0\\x9f\\x98\\x80", "€ and 😀"},
        {"\\x5c", "\\"},                                    // the backslash itself
        {"\\xc3", "\\xc3"},                                 // a character cut short
        {"\\xc0\\xaf", "\\xc0\\xaf"},                     // an overlong form
        {"\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},         // a surrogate
        {"\\x1b[31m", "\\x1b[31m"},                         // a control character stays escaped
        {"\\xZZ and \\x4", "\\xZZ and \\x4"},             // not escapes
    };
    for (const Case& c : cases) EXPECT_EQ(ShownAsUtf8(DecodeHexEscapes(c.escaped)), c.shown) << c.escaped;
    EXPECT_EQ(DecodeHexEscapes("My\\x20Stick"), "My Stick");  // udev's escapes
    EXPECT_EQ(CutAtCharacter("abÜ", 3), "ab") << "never half a character";
    EXPECT_EQ(CutAtCharacter("abÜ", 4), "abÜ");
}

TEST(KernelLog, ThatCannotBeReadSaysWhy) {
    const struct {
        int kmsgErrno;
        DWORD kmsgError;
        BOOL restricted;
    } cases[] = {{EPERM, ERROR_ACCESS_DENIED, TRUE}, {ENOENT, ERROR_FILE_NOT_FOUND, FALSE}};
    for (const auto& c : cases) {
        kelvory::platform::RefuseKernelLogForTesting(c.kmsgErrno, true);
        KXKERNELLOGSOURCE source{};
        SetLastError(0xdeadbeef);
        EXPECT_EQ(KxOpenKernelLog(GetTickCount(), &source), INVALID_HANDLE_VALUE);
        kelvory::platform::RefuseKernelLogForTesting(0, false);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(source.source, static_cast<DWORD>(KXKL_NONE));
        EXPECT_EQ(source.kmsgError, c.kmsgError);
        EXPECT_EQ(source.restricted, c.restricted);
    }
}

}  // namespace
