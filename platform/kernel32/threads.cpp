// Thread objects: CreateThread (optionally suspended), ResumeThread, waiting.
#include "platform/kernel32/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/kernel32/handle_table.h"
#include "platform/kernel32/last_error.h"
#include "platform/kernel32/waitable.h"

namespace kelvory::platform {

namespace {

// The errno that CreateThread reports instead of starting a thread; 0 lets creation go ahead. It
// is atomic because a test may set it while other threads are creating theirs.
std::atomic<int> g_creationFailure{0};

// Shared by the handle and the running thread, so either may go first.
class ThreadObject final : public Waitable {
public:
    static constexpr Kind kKind = Kind::Thread;

    // CreateThread passes a suspend count of 1 for CREATE_SUSPENDED and 0 otherwise; Run calls the
    // routine only once the count is 0.
    ThreadObject(LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD suspendCount)
        : Waitable(kKind), routine_(routine), parameter_(parameter), suspendCount_(suspendCount) {}

    void Run() {
        {
            std::unique_lock lock(mutex_);
            // The pthread of a suspended thread is already running and blocks here. The predicate
            // is tested before sleeping, so a Resume that came before this line is not lost.
            changed_.wait(lock, [&] { return suspendCount_ == 0; });
        }
        // No lock is held while the routine runs, so it may itself resume threads or wait on them.
        const DWORD exitCode = routine_(parameter_);
        // Code and flag change in one step under the wait lock, so whoever sees the thread
        // finished also sees its exit code.
        ChangeState([&] {
            exitCode_ = exitCode;
            finished_ = true;
        });
    }

    // Returns the count from before the call: a thread made suspended gives 1 and starts, and a
    // second call gives 0 and changes nothing. The count stops at 0, as a DWORD would wrap below
    // it.
    DWORD Resume() {
        std::lock_guard lock(mutex_);
        const DWORD previous = suspendCount_;
        if (suspendCount_ > 0 && --suspendCount_ == 0) changed_.notify_all();
        return previous;
    }

    // An ended thread stays signaled.
    bool Signaled() const override { return finished_; }

    // The return value says whether the thread has finished; until then `code` receives the
    // initial 0, which means nothing.
    bool ExitCode(DWORD* code) {
        bool finished = false;
        ReadState([&] {
            *code = exitCode_;
            finished = finished_;
        });
        return finished;
    }

private:
    LPTHREAD_START_ROUTINE routine_;
    LPVOID parameter_;
    // Guards only the suspend count; the result fields below belong to the wait lock.
    std::mutex mutex_;
    std::condition_variable changed_;  // of the suspend count
    DWORD suspendCount_;
    bool finished_ = false;  // and the exit code: under the wait lock
    DWORD exitCode_ = 0;
};

constexpr DWORD kStillActive = 0x103;

// Takes over the reference CreateThread put on the heap. The local copy keeps the object alive
// until Run returns, even if the handle was closed long before.
void* ThreadEntry(void* context) {
    auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(context);
    const std::shared_ptr<ThreadObject> thread = std::move(*holder);
    delete holder;
    thread->Run();
    return nullptr;
}

}  // namespace

void SetThreadCreationFailureForTesting(int errnoValue) { g_creationFailure.store(errnoValue); }

}  // namespace kelvory::platform

using namespace kelvory::platform;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, size_t stackSize,
                    LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId) {
    if (security || (creationFlags & ~CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!startAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (const int failure = g_creationFailure.load(); failure != 0) {
        SetLastErrorFromErrno(failure);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>(startAddress, parameter,
                                                 (creationFlags & CREATE_SUSPENDED) ? 1 : 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nothing joins these threads: waiting goes through the ThreadObject, and a detached pthread
    // frees its own resources when it ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0) pthread_attr_setstacksize(&attributes, stackSize);
    // pthread_create passes one raw pointer, so the new thread's share of the ownership travels in
    // a heap-allocated shared_ptr.
    auto* holder = new std::shared_ptr<ThreadObject>(thread);
    pthread_t id;
    const int error = pthread_create(&id, &attributes, ThreadEntry, holder);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // ThreadEntry never ran, so the holder is still owned here.
        delete holder;
        SetLastError(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(error));
        return nullptr;
    }
    if (threadId) *threadId = 0;
    return InsertHandle(std::move(thread));
}

DWORD ResumeThread(HANDLE thread) {
    const auto object = LookUp<ThreadObject>(thread);
    return object ? object->Resume() : static_cast<DWORD>(-1);
}

// Priorities are accepted and ignored: every thread runs at the normal priority.
BOOL SetThreadPriority(HANDLE thread, int /*priority*/) {
    return LookUp<ThreadObject>(thread) ? TRUE : FALSE;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    const auto object = LookUp<ThreadObject>(thread);
    if (!object) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!object->ExitCode(exitCode)) *exitCode = kStillActive;
    return TRUE;
}
