#include "platform/helper/request_socket.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <initializer_list>

namespace kelvory::helper {

namespace {

#ifndef SO_PASSPIDFD
constexpr int SO_PASSPIDFD = 76;  // Linux 6.5; older headers lack it
#endif
#ifndef SO_PASSRIGHTS
constexpr int SO_PASSRIGHTS = 83;  // Linux 6.16
#endif

// The most descriptors one packet can carry (the kernel's SCM_MAX_FD), and
// room for what the kernel puts before them (credentials, times, a security
// label, a pidfd), which anyone holding an end may turn on again: a control
// buffer that holds them all is never cut, so no descriptor is released inside
// recvmsg, where its release could wait.
constexpr size_t kMostPassedDescriptors = 253;
constexpr size_t kRoomBeforeDescriptors = 65536;

// Waits, with the ending signals open, until `socket` is ready for `events`
// or `other` (when not -1) is readable: 1 for the socket, 2 for `other`, or 0
// once requests are over.
int WaitOnSocket(int socket, int watch, short events, int other = -1) {
    sigset_t open;
    sigemptyset(&open);
    pollfd waits[] = {{socket, static_cast<short>(events | POLLRDHUP), 0}, {watch, POLLIN, 0}, {other, POLLIN, 0}};
    for (;;) {
        if (ppoll(waits, other < 0 ? 2 : 3, nullptr, &open) >= 0) break;
        if (errno != EINTR) return 0;
    }
    constexpr short kOver = POLLRDHUP | POLLHUP | POLLERR | POLLNVAL;
    if ((waits[0].revents & kOver) || waits[1].revents != 0) return 0;
    return waits[2].revents != 0 ? 2 : 1;
}

}  // namespace

bool TakeNoDescriptors(int socket) {
    const int off = 0;
    for (int option : {SO_PASSCRED, SO_PASSPIDFD, SO_PASSSEC, SO_PASSRIGHTS, SO_TIMESTAMP, SO_TIMESTAMPNS,
                       SO_TIMESTAMPING}) {
        // An option this kernel does not know brings nothing either.
        if (setsockopt(socket, SOL_SOCKET, option, &off, sizeof off) != 0 && errno != ENOPROTOOPT) return false;
    }
    return true;
}

bool WaitForRequest(int socket, int watch) { return WaitOnSocket(socket, watch, POLLIN) == 1; }

bool WaitToAnswer(int socket, int watch) { return WaitOnSocket(socket, watch, POLLOUT) == 1; }

bool WaitForWork(int socket, int watch, int work) {
    for (;;) {
        const int ready = WaitOnSocket(socket, watch, 0, work);
        if (ready != 1) return ready == 2;
    }
}

ssize_t ReceiveRequest(int socket, char* packet, size_t size) {
    alignas(cmsghdr) static char control[kRoomBeforeDescriptors + CMSG_SPACE(kMostPassedDescriptors * sizeof(int))];
    iovec data{packet, size};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) return n;
    if (message.msg_controllen > 0 || (message.msg_flags & MSG_CTRUNC)) {
        errno = EBADMSG;
        return -1;
    }
    return n;
}

}  // namespace kelvory::helper
