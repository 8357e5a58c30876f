"""Starting, waiting for and stopping processes, for everything a test runs.

Everything here waits by polling with a time limit and stops what it started by its process id.
Uses nothing else of the harness.
"""

import grp
import os
import pwd
import signal
import subprocess
import time

UNPRIVILEGED_USER = "nobody"   # for what refuses to run as root, or must not write as root


def environment_without_display():
    """This process's environment with no display named, X11 or Wayland."""
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


class NotYet(str):
    """A probe's answer meaning "not yet", saying what it saw instead."""

    def __bool__(self):
        return False


def wait_until(probe, timeout, what, interval=0.02):
    """Polls probe() until it gives a true value, which it returns; fails with the last value seen."""
    deadline = time.monotonic() + timeout
    while True:
        seen = probe()
        if seen:
            return seen
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout} s waiting for {what}; last seen: {seen!r}")
        time.sleep(interval)


def stop_process(process, grace=5, group=False):
    """Stops a process, or with `group` every process of the group it leads, by its process id."""
    def send(sig):
        try:
            os.killpg(process.pid, sig) if group else process.send_signal(sig)
        except ProcessLookupError:
            pass

    def ended():
        if not group:
            return process.poll() is not None
        process.poll()   # reaps the leader, whose id names the group
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            return True
        return False

    send(signal.SIGTERM)
    try:
        wait_until(ended, grace, "the process to end")
    except AssertionError:
        send(signal.SIGKILL)
    process.wait()


def as_user(user, args):
    """The command `args` run as `user` in its own group only, or as it stands when user is None."""
    if not user:
        return list(args)
    group = grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name
    return ["setpriv", f"--reuid={user}", f"--regid={group}", "--clear-groups", *args]



class Started:
    """What a test starts, as a context manager: start() on entering, close() on leaving, and
    close() as well when start() fails half-way, so that nothing it started is left running.
    The processes started through spawn() are stopped, the last first, by stop_processes()."""

    def __init__(self):
        self.processes = []   # (process, whether its whole process group is stopped with it)

    def spawn(self, args, group=False, **options):
        process = subprocess.Popen(args, start_new_session=group, **options)
        self.processes.append((process, group))
        return process

    def stop_processes(self):
        for process, group in reversed(self.processes):
            if process.stdin:
                process.stdin.close()   # a program that reads its commands ends at their end
            stop_process(process, group=group)
        self.processes.clear()

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

