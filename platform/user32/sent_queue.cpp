#include "platform/user32/sent_queue.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <memory>
#include <mutex>

namespace kelvory::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long the UI thread waits for the next message after the queue runs dry:
// long enough for a worker that sends between short steps of work to find it
// waiting; a worker that pauses longer finds it back in its loop.
constexpr auto kParkWindow = std::chrono::milliseconds(4);
// The longest the UI thread stays away from its event loop: one frame.
constexpr auto kLongestDrain = std::chrono::milliseconds(16);
// How long a side spins for the other when that one runs on another CPU.
constexpr auto kSenderSpin = std::chrono::microseconds(50);
constexpr auto kReceiverSpin = std::chrono::microseconds(20);

constexpr int kNoCpu = -1;

// Tells the processor we are spinning.
void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

int CurrentCpu() { return sched_getcpu(); }

// Spinning helps only when the other thread runs on another CPU; on ours it
// keeps that thread from running at all.
bool OnAnotherCpu(const std::atomic<int>& otherCpu) {
    const int other = otherCpu.load(std::memory_order_relaxed);
    return other != kNoCpu && other != CurrentCpu();
}

template <typename Ready>
bool SpinUntil(Ready ready, std::chrono::microseconds limit) {
    const Clock::time_point start = Clock::now();
    while (!ready()) {
        if (Clock::now() - start >= limit) return false;
        Relax();
    }
    return true;
}

void FutexWait(std::atomic<int>& word, int expected, Clock::duration timeout) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    if (nanos <= 0) return;
    const timespec relative{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, expected, &relative, nullptr, 0);
}

void FutexWakeAll(std::atomic<int>& word) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// A message sent from another thread, waiting for the UI thread. Shared, so the
// UI thread may still wake the sender after the sender has seen it done.
struct Request {
    enum State : int { kWaiting, kDone, kSenderAsleep };

    explicit Request(const std::function<void()>& w) : work(w) {}

    // The sender's side: until the UI thread has handled it; asleep unless `spin`
    // finds it done first.
    void WaitUntilDone(bool spin) {
        if (spin && SpinUntil([&] { return state.load(std::memory_order_acquire) == kDone; }, kSenderSpin)) return;
        int expected = kWaiting;
        if (!state.compare_exchange_strong(expected, kSenderAsleep, std::memory_order_acq_rel)) return;  // done
        while (state.load(std::memory_order_acquire) != kDone) FutexWait(state, kSenderAsleep, std::chrono::hours(1));
    }

    // The UI thread's side: a system call only when the sender sleeps.
    void MarkDone() {
        if (state.exchange(kDone, std::memory_order_acq_rel) == kSenderAsleep) FutexWakeAll(state);
    }

    const std::function<void()>& work;
    std::atomic<int> state{kWaiting};
};
using RequestPtr = std::shared_ptr<Request>;

class SentQueue {
public:
    void Send(const std::function<void()>& work) {
        const auto request = std::make_shared<Request>(work);
        senderCpu_.store(CurrentCpu(), std::memory_order_relaxed);
        Push(request);
        request->WaitUntilDone(OnAnotherCpu(uiCpu_));
    }

    void Drain(bool mayPark) {
        {
            std::lock_guard lock(mutex_);
            draining_ = true;
            wakePosted_ = false;
        }
        uiCpu_.store(CurrentCpu(), std::memory_order_relaxed);
        backToLoop_.store(false, std::memory_order_seq_cst);
        const Clock::time_point start = Clock::now();
        Clock::time_point lastHandled = start;
        bool handledAny = false;
        for (;;) {
            if (RequestPtr request = Pop()) {
                Handle(*request);
                handledAny = true;
                lastHandled = Clock::now();
                if (lastHandled - start >= kLongestDrain) break;
                continue;
            }
            if (!mayPark || !handledAny) break;
            const Clock::time_point deadline = std::min(lastHandled + kParkWindow, start + kLongestDrain);
            if (!WaitForMore(deadline)) break;
        }
        uiCpu_.store(kNoCpu, std::memory_order_relaxed);
        bool wakeLoop = false;
        {
            std::lock_guard lock(mutex_);
            draining_ = false;
            wakeLoop = !requests_.empty() && !wakePosted_;
            wakePosted_ = wakePosted_ || wakeLoop;
        }
        if (wakeLoop) postWake_();
    }

