// The helper's socket, the one thing of its caller's it keeps: what may come in
// with a request, the waits on it, and the taking of a request. A caller may
// have set the socket's options, queued packets before the helper started, and
// may hold the other end in another process, so nothing here waits on the
// caller but the caller's own life.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kelvory::helper {

// No descriptor, credentials, times or pidfd is to come with a request from
// now on, descriptors where the kernel can refuse them (SO_PASSRIGHTS, Linux
// 6.16): a descriptor the helper dropped would be released in the helper, and
// a socket's release may wait (a TCP socket lingering over unread data, for as
// long as its sender set). Anyone else holding an end may turn them on again,
// so ReceiveRequest does not count on it. False when an option cannot be set.
bool TakeNoDescriptors(int socket);

// Waits until `socket` has a request (true), or until requests are over
// (false): the socket is closed or half closed, or the caller `watch` holds
// has ended. The ending signals are taken only meanwhile.
bool WaitForRequest(int socket, int watch);

// Waits until an answer can be sent on `socket` (true), or until requests are
// over (false), as WaitForRequest: a caller that reads no answers, with the
// socket kept by a child of its own, keeps the helper no longer than it lives.
bool WaitToAnswer(int socket, int watch);

// Waits until `work` (a pidfd) is readable, its process ended (true), or until
// requests are over (false), as WaitForRequest.
bool WaitForWork(int socket, int watch, int work);

// The request waiting on `socket`, at most `size` bytes, without waiting: its
// length, or -1 with errno. A request that came with descriptors (queued before
// TakeNoDescriptors, or on a kernel that cannot refuse them) is the end of
// requests: -1 with EBADMSG, the descriptors kept unreleased in this process
// until it ends, when the file is gone and no lingering holds the exit.
ssize_t ReceiveRequest(int socket, char* packet, size_t size);

}  // namespace kelvory::helper
