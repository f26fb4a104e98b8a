// The session's requests and answers: one request at a time over the socket
// pair, and nothing taken from an answer but its text (OK, OK 139XXXX.TMP, or
// ERR and a Win32 code in eight hex digits, passed on unchanged).
#include "platform/helper/helper_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/helper/helper_protocol.h"
#include "platform/helper/helper_refusal.h"

namespace kelvory::platform {

namespace {

namespace protocol = kelvory::helper;

// An empty packet reads as end of input too; a closed socket also says so in poll.
bool PeerHasGone(int socket) {
    pollfd state{socket, POLLIN, 0};
    return poll(&state, 1, 0) < 0 || (state.revents & (POLLHUP | POLLERR)) != 0;
}

bool IsHexCode(const std::string& text) {
    if (text.size() != 8) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

DWORD HelperSession::Make(const std::string& mountPoint, std::string* name) {
    std::string answer;
    const DWORD code = Ask(protocol::kMake + mountPoint, KXHQ_MAKE, &answer);
    if (code == protocol::kNotCallersFile) return FailBecause(code, KXHR_NOT_YOURS);
    if (code == protocol::kCallersOwnDrive) return FailBecause(code, KXHR_YOURS_ALREADY);
    if (code != ERROR_SUCCESS) return code;
    const std::string prefix = std::string(protocol::kOk) + " ";
    const bool named = answer.rfind(prefix, 0) == 0 &&
                       protocol::IsTestFileName(answer.data() + prefix.size(), answer.size() - prefix.size());
    if (!named) return FailBecause(ERROR_INVALID_DATA, KXHR_NOT_ITS_FILE);
    *name = answer.substr(prefix.size());
    return ERROR_SUCCESS;
}

DWORD HelperSession::Delete() {
    std::string answer;
    return Ask(protocol::kDelete, KXHQ_DELETE, &answer);
}

DWORD HelperSession::FlushDisk() {
    std::string answer;
    return Ask(protocol::kFlush, KXHQ_FLUSH, &answer);
}

DWORD HelperSession::EvictDisk() {
    std::string answer;
    return Ask(protocol::kEvict, KXHQ_EVICT, &answer);
}

// Sends a request and waits for its answer (while an authorization dialog is
// up, for as long as the user takes): ERROR_SUCCESS with the answer, or the
// helper's code. Nothing but the answer's text is taken from the socket.
DWORD HelperSession::Ask(const std::string& request, DWORD requestKind, std::string* answer) {
    const std::lock_guard lock(mutex_);
    if (pid_ < 0) return FailBecause(ERROR_GEN_FAILURE, KXHR_ENDED);
    if (send(socket_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return Ended();
    char packet[protocol::kMaxPacket];
    char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    iovec part{packet, sizeof packet};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = -1;
    while ((n = recvmsg(socket_, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
    if (n < 0 || (n == 0 && PeerHasGone(socket_))) return Ended();
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h; h = CMSG_NXTHDR(&message, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
        const size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(h) + i * sizeof fd, sizeof fd);
            close(fd);  // the helper hands out nothing; whatever came is not kept
        }
    }
    answer->assign(packet, static_cast<size_t>(n));
    const std::string ok = protocol::kOk;
    if (*answer == ok || answer->rfind(ok + " ", 0) == 0) return ERROR_SUCCESS;
    const std::string error = protocol::kError;
    if (answer->rfind(error, 0) == 0 && IsHexCode(answer->substr(error.size()))) {
        const DWORD code = static_cast<DWORD>(std::strtoul(answer->c_str() + error.size(), nullptr, 16));
        if (code != ERROR_SUCCESS) return FailBecause(code, KXHR_FAILED, "", requestKind);
    }
    return FailBecause(ERROR_INVALID_DATA, KXHR_NOT_UNDERSTOOD);
}

}  // namespace kelvory::platform
