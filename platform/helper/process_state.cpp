#include "platform/helper/process_state.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "platform/helper/caller_watch.h"
#include "platform/helper/own_cgroup.h"
#include "platform/helper/request_socket.h"

namespace kelvory::helper {

namespace {

// A session of its own, so no terminal can send it SIGINT, SIGQUIT or SIGHUP.
// setsid fails for a process group leader: then a child, which is never one,
// goes on, and the parent only waits for it.
bool LeaveCallersSession() {
    if (setsid() >= 0 || getsid(0) == getpid()) return true;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) return setsid() >= 0;
    close(STDIN_FILENO);  // the socket is the child's alone: its end closes when the child ends
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

void DisarmTimers() {
    const itimerval none{};
    for (int timer : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) setitimer(timer, &none, nullptr);
}

// Each limit as high as this process may set it: unlimited where root may
// raise it, else its hard limit.
void RaiseAsFarAsAllowed(int resource) {
    rlimit now{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(resource, &now) == 0 || getrlimit(resource, &now) != 0) return;
    now.rlim_cur = now.rlim_max;
    setrlimit(resource, &now);
}

bool IsUnlimited(int resource) {
    rlimit now{};
    return getrlimit(resource, &now) == 0 && now.rlim_cur == RLIM_INFINITY;
}

// CPU time, file size, memory and stack limits end a process with a signal or
// make its calls fail; the caller's are not ours. The two that end it by a
// signal must be gone. Room for every descriptor a packet can carry, so none
// is dropped (and released) in the kernel. No core file holds our state.
bool RaiseLimits() {
    for (int limit : {RLIMIT_CPU, RLIMIT_FSIZE, RLIMIT_DATA, RLIMIT_AS, RLIMIT_STACK}) RaiseAsFarAsAllowed(limit);
    const rlimit descriptors{kDescriptorLimit, kDescriptorLimit};
    const rlimit noCore{0, 0};
    return IsUnlimited(RLIMIT_CPU) && IsUnlimited(RLIMIT_FSIZE) && setrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
           setrlimit(RLIMIT_CORE, &noCore) == 0;
}

// Root in every id: pkexec makes it so, and a setuid start alone would leave
// the caller's real ids, with which the caller may signal us.
bool BecomeWhollyRoot() { return setgroups(0, nullptr) == 0 && setresgid(0, 0, 0) == 0 && setresuid(0, 0, 0) == 0; }

// The ordinary scheduling: a caller may hand down the idle policy, nice 19,
// one CPU shared with its own busy processes and the idle I/O class, which
// would keep the helper from its turn long after the caller ended.
bool TakeOrdinaryScheduling() {
    const sched_param ordinary{};
    cpu_set_t everyCpu;
    CPU_ZERO(&everyCpu);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &everyCpu);  // the kernel keeps those that exist
    constexpr int kIoprioWhoProcess = 1;  // ioprio_set: class none, as nice says
    return sched_setscheduler(0, SCHED_OTHER, &ordinary) == 0 && setpriority(PRIO_PROCESS, 0, 0) == 0 &&
           sched_setaffinity(0, sizeof everyCpu, &everyCpu) == 0 &&
           syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, 0) == 0;
}

// A caller may raise its own OOM score before exec to make the helper the
// first process the kernel kills; the helper takes the ordinary score.
bool ResetOomScore() {
    const int fd = open("/proc/self/oom_score_adj", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool ordinary = write(fd, "0", 1) == 1;
    char now[16] = {};
    if (!ordinary && pread(fd, now, sizeof now - 1, 0) > 0) ordinary = atoi(now) <= 0;  // not raised: nothing to undo
    close(fd);
    return ordinary;
}

// Nothing the caller handed down stays open but the socket: a descriptor of
// the caller's (its own end of the socket, as standard output, would keep the
// socket from ever closing) and no write to a standard stream reaches
// anything but /dev/null.
bool KeepOnlyTheSocket() {
    const int null = open("/dev/null", O_WRONLY | O_NOCTTY);
    if (null < 0) return false;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fd != null && dup2(null, fd) != fd) return false;
    }
    if (null > STDERR_FILENO) close(null);
    if (syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0) == 0) return true;
    rlimit files{};  // before Linux 5.9: each number the limit allows
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
    for (rlim_t fd = STDERR_FILENO + 1; fd < files.rlim_cur && fd < (1u << 20); ++fd) close(static_cast<int>(fd));
    return true;
}

bool IsSynchronousFault(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL || signal == SIGTRAP ||
           signal == SIGSYS;
}

// Signals whose default action does not end the process, and those no handler can catch.
bool EndsNothing(int signal) {
    return signal == SIGKILL || signal == SIGSTOP || signal == SIGCHLD || signal == SIGCONT ||
           signal == SIGURG || signal == SIGWINCH || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

sigset_t g_ending;  // the ending signals, blocked but while waiting on the socket


}  // namespace

void TakeDefaultSignalActions() {
    struct sigaction action {};
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        const bool stop = signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
        action.sa_handler = stop ? SIG_IGN : SIG_DFL;
        sigaction(signal, &action, nullptr);  // fails for SIGKILL, SIGSTOP and numbers glibc keeps
    }
}

bool TakeOwnProcessState(pid_t caller, int* watch) {
    umask(077);
    if (!BecomeWhollyRoot() || chdir("/") != 0 || !KeepOnlyTheSocket() || !TakeNoDescriptors(STDIN_FILENO)) {
        return false;
    }
    if (!TakeOrdinaryScheduling()) return false;
    *watch = WatchCaller(caller);
    if (*watch < 0 || !LeaveCgroupsTheCallerControls()) return false;
    DisarmTimers();
    TakeDefaultSignalActions();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    return RaiseLimits() && ResetOomScore() && LeaveCallersSession();
}

void CatchEndingSignals(void (*onEnd)(int)) {
    struct sigaction action {};
    action.sa_handler = onEnd;
    sigfillset(&action.sa_mask);  // one handler at a time
    sigemptyset(&g_ending);
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (EndsNothing(signal)) continue;
        if (sigaction(signal, &action, nullptr) != 0) continue;  // a number glibc keeps for itself
        if (!IsSynchronousFault(signal)) sigaddset(&g_ending, signal);
    }
    sigprocmask(SIG_BLOCK, &g_ending, nullptr);
}

}  // namespace kelvory::helper
