"""Waits on conditions, and what the session's processes were doing when
one timed out.

A wait ends as soon as its condition holds. The one that does not says what
it awaited, and report() adds what every process of the session was doing,
the machine's load, the last lines of the helpers' logs, and what the X
displays (harness.x11) and the programs under test (harness.program) that
registered here show.
"""

import os
import subprocess
import time


# Waits end as soon as their condition holds; the limits are generous so that
# a machine busy with other work, running the sanitizer build, does not fail a
# test. A wait that does time out says what every process of the session was
# doing (see report()).
WAIT = 120.0

# Log files of the session's helpers, by name, whose last lines a report gives.
LOGS = {}
LOG_LINES = 12
# The programs under test still running, whose standard error a report gives.
PROGRAMS = []
# The X displays up, whose focus and windows a report gives.
DISPLAYS = []


def _session_root():
    """The process the session's processes descend from: the private D-Bus
    session's launcher when the tests run in one (tests/e2e/private-session),
    so that its bus and the accessibility services are included."""
    try:
        with open("/proc/%d/comm" % os.getppid()) as comm:
            if comm.read().strip().startswith("dbus-run-sessio"):  # cut to 15 letters
                return os.getppid()
    except OSError:
        pass
    return os.getpid()


def _proc_stat(pid, task=None):
    """(name, state, parent, CPU seconds) of a process from /proc/<pid>/stat,
    or of one of its threads."""
    path = "/proc/%d/task/%s/stat" % (pid, task) if task else "/proc/%d/stat" % pid
    with open(path) as stat:
        head, tail = stat.read().rsplit(")", 1)
    fields = tail.split()
    ticks = int(fields[11]) + int(fields[12])
    return head.split("(", 1)[1], fields[0], int(fields[1]), ticks / os.sysconf("SC_CLK_TCK")


def processes():
    """[(depth, pid, name, state, wchan, CPU seconds)] of every process of the
    session, as a tree from its root."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stats[int(entry)] = _proc_stat(int(entry))
            except (OSError, IndexError, ValueError):
                continue  # gone meanwhile
    children = {}
    for pid, (_, _, parent, _) in stats.items():
        children.setdefault(parent, []).append(pid)
    out = []

    def visit(pid, depth):
        name, state, _, cpu = stats[pid]
        try:
            with open("/proc/%d/wchan" % pid) as wchan:
                where = wchan.read().strip() or "-"
        except OSError:
            where = "?"
        out.append((depth, pid, name, state, where, cpu))
        for child in sorted(children.get(pid, [])):
            visit(child, depth + 1)
    root = _session_root()
    if root in stats:
        visit(root, 0)
    return out


def _tail(path, lines=LOG_LINES):
    try:
        with open(path, "rb") as log:
            log.seek(0, os.SEEK_END)
            log.seek(max(0, log.tell() - 16384))
            text = log.read().decode("utf-8", "replace")
    except OSError as error:
        return "  (%s)" % error
    return "\n".join("  " + line[:300] for line in text.splitlines()[-lines:]) or "  (empty)"


def activity(pids):
    """(CPU seconds used, whether any thread is runnable or in an
    uninterruptible wait) of the given processes, all their threads."""
    used, runnable = 0.0, False
    for pid in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue  # gone
        for task in tasks:
            try:
                _, state, _, cpu = _proc_stat(pid, task)
            except (OSError, IndexError, ValueError):
                continue
            used += cpu
            runnable = runnable or state in ("R", "D")
    return used, runnable


def report():
    """What the session's processes were doing, for a failure message: each
    one's state and where in the kernel it waits (from /proc), the machine's
    load, and the last lines of the helpers' logs."""
    parts = []
    try:
        with open("/proc/loadavg") as load:
            parts.append("load average: " + load.read().strip())
    except OSError:
        pass
    parts.append("processes (state: R running, S sleeping, D in I/O, T stopped, Z ended; "
                 "wchan; CPU seconds):")
    for depth, pid, name, state, where, cpu in processes():
        parts.append("  %s%d %s %s %s %.2f s" % ("  " * depth, pid, name, state, where, cpu))
    for name, path in sorted(LOGS.items()):
        if os.path.isdir(path):
            for entry in sorted(os.listdir(path)):
                parts.append("last lines of %s (%s):" % (name, entry))
                parts.append(_tail(os.path.join(path, entry)))
        else:
            parts.append("last lines of %s:" % name)
            parts.append(_tail(path))
    for display in DISPLAYS:
        parts.append(display.state())
    for program in PROGRAMS:
        parts.append("last lines of the program (%d) on standard error:" % program.proc.pid)
        lines = program.errors().splitlines()[-LOG_LINES:]
        parts.append("\n".join("  " + line[:300] for line in lines) or "  (empty)")
    return "\n".join(parts)


def timed_out(what, timeout, detail=""):
    """The failure of a wait: what was awaited, for how long, and the report."""
    return AssertionError("timed out after %.0f s waiting for %s%s\n%s" %
                          (timeout, what, "\n" + detail if detail else "", report()))


def wait_for(predicate, timeout=WAIT, step=0.05, what="condition", detail=None):
    """Waits until predicate() holds and returns its value; on a timeout the
    failure says what was awaited, detail() when given, and the report."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise timed_out(what, timeout, detail() if detail else "")
        time.sleep(step)


def stop(*procs, grace=10):
    """Ends the given processes (None ones are skipped), politely first."""
    for proc in procs:
        if proc is None:
            continue
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def cpu_ticks(pid):
    """User and system CPU time of a process, in clock ticks, from /proc."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wakeups(pid):
    """How often the threads of a process have gone to sleep and woken
    (their voluntary context switches, from /proc/PID/task/*/status)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except FileNotFoundError:
            continue  # a thread that ended meanwhile
    return total


class Started:
    """Something of the test's own that entering starts (its start()) and
    leaving ends (its __exit__): a start that fails is ended at once, so
    that it leaves nothing behind."""

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
