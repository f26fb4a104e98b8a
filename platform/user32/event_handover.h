// ThreadSanitizer cannot see the order Qt's (uninstrumented) event queue gives:
// an event made on one thread happens before its handling on the UI thread. The
// thread that posts one of our own events calls HandedOver, its handler TakenOver.
#pragma once

class QEvent;

namespace kelvory::platform {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void HandedOver(QEvent* event) { __tsan_release(event); }
inline void TakenOver(QEvent* event) { __tsan_acquire(event); }
#else
inline void HandedOver(QEvent*) {}
inline void TakenOver(QEvent*) {}
#endif

}  // namespace kelvory::platform
