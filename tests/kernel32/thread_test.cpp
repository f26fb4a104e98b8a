/*
 * Checks threads, events and waits against each other, with the tests deciding when a thread may
 * end. Most threads run CountRun, which adds to the shared g_runs and then, if given a flag, stays
 * alive until the test sets it. Waits with a zero timeout read an object's state without blocking,
 * and waits with INFINITE follow once something is bound to signal. Since g_runs outlives each
 * test, those that read it set it to 0 before they create their thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "platform/kernel32/threads.h"

namespace {

std::atomic<int> g_runs{0};

// Counts before it waits, so a test can see that the thread has started while it is still held. A
// null parameter means no holding: it returns at once, and 42 becomes the exit code.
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
    // Gives a thread that was wrongly started 50 ms to show itself in the counter.
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_EQ(g_runs.load(), 0) << "a suspended thread ran";
    // The return value is the count before the call: 1 goes to 0 and the thread starts.
    EXPECT_EQ(ResumeThread(thread), 1u) << "previous suspend count";
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g_runs.load(), 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // The thread has ended by now and its suspend count is 0, so 0 comes back.
    EXPECT_EQ(ResumeThread(thread), 0u) << "resuming a running thread changes nothing";
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, ZeroTimeoutReportsARunningThreadWithoutWaiting) {
    std::atomic<bool> release{false};
    HANDLE thread = CreateThread(nullptr, 0, CountRun, &release, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const DWORD before = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    // Unsigned subtraction gives the elapsed time even if the tick count wraps in between.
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
    // Set again here because a static keeps its value if the test is run more than once in a
    // process.
    release = false;
    g_runs = 0;
    HANDLE thread = CreateThread(nullptr, 0, CountRun, &release, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    // Released after the handle is gone: the counter is then the one sign left that the thread
    // ran.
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
    // The failure would otherwise hit each later test that creates a thread.
    kelvory::platform::SetThreadCreationFailureForTesting(0);
}

DWORD SetEventLater(LPVOID event) {
    // The delay lets the waiting thread block first, so that the event normally arrives during the
    // wait and not before it.
    Sleep(20);
    SetEvent(static_cast<HANDLE>(event));
    return 0;
}

// One wait on a thread and events: the first signaled wins; an auto-reset
// event is taken by the wait that sees it, a manual-reset one stays set.
TEST(Waits, AWaitOnSeveralObjectsEndsWithTheFirstSignaledAndTakesOnlyThat) {
    std::atomic<bool> release{false};
    HANDLE thread = CreateThread(nullptr, 0, CountRun, &release, 0, nullptr);
    HANDLE autoReset = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(thread && autoReset && manual);
    // The order matters: when several are signaled, the lowest index is reported, so the thread
    // comes before the events.
    const HANDLE all[] = {thread, autoReset, manual};

    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT) << "nothing signaled";
    SetEvent(manual);
    SetEvent(autoReset);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1) << "the lowest index of those signaled";
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2) << "the auto-reset event was taken";
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2) << "the manual-reset event stays set";
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT) << "waitAll: the thread still runs";
    // Left set, the manual event would end the next wait at index 2 before the setter has run.
    ResetEvent(manual);

    HANDLE setter = CreateThread(nullptr, 0, SetEventLater, autoReset, 0, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, INFINITE), WAIT_OBJECT_0 + 1) << "set by another thread";
    release = true;
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, INFINITE), WAIT_OBJECT_0) << "the thread's end";
    SetEvent(manual);
    // Starting one element later shifts the indexes: the manual event, 2 in the full array, is 1
    // here. The auto-reset event was taken by the earlier wait and does not answer.
    EXPECT_EQ(WaitForMultipleObjects(2, all + 1, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(autoReset);
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0) << "waitAll: all three";
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT) << "taken by the waitAll";
    // The setter may still be returning from its function; its end is awaited before the handles
    // are closed.
    WaitForSingleObject(setter, INFINITE);
    for (HANDLE handle : {setter, thread, autoReset, manual}) CloseHandle(handle);
}

TEST(Waits, AWaitRefusesWhatItCannotWaitOn) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE closed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(closed);
    // The open event comes first and is never set, so a wait that did not check the whole array
    // would block on it.
    const HANDLE withClosed[] = {event, closed};
    const HANDLE many[MAXIMUM_WAIT_OBJECTS + 1] = {};
    struct Case {
        const char* what;
        DWORD count;
        const HANDLE* handles;
        DWORD error;
    } cases[] = {
        {"a closed handle among them", 2, withClosed, ERROR_INVALID_HANDLE},
        {"no handles", 0, withClosed, ERROR_INVALID_PARAMETER},
        {"more than MAXIMUM_WAIT_OBJECTS", MAXIMUM_WAIT_OBJECTS + 1, many, ERROR_INVALID_PARAMETER},
        {"a null array", 1, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0xdeadbeef);
        // With INFINITE nothing here could end a wait, so the refusal has to come before any
        // blocking; otherwise the test hangs.
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, FALSE, INFINITE), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    CloseHandle(event);
}

}  // namespace
