// SetConsoleCtrlHandler: Ctrl+C (and SIGTERM, as CTRL_CLOSE_EVENT) goes to the
// program's routines on a thread of their own, as Windows calls them, instead
// of ending the process. The signal
// handler only writes a byte to a pipe; the thread reads it and asks the
// routines, last added first. If none takes it, the process ends as Ctrl+C
// ends it, its test files deleted first.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel32/own_files.h"
#include "platform/win32.h"

namespace {

struct Routines {
    std::mutex mutex;
    std::vector<PHANDLER_ROUTINE> added;
    int pipe[2] = {-1, -1};
};

Routines& TheRoutines() {
    static Routines routines;
    return routines;
}

bool AnyRoutineTakes(DWORD ctrlType) {
    std::vector<PHANDLER_ROUTINE> routines;
    {
        std::lock_guard lock(TheRoutines().mutex);
        routines = TheRoutines().added;
    }
    for (auto it = routines.rbegin(); it != routines.rend(); ++it) {
        if ((*it)(ctrlType)) return true;
    }
    return false;
}

void Listen(int readEnd) {
    // Ending signals stay with the program's other threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(readEnd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        const bool terminate = byte == 't';
        if (AnyRoutineTakes(terminate ? CTRL_CLOSE_EVENT : CTRL_C_EVENT)) continue;
        const int signalNumber = terminate ? SIGTERM : SIGINT;
        sigset_t ending;
        sigemptyset(&ending);
        sigaddset(&ending, signalNumber);
        pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
        kelvory::platform::EndAsSignalWould(signalNumber);
    }
}

// The pipe and its thread, made once the first routine is added.
bool StartListening() {
    Routines& routines = TheRoutines();
    if (routines.pipe[1] >= 0) return true;
    if (::pipe2(routines.pipe, O_CLOEXEC) != 0) return false;
    std::thread(Listen, routines.pipe[0]).detach();
    kelvory::platform::ForwardInterruptsTo(routines.pipe[1]);
    return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) {
    if (!routine) {  // ignoring Ctrl+C altogether is not supported
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Routines& routines = TheRoutines();
    std::lock_guard lock(routines.mutex);
    if (add) {
        if (!StartListening()) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        routines.added.push_back(routine);
        return TRUE;
    }
    for (auto it = routines.added.rbegin(); it != routines.added.rend(); ++it) {
        if (*it != routine) continue;
        routines.added.erase(std::next(it).base());
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