    void SetWakeRequester(void (*postWake)()) { postWake_ = postWake; }

    void CallBackToLoop() {
        backToLoop_.store(true, std::memory_order_seq_cst);
        WakeIfParked();
    }

private:
    void Push(RequestPtr request) {
        bool wakeLoop = false;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
            pending_.fetch_add(1, std::memory_order_seq_cst);
            wakeLoop = !draining_ && !wakePosted_;
            wakePosted_ = wakePosted_ || wakeLoop;
        }
        if (wakeLoop) postWake_();
        // Pairs with WaitForMore: it marks itself parked, then looks at pending_;
        // we raised pending_, then look at parked_. One of us sees the other.
        if (!wakeLoop) WakeIfParked();
    }

    void WakeIfParked() {
        if (parked_.load(std::memory_order_seq_cst) == 1) {
            parked_.store(0, std::memory_order_seq_cst);
            FutexWakeAll(parked_);
        }
    }

    RequestPtr Pop() {
        if (pending_.load(std::memory_order_acquire) == 0) return nullptr;
        std::lock_guard lock(mutex_);
        if (requests_.empty()) return nullptr;
        RequestPtr request = std::move(requests_.front());
        requests_.pop_front();
        pending_.fetch_sub(1, std::memory_order_relaxed);
        return request;
    }

    void Handle(Request& request) {
        // Open while the handler runs: it may show a box whose own loop handles more.
        {
            std::lock_guard lock(mutex_);
            draining_ = false;
        }
        request.work();
        {
            std::lock_guard lock(mutex_);
            draining_ = true;  // before the sender goes on, so its next message needs no Qt wake-up
        }
        request.MarkDone();
    }

    // Waits for the next message until `deadline`: a short spin while the sender
    // runs on another CPU, then asleep on the futex. False when none came.
    bool WaitForMore(Clock::time_point deadline) {
        const auto arrived = [&] { return pending_.load(std::memory_order_acquire) > 0; };
        const auto calledBack = [&] { return backToLoop_.load(std::memory_order_seq_cst); };
        if (OnAnotherCpu(senderCpu_) && SpinUntil([&] { return arrived() || calledBack(); }, kReceiverSpin)) {
            return arrived();
        }
        for (;;) {
            const Clock::duration left = deadline - Clock::now();
            if (left <= Clock::duration::zero() || calledBack()) return arrived();
            parked_.store(1, std::memory_order_seq_cst);
            if (pending_.load(std::memory_order_seq_cst) > 0 || calledBack()) {
                parked_.store(0, std::memory_order_relaxed);
                return arrived();
            }
            FutexWait(parked_, 1, left);
            parked_.store(0, std::memory_order_relaxed);
            if (arrived()) return true;
        }
    }

    std::mutex mutex_;
    std::deque<RequestPtr> requests_;  // under mutex_
    bool draining_ = false;            // under mutex_: the UI thread is in Drain, not in a handler
    bool wakePosted_ = false;          // under mutex_: a Qt wake-up event is on its way
    std::atomic<int> pending_{0};      // requests_.size(), readable without the lock
    std::atomic<int> parked_{0};       // 1 while the UI thread sleeps on it for the next message
    std::atomic<bool> backToLoop_{false};  // the event loop has work: stop waiting for messages
    std::atomic<int> uiCpu_{kNoCpu};     // where the UI thread drains, or kNoCpu
    std::atomic<int> senderCpu_{kNoCpu}; // where the last sender ran
    void (*postWake_)() = [] {};
};

SentQueue& Queue() {
    static SentQueue queue;
    return queue;
}

}  // namespace

void SendToUiThread(const std::function<void()>& work) { Queue().Send(work); }

void DrainSentMessages(bool mayPark) { Queue().Drain(mayPark); }

void SetSentMessageWakeRequester(void (*postWake)()) { Queue().SetWakeRequester(postWake); }

void CallUiThreadBackToItsLoop() { Queue().CallBackToLoop(); }

}  // namespace kelvory::platform
