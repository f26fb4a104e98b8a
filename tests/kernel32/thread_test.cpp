#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "platform/kernel32/threads.h"

namespace {

std::atomic<int> g_runs{0};

DWORD CountRun(LPVOID parameter) {
    g_runs.fetch_add(1);
    auto* release = static_cast<std::atomic<bool>*>(parameter);
    while (release && !release->load()) Sleep(1);
    return 42;
}

TEST(Threads, ASuspendedThreadRunsOnlyOnceResumed) {
    g_runs = 0;
    HANDLE thread = CreateThread(nullptr, 0, CountRun, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr) << "error " << GetLastError();
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_EQ(g_runs.load(), 0) << "a suspended thread ran";
    EXPECT_EQ(ResumeThread(thread), 1u) << "previous suspend count";
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g_runs.load(), 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(ResumeThread(thread), 0u) << "resuming a running thread changes nothing";
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, ZeroTimeoutReportsARunningThreadWithoutWaiting) {
    std::atomic<bool> release{false};
    HANDLE thread = CreateThread(nullptr, 0, CountRun, &release, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const DWORD before = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_LT(GetTickCount() - before, 1000u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0x103u) << "STILL_ACTIVE while running";
    release = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    CloseHandle(thread);
}

TEST(Threads, ClosingTheHandleOfARunningThreadLetsItFinish) {
    static std::atomic<bool> release;  // static: the thread may outlive this test's frame
    release = false;
    g_runs = 0;
    HANDLE thread = CreateThread(nullptr, 0, CountRun, &release, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    release = true;
    while (g_runs.load() == 0) Sleep(1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Threads, CreationFailureReturnsNullWithTheError) {
    kelvory::platform::SetThreadCreationFailureForTesting(ENOMEM);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CreateThread(nullptr, 0, CountRun, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    kelvory::platform::SetThreadCreationFailureForTesting(0);
}

}  // namespace
