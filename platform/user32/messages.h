// Messages between threads, with Win32 semantics on top of Qt's event loop.
//
// A message sent from another thread waits in the sent queue (sent_queue.h) and
// is handled by whatever loop the UI thread runs (a dialog's, a message box's,
// PeekMessageA); the sender blocks until it has been handled. Messages a window
// class handles on any thread (a list box's line messages) are handled on the
// sender's thread instead (DispatchOnSendersThread in window.h). Posted messages wait
// in our own queue and are dispatched by the loops that dispatch posted events,
// never by PeekMessageA(PM_NOREMOVE).
#pragma once

#include <functional>

#include "platform/win32.h"

namespace kelvory::platform {

// True on the thread that created the QApplication.
bool OnUiThread();

// Runs `work` on the UI thread and returns when it is done; directly when called
// there, or when there is no application (and so no other UI thread). The caller
// waits for as long as the UI thread takes: a program that ends its event loop
// must not leave a thread sending to it.
void RunOnUiThread(const std::function<void()>& work);

// Runs `work` on the UI thread soon, without waiting for it: for a thread of the
// layer's that must never wait on the UI thread (which may be ending the
// program). Dropped if the UI thread never runs its event loop again.
void RunSoonOnUiThread(std::function<void()> work);

// Has the window's class procedure handle `message` (wParam and lParam 0) on the
// UI thread: at once when called there (on a live window), else soon, if the
// window still exists then. A window's own wake-up from any thread, kept out of
// the program's queue of posted messages.
void NotifyWindow(HWND window, UINT message);

// Makes the dispatcher on the UI thread; call once the QApplication exists.
void InitMessageDispatch();

}  // namespace kelvory::platform
