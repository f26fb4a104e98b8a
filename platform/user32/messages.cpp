#include "platform/user32/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <deque>
#include <memory>
#include <mutex>
#include <atomic>
#include <chrono>

#include "platform/user32/window.h"

namespace kelvory::platform {

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type kSentWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long each side spins before it sleeps. A sleeping thread costs tens of
// microseconds to wake on these machines, so a sender spins a little for its
// answer, and the UI thread waits a moment for the next message: briefly after a
// lone one (a follow-up comes within a microsecond or two), longer inside a burst,
// where a worker sending line after line is then answered in about a microsecond.
// Spinning longer after lone messages would take a core from the worker's I/O.
constexpr auto kSenderSpin = std::chrono::microseconds(50);
constexpr auto kLoneMessageSpin = std::chrono::microseconds(5);
constexpr auto kBurstSpin = std::chrono::microseconds(50);
constexpr int kBurstLength = 8;
// The longest the UI thread handles sent messages before it turns to its loop again.
constexpr auto kLongestDrain = std::chrono::milliseconds(16);

// Tells the processor we are spinning.
void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// A message sent from another thread, waiting for the UI thread. Shared, so the
// UI thread may still wake the sender after the sender has seen it done.
struct SentRequest {
    explicit SentRequest(const std::function<void()>& w) : work(w) {}
    const std::function<void()>& work;
    std::atomic<bool> done{false};
};
using SentRequestPtr = std::shared_ptr<SentRequest>;

// Messages sent from other threads, handled in the order sent. One wake-up event
// a burst brings the UI thread here, in whatever loop it runs.
class SentQueue {
public:
    void Push(SentRequestPtr request) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
            pending_.fetch_add(1, std::memory_order_release);
            wake = !draining_ && !wakePosted_;
            wakePosted_ = wakePosted_ || wake;
        }
        if (wake) PostWake();
    }

    // On the UI thread: handles every waiting message; with `spin`, waits a moment
    // for the next one before going back to the loop.
    void Drain(bool spin) {
        {
            std::lock_guard lock(mutex_);
            if (draining_) return;  // a handler's own loop got here: the outer drain goes on
            draining_ = true;
            wakePosted_ = false;
        }
        const Clock::time_point start = Clock::now();
        Clock::time_point lastHandled = start;
        int handled = 0;
        for (;;) {
            if (SentRequestPtr request = Pop()) {
                Handle(*request);
                ++handled;
                lastHandled = Clock::now();
                if (lastHandled - start > kLongestDrain) break;
                continue;
            }
            const auto patience = handled >= kBurstLength ? kBurstSpin : kLoneMessageSpin;
            if (!spin || Clock::now() - lastHandled > patience) break;
            Relax();
        }
        std::lock_guard lock(mutex_);
        draining_ = false;
        if (!requests_.empty() && !wakePosted_) {
            wakePosted_ = true;
            PostWake();
        }
    }

private:
    SentRequestPtr Pop() {
        if (pending_.load(std::memory_order_acquire) == 0) return nullptr;
        std::lock_guard lock(mutex_);
        if (requests_.empty()) return nullptr;
        SentRequestPtr request = std::move(requests_.front());
        requests_.pop_front();
        pending_.fetch_sub(1, std::memory_order_relaxed);
        return request;
    }

    void Handle(SentRequest& request) {
        // Open while the handler runs: it may show a box whose loop handles more.
        {
            std::lock_guard lock(mutex_);
            draining_ = false;
        }
        request.work();
        {
            std::lock_guard lock(mutex_);
            draining_ = true;  // before the sender goes on, so its next message needs no wake-up
        }
        request.done.store(true, std::memory_order_release);
        request.done.notify_one();
    }

    void PostWake();

    std::mutex mutex_;
    std::deque<SentRequestPtr> requests_;
    std::atomic<int> pending_{0};
    bool draining_ = false;
    bool wakePosted_ = false;
};

