"""A program of the user's (nobody) that starts kelvory-helper as Kelvory does:
it makes the socket pair itself, starts the helper (a setuid copy, or through
pkexec) with one end as its standard input, and then either hands its end to
the test, which plays the caller's requests, or does a row's own doing as the
caller, reporting to the test over a control socket. The test runs as root."""
import os
import socket
import subprocess
import time

NOBODY = 65534


def become_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def is_gone(pid):
    """Ended: no such process, or a zombie waiting to be reaped."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def wait_until(test, limit):
    """The seconds it took `test` to hold, or None when it did not within `limit`."""
    start = time.monotonic()
    while True:
        if test():
            return time.monotonic() - start
        if time.monotonic() - start > limit:
            return None
        time.sleep(0.01)


class Caller:
    """The caller process, its helper's pid and, when no act is given, its end of
    the socket (`socket`). With `act`, the caller runs act(end, control) as
    nobody once the helper is up, then ends; it may report() on `control`.

    launcher: the argv that starts the helper. preexec: run in the helper's
    process before exec, as nobody. through_shell: the helper started by a shell
    (its parent not the socket's maker). streams_on_socket: the caller's own end
    as the helper's standard output and error. setup: run as root in the caller
    before it becomes nobody (a cgroup to be in, as systemd puts one there).
    queue: run as nobody with the caller's end and the helper's before the
    helper starts (packets waiting for it at exec, a copy of the helper's end)."""

    def __init__(self, launcher, act=None, preexec=None, through_shell=False, streams_on_socket=False,
                 setup=None, queue=None):
        control, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.pid = os.fork()
        if self.pid == 0:
            code = 1
            try:
                control.close()
                if setup:
                    setup()
                become_nobody()
                end, helpers_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                if queue:
                    queue(end, helpers_end)
                argv = ["/bin/sh", "-c", " ".join(launcher) + "; exit $?"] if through_shell else launcher
                streams = end if streams_on_socket else subprocess.DEVNULL
                helper = subprocess.Popen(argv, stdin=helpers_end, stdout=streams, stderr=streams,
                                          preexec_fn=preexec)
                helpers_end.close()
                socket.send_fds(theirs, [str(helper.pid).encode()], [] if act else [end.fileno()])
                if act:
                    act(end, theirs)
                else:
                    end.close()
                    helper.wait()
                code = 0
            finally:
                os._exit(code)
        theirs.close()
        self.control = control
        data, fds, _, _ = socket.recv_fds(control, 64, 1)
        self.helper_pid = int(data)
        self.socket = socket.socket(fileno=fds[0]) if fds else None
        self.status = None

    def heard(self, timeout=60):
        """The next thing the caller reported, or "" once it has ended."""
        self.control.settimeout(timeout)
        try:
            return self.control.recv(8192).decode(errors="replace")
        except OSError:
            return ""

    def tell(self, text):
        try:
            self.control.send(text.encode())
        except OSError:
            pass

    def kill(self, sig):
        os.kill(self.pid, sig)

    def reap(self, limit=None):
        """The caller's wait status; None when it has not ended within `limit` seconds."""
        start = time.monotonic()
        while self.status is None:
            pid, status = os.waitpid(self.pid, 0 if limit is None else os.WNOHANG)
            if pid:
                self.status = status
            elif time.monotonic() - start > limit:
                return None
            else:
                time.sleep(0.01)
        return self.status


def report(control, text):
    """From a caller's act: tell the test."""
    control.send(text.encode())


def instruction(control):
    """From a caller's act: wait for the test's word."""
    return control.recv(8192).decode(errors="replace")


def ask(end, text):
    """From anyone holding an end: the answer, or "" once the helper has gone."""
    try:
        end.send(text.encode())
        return end.recv(8192).decode(errors="replace")
    except OSError:
        return ""
