// Messages sent to the UI thread from other threads, handled in the order sent,
// in whatever loop the UI thread runs (a dialog's, a message box's, PeekMessageA).
//
// (A list box's line messages never come here: the sender's own thread handles
// them, see DispatchOnSendersThread in window.h.)
//
// How a message travels: the sender queues a request and blocks until it is
// handled. The UI thread is brought to the queue in one of two ways. When it sits
// in its event loop, one Qt wake-up event per burst does it. While a worker keeps
// sending, the UI thread instead parks on a futex for
// a few milliseconds after the queue runs dry, and the next sender wakes it
// directly, which costs far less than a trip through Qt's event loop; it goes
// back to its loop at least once a frame (16 ms), so painting and input go on.
//
// Neither side spins while the other runs on its own CPU: there, spinning only
// keeps the other from running. Each side notes the CPU it runs on, and spins a
// little only when the other is on another CPU, where a sleep and a wake-up cost
// tens of microseconds.
#pragma once

#include <functional>

namespace kelvory::platform {

// On a thread other than the UI thread: has `work` run on the UI thread and
// returns once it has.
void SendToUiThread(const std::function<void()>& work);

// On the UI thread: handles the waiting messages. With `mayPark`, waits a few
// milliseconds for more while messages keep coming (never past one frame).
void DrainSentMessages(bool mayPark);

// Something is waiting in the UI thread's event loop (a posted message): a parked
// UI thread goes back to its loop now instead of waiting for more sent messages.
void CallUiThreadBackToItsLoop();

// How the queue asks the UI thread's event loop for a DrainSentMessages(true).
void SetSentMessageWakeRequester(void (*postWake)());

}  // namespace kelvory::platform