SentQueue& Sent() {
    static SentQueue queue;
    return queue;
}

// The posted-message queue. Each message is matched by one wake-up event.
class PostedQueue {
public:
    void Push(const MSG& msg) {
        std::lock_guard lock(mutex_);
        messages_.push_back(msg);
    }

    bool PopFront(MSG* msg) { return Take(nullptr, 0, 0, true, msg); }

    // The first message for `window` (any window if null) in [min, max] (all if both 0).
    bool Take(HWND window, UINT min, UINT max, bool remove, MSG* msg) {
        std::lock_guard lock(mutex_);
        for (auto it = messages_.begin(); it != messages_.end(); ++it) {
            const bool windowMatches = !window || it->hwnd == window;
            const bool rangeMatches = (min == 0 && max == 0) || (it->message >= min && it->message <= max);
            if (!windowMatches || !rangeMatches) continue;
            if (msg) *msg = *it;
            if (remove) messages_.erase(it);
            return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::deque<MSG> messages_;
};

PostedQueue& Posted() {
    static PostedQueue queue;
    return queue;
}

// Lives on the UI thread and receives both kinds of event.
class Dispatcher final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == kSentWakeEvent) {
            Sent().Drain(true);
            return true;
        }
        if (e->type() == kPostedEvent) {
            MSG msg{};
            if (Posted().PopFront(&msg) && IsWindow(msg.hwnd)) {
                msg.hwnd->Dispatch(msg.message, msg.wParam, msg.lParam);
            }
            return true;
        }
        return QObject::event(e);
    }
};

// Created on first use on the UI thread, and moved there if first used elsewhere.
Dispatcher* TheDispatcher() {
    static Dispatcher* dispatcher = [] {
        auto* d = new Dispatcher;
        if (QCoreApplication* app = QCoreApplication::instance()) d->moveToThread(app->thread());
        return d;
    }();
    return dispatcher;
}

void SentQueue::PostWake() {
    QCoreApplication::postEvent(TheDispatcher(), new QEvent(kSentWakeEvent), Qt::HighEventPriority);
}

}  // namespace

bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnUiThread(const std::function<void()>& work) {
    if (OnUiThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    const auto request = std::make_shared<SentRequest>(work);
    Sent().Push(request);
    const Clock::time_point start = Clock::now();
    while (!request->done.load(std::memory_order_acquire) && Clock::now() - start < kSenderSpin) Relax();
    while (!request->done.load(std::memory_order_acquire)) request->done.wait(false, std::memory_order_acquire);
}

// Called once the QApplication exists, so the dispatcher is made on its thread.
void InitMessageDispatch() { TheDispatcher(); }

namespace {
std::atomic<SendTimingObserver> g_sendTimingObserver{nullptr};
}

void SetSendTimingObserverForTesting(SendTimingObserver observer) { g_sendTimingObserver.store(observer); }

}  // namespace kelvory::platform

using namespace kelvory::platform;

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (OnUiThread()) return window->Dispatch(message, wParam, lParam);
    const SendTimingObserver observer = g_sendTimingObserver.load(std::memory_order_relaxed);
    const Clock::time_point start = observer ? Clock::now() : Clock::time_point{};
    LRESULT result = 0;
    RunOnUiThread([&] {
        if (IsWindow(window)) result = window->Dispatch(message, wParam, lParam);
    });
    if (observer) observer(message, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return result;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(window) || !QCoreApplication::instance()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Posted().Push(MSG{window, message, wParam, lParam, GetTickCount(), {}});
    QCoreApplication::postEvent(TheDispatcher(), new QEvent(kPostedEvent), Qt::NormalEventPriority);
    return TRUE;
}

// Handles the messages other threads have sent, then reports the first posted
// message that matches, removing it only with PM_REMOVE.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (OnUiThread()) Sent().Drain(false);
    return Posted().Take(window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0, msg) ? TRUE : FALSE;
}
