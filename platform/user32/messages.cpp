#include "platform/user32/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/user32/event_handover.h"
#include "platform/user32/sent_queue.h"
#include "platform/user32/window.h"

namespace kelvory::platform {

namespace {

// Posts one of our own events to the dispatcher on the UI thread.
void PostToDispatcher(QEvent::Type type, Qt::EventPriority priority);

const QEvent::Type kSentWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kNotifyEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kWorkEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Work for the UI thread that nobody waits for.
struct WorkEvent final : QEvent {
    explicit WorkEvent(std::function<void()> w) : QEvent(kWorkEvent), work(std::move(w)) {}
    // Qt may delete it undispatched (the application ending): taken over then too.
    ~WorkEvent() override { TakenOver(this); }
    std::function<void()> work;
};

// A window's own wake-up, for its class procedure on the UI thread.
struct NotifyEvent final : QEvent {
    NotifyEvent(HWND w, UINT m) : QEvent(kNotifyEvent), window(w), message(m) {}
    HWND window;
    UINT message;
};

// The posted-message queue. Each message is matched by one wake-up event.
class PostedQueue {
public:
    void Push(const MSG& msg) {
        {
            std::lock_guard lock(mutex_);
            messages_.push_back(msg);
        }
        arrived_.notify_all();
    }

    // Waits until a message matches (TRUE, taken) or Wake is called (FALSE).
    bool WaitAndTake(HWND window, UINT min, UINT max, MSG* msg) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (TakeLocked(window, min, max, true, msg)) return true;
            if (woken_) {
                woken_ = false;
                return false;
            }
            arrived_.wait(lock);
        }
    }

    // Ends a wait: a message was sent that the waiting thread must handle.
    void Wake() {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        arrived_.notify_all();
    }

    bool PopFront(MSG* msg) { return Take(nullptr, 0, 0, true, msg); }

    // The first message for `window` (any window if null) in [min, max] (all if both 0).
    bool Take(HWND window, UINT min, UINT max, bool remove, MSG* msg) {
        std::lock_guard lock(mutex_);
        return TakeLocked(window, min, max, remove, msg);
    }

private:
    bool TakeLocked(HWND window, UINT min, UINT max, bool remove, MSG* msg) {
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

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<MSG> messages_;
    bool woken_ = false;
};

PostedQueue& Posted() {
    static PostedQueue queue;
    return queue;
}

// Lives on the UI thread and receives both kinds of event.
class Dispatcher final : public QObject {
public:
    bool event(QEvent* e) override {
        TakenOver(e);
        if (e->type() == kSentWakeEvent) {
            DrainSentMessages();
            return true;
        }
        if (e->type() == kNotifyEvent) {
            const auto* notify = static_cast<NotifyEvent*>(e);
            if (IsWindow(notify->window)) notify->window->ClassProc(notify->message, 0, 0);
            return true;
        }
        if (e->type() == kWorkEvent) {
            static_cast<WorkEvent*>(e)->work();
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

void PostToDispatcher(QEvent::Type type, Qt::EventPriority priority) {
    auto* event = new QEvent(type);
    HandedOver(event);
    QCoreApplication::postEvent(TheDispatcher(), event, priority);
}

void PostSentMessageWake() {
    PostToDispatcher(kSentWakeEvent, Qt::HighEventPriority);
    Posted().Wake();  // a GetMessageA waiting on the UI thread handles it
}

}  // namespace

bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnUiThread(const std::function<void()>& work) {
    if (OnUiThread() || !QCoreApplication::instance()) {
        work();  // no UI thread to ask: there is only this one
        return;
    }
    SendToUiThread(work);
}

void RunSoonOnUiThread(std::function<void()> work) {
    if (!QCoreApplication::instance()) return;
    auto* event = new WorkEvent(std::move(work));
    HandedOver(event);
    QCoreApplication::postEvent(TheDispatcher(), event, Qt::NormalEventPriority);
}

void NotifyWindow(HWND window, UINT message) {
    if (OnUiThread()) {
        window->ClassProc(message, 0, 0);  // alive: windows end only on this thread
        return;
    }
    auto* event = new NotifyEvent(window, message);
    HandedOver(event);
    QCoreApplication::postEvent(TheDispatcher(), event, Qt::NormalEventPriority);
}

// Called once the QApplication exists, so the dispatcher is made on its thread.
void InitMessageDispatch() {
    TheDispatcher();
    SetSentMessageWakeRequester(PostSentMessageWake);
}

}  // namespace kelvory::platform

using namespace kelvory::platform;

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (OnUiThread()) return window->Dispatch(message, wParam, lParam);
    LRESULT result = 0;
    if (!DispatchOnSendersThread(window, message, wParam, lParam, &result)) {
        RunOnUiThread([&] {
            if (IsWindow(window)) result = window->Dispatch(message, wParam, lParam);
        });
    }
    return result;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(window) || !QCoreApplication::instance()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Posted().Push(MSG{window, message, wParam, lParam, GetTickCount(), {}});
    PostToDispatcher(kPostedEvent, Qt::NormalEventPriority);
    return TRUE;
}

// Handles the messages other threads have sent, then reports the first posted
// message that matches, removing it only with PM_REMOVE.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (OnUiThread()) DrainSentMessages();
    return Posted().Take(window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0, msg) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    for (;;) {
        if (OnUiThread()) DrainSentMessages();
        if (Posted().WaitAndTake(window, filterMin, filterMax, msg)) return msg->message != WM_QUIT;
    }
}
